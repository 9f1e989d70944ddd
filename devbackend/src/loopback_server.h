#pragma once

#include "http_message.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QHostAddress;
class QTcpSocket;
class QWebSocket;

namespace tolvik::devbackend {

// The answer to one HTTP request, given now or later (a delayed or scripted
// answer). Writing to a connection that has gone away does nothing.
class HttpAnswer
{
public:
    HttpAnswer() = default;
    HttpAnswer(QTcpSocket* socket, bool closeAfterAnswer);

    bool alive() const;
    void send(const HttpResponse& response);
    // Drops the connection without an answer.
    void drop();

private:
    QPointer<QTcpSocket> _socket;
    bool _closeAfterAnswer = false;
};

// One loopback port for HTTP and WebSockets. Qt 6.4's HTTP server hands a
// WebSocket upgrade to an inner QWebSocketServer that cannot select a
// subprotocol, and the gateway must select "bearer". So a small front reads
// each new connection's request head first: upgrades go to our own
// QWebSocketServer (which supports "bearer"), everything else goes on to
// QAbstractHttpServer, which parses the request and hands it to the handler.
class LoopbackServer : public QObject
{
    Q_OBJECT
public:
    using HttpHandler = std::function<void(HttpRequest request, HttpAnswer answer)>;
    // Sees an upgrade request before it is accepted; answering through the
    // HttpAnswer (or keeping it) and returning true refuses the upgrade.
    using UpgradeFilter = std::function<bool(const HttpRequest& request, HttpAnswer answer)>;

    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    void setHttpHandler(HttpHandler handler);
    void setUpgradeFilter(UpgradeFilter filter);
    void setSupportedSubprotocols(const QStringList& protocols);

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;

Q_SIGNALS:
    // An accepted WebSocket; the receiver owns it.
    void webSocketConnected(QWebSocket* socket);

private:
    void inspect(QTcpSocket* socket);
    void classify(QTcpSocket* socket);

    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace tolvik::devbackend
