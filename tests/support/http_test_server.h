#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tolvik::test {

// A small HTTP/1.1 server on 127.0.0.1 for transport tests: it records every
// request and answers what the test's handler says, including answers a real
// server gives only when broken (none at all, a connection dropped midway).
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        Headers headers;
        QByteArray body;

        QByteArray path() const;
        bool hasHeader(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const; // case-insensitive
    };

    enum class Behaviour {
        Respond,
        NeverAnswer,      // keep the connection open and say nothing
        DropMidResponse,  // send the head and half the body, then close
        PartialThenHold,  // send the head and the body given, announce more, then wait
    };

    struct Reply
    {
        int status = 200;
        Headers headers;
        QByteArray body;
        Behaviour behaviour = Behaviour::Respond;

        static Reply text(int status, const QByteArray& body);
        static Reply json(int status, const QByteArray& body);
        static Reply redirect(int status, const QByteArray& location);
        static Reply neverAnswer();
    };

    using Handler = std::function<Reply(const Request&)>;

    struct FormPart
    {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray disposition;
        QByteArray data;
    };

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const;
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;
    // The default handler answers 200 with an empty body.
    void setHandler(Handler handler);

    const QList<Request>& requests() const { return _requests; }
    // Runs the event loop until count requests arrived (or timeoutMs passed).
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Writes raw bytes to the connection of the latest request (after PartialThenHold).
    void writeToLastConnection(const QByteArray& bytes);
    void closeAllConnections();

    // Splits a multipart/form-data body by the boundary in its Content-Type.
    static QList<FormPart> parseMultipart(const QByteArray& contentType, const QByteArray& body);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Reply& reply);

    std::unique_ptr<QTcpServer> _server;
    Handler _handler;
    QList<Request> _requests;
    QList<QTcpSocket*> _sockets;
    QTcpSocket* _lastSocket = nullptr;
};

} // namespace tolvik::test
