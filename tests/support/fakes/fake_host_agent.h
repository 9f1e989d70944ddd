#pragma once

#include "utils/json/json.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace tolvik::test {

// The host agent's loopback WebSocket for tests, on 127.0.0.1: takes a connection with a
// "ticket" query, then speaks as the test tells it: "handoff", "frame" and "refused" out,
// "attached" or "attach_failed" in answer to the files it is sent.
class FakeHostAgent
{
public:
    enum class Attach { save, refuse, ignore };

    FakeHostAgent();
    ~FakeHostAgent();
    FakeHostAgent(const FakeHostAgent&) = delete;
    FakeHostAgent& operator=(const FakeHostAgent&) = delete;

    int port() const;
    // Every ticket a connection came with, and the connections taken.
    QStringList tickets() const { return _tickets; }
    int connections() const { return _connections; }
    bool connected() const;
    // What the viewer sent, parsed.
    QList<Json> received() const { return _received; }
    QList<Json> receivedOfType(const char* type) const;

    void handoff(const QString& handoffId);
    void frame(const QByteArray& bytes, const char* kind = "stdout");
    void send(const Json& message);
    void refuse();
    // Ends the current connection from the agent's side.
    void closeClient();
    void setAttach(Attach mode) { _attach = mode; }
    // Stops taking connections: the handshake never completes.
    void setSilent(bool silent) { _silent = silent; }

private:
    void onText(const QString& text);

    std::unique_ptr<QWebSocketServer> _server;
    QPointer<QWebSocket> _client;
    QStringList _tickets;
    QList<Json> _received;
    int _connections = 0;
    Attach _attach = Attach::save;
    bool _silent = false;
};

} // namespace tolvik::test
