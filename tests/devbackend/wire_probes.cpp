#include "devbackend/wire_probes.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocketHandshakeOptions>

namespace tolvik::test {

namespace {

// Runs the event loop until done() or the time is up.
bool probeWait(const std::function<bool()>& done, int timeoutMs)
{
    // done() may consume what it finds, so it is asked until it first says yes.
    bool reached = done();
    if (reached)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!reached && done()) {
            reached = true;
            loop.quit();
        }
    });
    poll.start(2);
    loop.exec();
    return reached;
}

} // namespace

Json HttpResult::json() const
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

QByteArray HttpResult::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResult HttpProbe::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                           const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs)
{
    QNetworkRequest request(_base.resolved(QUrl(pathAndQuery)));
    for (const auto& [key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply* reply = _network.sendCustomRequest(request, method, body);
    HttpResult result;
    result.finished = probeWait([reply] { return reply->isFinished(); }, timeoutMs);
    if (result.finished) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.error = reply->error();
        result.headers = reply->rawHeaderPairs();
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return result;
}

HttpResult HttpProbe::get(const QString& path, const QString& token)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token.toUtf8())));
    return send("GET", path, {}, headers);
}

HttpResult HttpProbe::getSignedMedia(const QString& messageId, const QString& token)
{
    const HttpResult signedUrl = get(QStringLiteral("/api/v1/chat/media/%1/signed-url").arg(messageId), token);
    if (signedUrl.status != 200)
        return {};
    const QUrl address(QString::fromStdString(signedUrl.json().value("url", std::string())));
    return get(address.path(QUrl::FullyEncoded) + QLatin1Char('?') + address.query(QUrl::FullyEncoded));
}

HttpResult HttpProbe::postJson(const QString& path, const Json& body, const QString& token,
                               const QList<QPair<QByteArray, QByteArray>>& extra)
{
    QList<QPair<QByteArray, QByteArray>> headers = extra;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (!token.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token.toUtf8())));
    return send("POST", path, QByteArray::fromStdString(body.dump()), headers);
}

HttpResult HttpProbe::putJson(const QString& path, const Json& body, const QString& token)
{
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
    if (!token.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token.toUtf8())));
    return send("PUT", path, QByteArray::fromStdString(body.dump()), headers);
}

GatewayProbe::GatewayProbe()
{
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, &_socket, [this](const QString& text) {
        _frames.append(Json::parse(text.toStdString(), nullptr, false));
        _taken.append(false);
    });
}

bool GatewayProbe::open(const QUrl& url, const QStringList& subprotocols)
{
    QWebSocketHandshakeOptions options;
    options.setSubprotocols(subprotocols);
    _socket.open(QNetworkRequest(url), options);
    probeWait([this] { return _socket.state() == QAbstractSocket::ConnectedState
                              || _socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return isOpen();
}

void GatewayProbe::send(const Json& frame)
{
    _socket.sendTextMessage(QString::fromStdString(frame.dump()));
}

std::optional<Json> GatewayProbe::next(const QString& op, int timeoutMs)
{
    std::optional<Json> found;
    probeWait([&] {
        for (qsizetype i = 0; i < _frames.size(); ++i) {
            if (!_taken[i] && _frames[i].is_object() && _frames[i].value("op", "") == op.toStdString()) {
                _taken[i] = true;
                found = _frames[i];
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

QList<Json> GatewayProbe::pending(const QString& op) const
{
    QList<Json> out;
    for (qsizetype i = 0; i < _frames.size(); ++i) {
        if (!_taken[i] && _frames[i].is_object() && _frames[i].value("op", "") == op.toStdString())
            out.append(_frames[i]);
    }
    return out;
}

bool GatewayProbe::waitClosed(int timeoutMs)
{
    return probeWait([this] { return _socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void GatewayProbe::settle(int ms)
{
    probeWait([] { return false; }, ms);
}

} // namespace tolvik::test
