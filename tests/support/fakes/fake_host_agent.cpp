#include "support/fakes/fake_host_agent.h"

#include "utils/json/json_read.h"

#include <QHostAddress>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tolvik::test {

FakeHostAgent::FakeHostAgent()
    : _server(std::make_unique<QWebSocketServer>(QStringLiteral("fake-host-agent"), QWebSocketServer::NonSecureMode))
{
    _server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(_server.get(), &QWebSocketServer::newConnection, _server.get(), [this] {
        while (QWebSocket* socket = _server->nextPendingConnection()) {
            if (_silent) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++_connections;
            _tickets.append(QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded));
            if (_client)
                _client->deleteLater();
            _client = socket;
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) { onText(text); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeHostAgent::~FakeHostAgent()
{
    if (_client)
        _client->abort();
}

int FakeHostAgent::port() const
{
    return _server->serverPort();
}

bool FakeHostAgent::connected() const
{
    return _client && _client->state() == QAbstractSocket::ConnectedState;
}

QList<Json> FakeHostAgent::receivedOfType(const char* type) const
{
    QList<Json> found;
    for (const Json& message : _received) {
        if (JsonRead::text(message, "type") == QString::fromLatin1(type))
            found.append(message);
    }
    return found;
}

void FakeHostAgent::send(const Json& message)
{
    if (_client)
        _client->sendTextMessage(toJsonString(message));
}

void FakeHostAgent::handoff(const QString& handoffId)
{
    send(Json{{"type", "handoff"}, {"handoff_id", handoffId.toStdString()}});
}

void FakeHostAgent::frame(const QByteArray& bytes, const char* kind)
{
    Json message{{"type", "frame"}, {"data", bytes.toBase64().toStdString()}};
    if (kind)
        message["kind"] = kind;
    send(message);
}

void FakeHostAgent::refuse()
{
    send(Json{{"type", "refused"}, {"reason", "another viewer holds the keyboard"}});
}

void FakeHostAgent::closeClient()
{
    if (_client)
        _client->close();
}

void FakeHostAgent::onText(const QString& text)
{
    const std::optional<Json> message = parseJson(text);
    if (!message || !message->is_object())
        return;
    _received.append(*message);
    if (JsonRead::text(*message, "type") != QStringLiteral("attach") || _attach == Attach::ignore)
        return;
    const Json id = message->value("id", Json());
    if (_attach == Attach::refuse) {
        send(Json{{"type", "attach_failed"}, {"id", id}, {"reason", "the disk is full"}});
        return;
    }
    const std::string name = message->value("name", "");
    send(Json{{"type", "attached"}, {"id", id}, {"path", "/tmp/" + name}, {"name", name},
              {"insert_text", "/tmp/" + name + " "}});
}

} // namespace tolvik::test
