#include "loopback_server.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tolvik::devbackend {

namespace loopback_detail {

constexpr qint64 kLoopbackMaxHead = 64 * 1024;

// Accepts connections and gives each to the owner to classify.
class LoopbackFrontServer final : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    std::function<void(QTcpSocket*)> onSocket;
    void handOver(QTcpSocket* socket) { addPendingConnection(socket); }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        onSocket(socket);
    }
};

// Qt's request parsing; every request goes to one callback.
class LoopbackHttpEndpoint final : public QAbstractHttpServer
{
public:
    std::function<void(const QHttpServerRequest&, QTcpSocket*)> onRequest;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        onRequest(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

QByteArray loopbackMethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

void loopbackSplitTarget(const QByteArray& target, HttpRequest* request)
{
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = mark < 0 ? target : target.left(mark);
    request->rawPath = QString::fromLatin1(path);
    request->path = QUrl::fromPercentEncoding(path);
    request->query = mark < 0 ? QString() : QString::fromLatin1(target.mid(mark + 1));
}

} // namespace loopback_detail

using loopback_detail::LoopbackFrontServer;
using loopback_detail::LoopbackHttpEndpoint;

HttpAnswer::HttpAnswer(QTcpSocket* socket, bool closeAfterAnswer)
    : _socket(socket), _closeAfterAnswer(closeAfterAnswer)
{
}

bool HttpAnswer::alive() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

void HttpAnswer::send(const HttpResponse& response)
{
    if (!alive())
        return;
    _socket->write(serializeHttpResponse(response));
    if (_closeAfterAnswer)
        _socket->disconnectFromHost();
}

void HttpAnswer::drop()
{
    if (_socket)
        _socket->abort();
}

struct LoopbackServer::Private
{
    LoopbackFrontServer* front = nullptr;
    LoopbackHttpEndpoint* http = nullptr;
    QWebSocketServer* webSockets = nullptr;
    HttpHandler httpHandler;
    UpgradeFilter upgradeFilter;
};

LoopbackServer::LoopbackServer(QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>())
{
    _d->front = new LoopbackFrontServer(this);
    _d->http = new LoopbackHttpEndpoint;
    _d->http->setParent(this);
    _d->webSockets = new QWebSocketServer(QStringLiteral("tolvik-devbackend"), QWebSocketServer::NonSecureMode, this);

    _d->front->onSocket = [this](QTcpSocket* socket) { inspect(socket); };
    _d->http->onRequest = [this](const QHttpServerRequest& request, QTcpSocket* socket) {
        HttpRequest copy;
        copy.method = loopback_detail::loopbackMethodName(request.method());
        copy.rawPath = request.url().path(QUrl::FullyEncoded);
        copy.path = request.url().path(QUrl::FullyDecoded);
        copy.query = request.url().query(QUrl::FullyEncoded);
        copy.headers = request.headers();
        copy.body = request.body();
        if (_d->httpHandler)
            _d->httpHandler(std::move(copy), HttpAnswer(socket, false));
    };
    connect(_d->webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _d->webSockets->nextPendingConnection())
            Q_EMIT webSocketConnected(socket);
    });
}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::setHttpHandler(HttpHandler handler)
{
    _d->httpHandler = std::move(handler);
}

void LoopbackServer::setUpgradeFilter(UpgradeFilter filter)
{
    _d->upgradeFilter = std::move(filter);
}

void LoopbackServer::setSupportedSubprotocols(const QStringList& protocols)
{
    _d->webSockets->setSupportedSubprotocols(protocols);
}

bool LoopbackServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (!_d->front->listen(address, port)) {
        if (error)
            *error = _d->front->errorString();
        return false;
    }
    _d->http->bind(_d->front);
    return true;
}

quint16 LoopbackServer::port() const
{
    return _d->front->serverPort();
}

void LoopbackServer::inspect(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { classify(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    if (socket->bytesAvailable() > 0)
        classify(socket);
}

void LoopbackServer::classify(QTcpSocket* socket)
{
    const QByteArray head = socket->peek(loopback_detail::kLoopbackMaxHead);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= loopback_detail::kLoopbackMaxHead)
            socket->abort();
        return;
    }
    socket->disconnect(this);

    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpRequest request;
    request.method = requestLine.value(0);
    loopback_detail::loopbackSplitTarget(requestLine.value(1), &request);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    if (!request.header("Upgrade").toLower().contains("websocket")) {
        _d->front->handOver(socket);
        Q_EMIT socket->readyRead();
        return;
    }
    if (_d->upgradeFilter && _d->upgradeFilter(request, HttpAnswer(socket, true))) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    _d->webSockets->handleConnection(socket);
    Q_EMIT socket->readyRead();
}

} // namespace tolvik::devbackend
