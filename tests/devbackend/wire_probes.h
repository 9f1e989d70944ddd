#pragma once

// Raw HTTP and WebSocket clients for the stand-in's own tests.
#include "json_util.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QWebSocket>

#include <optional>

namespace tolvik::test {

using devbackend::Json;

struct HttpResult
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
    QList<QNetworkReply::RawHeaderPair> headers;

    Json json() const;
    QByteArray header(const QByteArray& name) const;
};

class HttpProbe
{
public:
    explicit HttpProbe(QUrl base) : _base(std::move(base)) {}

    // Waits up to timeoutMs for the answer; `finished` is false when none came.
    HttpResult send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 5000);
    HttpResult get(const QString& path, const QString& token = {});
    // A message's file through the signed address the backend hands out;
    // status 0 when no address came.
    HttpResult getSignedMedia(const QString& messageId, const QString& token);
    HttpResult postJson(const QString& path, const Json& body, const QString& token = {},
                        const QList<QPair<QByteArray, QByteArray>>& extra = {});
    HttpResult putJson(const QString& path, const Json& body, const QString& token = {});

private:
    QUrl _base;
    QNetworkAccessManager _network;
};

class GatewayProbe
{
public:
    GatewayProbe();
    // Offers the given subprotocols; waits until open or closed.
    bool open(const QUrl& url, const QStringList& subprotocols);
    bool openWithToken(const QUrl& url, const QString& token) { return open(url, {QStringLiteral("bearer"), token}); }
    void send(const Json& frame);
    // The next frame with this "op" after those already taken; earlier frames
    // of other ops stay available to later calls.
    std::optional<Json> next(const QString& op, int timeoutMs = 5000);
    // Frames with this op that arrived so far and were not taken.
    QList<Json> pending(const QString& op) const;
    bool waitClosed(int timeoutMs = 5000);
    // Processes events for a short while (to show that nothing arrives).
    void settle(int ms = 150);
    int closeCode() const { return int(_socket.closeCode()); }
    QString subprotocol() const { return _socket.subprotocol(); }
    bool isOpen() const { return _socket.state() == QAbstractSocket::ConnectedState; }

private:
    QWebSocket _socket;
    QList<Json> _frames;
    QList<bool> _taken;
};

} // namespace tolvik::test
