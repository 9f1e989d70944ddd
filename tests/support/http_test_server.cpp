#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

namespace tolvik::test {

namespace {

const char* httpTestReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 426: return "Upgrade Required";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

const char* kHttpTestBuffer = "tolvikBuffer";

QByteArray httpTestDispositionParam(const QByteArray& disposition, const QByteArray& key)
{
    // name="..." (quoted; quotes inside are percent-encoded by the sender).
    const QByteArray marker = "; " + key + "=\"";
    const qsizetype start = disposition.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + marker.size();
    const qsizetype end = disposition.indexOf('"', valueStart);
    return end < 0 ? QByteArray() : disposition.mid(valueStart, end - valueStart);
}

} // namespace

QByteArray HttpTestServer::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

bool HttpTestServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpTestServer::Reply HttpTestServer::Reply::text(int status, const QByteArray& body)
{
    return Reply{status, {{"Content-Type", "text/plain"}}, body, Behaviour::Respond};
}

HttpTestServer::Reply HttpTestServer::Reply::json(int status, const QByteArray& body)
{
    return Reply{status, {{"Content-Type", "application/json"}}, body, Behaviour::Respond};
}

HttpTestServer::Reply HttpTestServer::Reply::redirect(int status, const QByteArray& location)
{
    return Reply{status, {{"Location", location}}, {}, Behaviour::Respond};
}

HttpTestServer::Reply HttpTestServer::Reply::neverAnswer()
{
    return Reply{0, {}, {}, Behaviour::NeverAnswer};
}

HttpTestServer::HttpTestServer()
    : _server(std::make_unique<QTcpServer>())
    , _handler([](const Request&) { return Reply{}; })
{
    connect(_server.get(), &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
    if (!_server->listen(QHostAddress::LocalHost, 0))
        qFatal("HttpTestServer cannot listen: %s", qPrintable(_server->errorString()));
}

HttpTestServer::~HttpTestServer()
{
    closeAllConnections();
}

quint16 HttpTestServer::port() const
{
    return _server->serverPort();
}

QUrl HttpTestServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::setHandler(Handler handler)
{
    _handler = std::move(handler);
}

bool HttpTestServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return _requests.size() >= count;
}

void HttpTestServer::writeToLastConnection(const QByteArray& bytes)
{
    if (_lastSocket) {
        _lastSocket->write(bytes);
        _lastSocket->flush();
    }
}

void HttpTestServer::closeAllConnections()
{
    for (QTcpSocket* socket : std::as_const(_sockets)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _sockets.clear();
    _lastSocket = nullptr;
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        _sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _sockets.removeAll(socket);
            if (_lastSocket == socket)
                _lastSocket = nullptr;
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray buffer = socket->property(kHttpTestBuffer).toByteArray() + socket->readAll();
    // Several requests may arrive on one kept-alive connection.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        const qsizetype total = headEnd + 4 + contentLength;
        if (buffer.size() < total)
            break;
        request.body = buffer.mid(headEnd + 4, contentLength);
        buffer.remove(0, total);
        _requests.append(request);
        _lastSocket = socket;
        respond(socket, _handler(request));
    }
    socket->setProperty(kHttpTestBuffer, buffer);
}

void HttpTestServer::respond(QTcpSocket* socket, const Reply& reply)
{
    if (reply.behaviour == Behaviour::NeverAnswer)
        return;
    const bool partial = reply.behaviour == Behaviour::DropMidResponse || reply.behaviour == Behaviour::PartialThenHold;
    QByteArray body = reply.body;
    // Announce more than is sent, so the client waits for the rest.
    const qsizetype announced = partial ? body.size() + 1000 : body.size();
    if (reply.behaviour == Behaviour::DropMidResponse)
        body = body.left(body.size() / 2);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + httpTestReason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(announced) + "\r\n\r\n";
    socket->write(head + body);
    socket->flush();
    if (reply.behaviour == Behaviour::DropMidResponse)
        socket->disconnectFromHost();
}

QList<HttpTestServer::FormPart> HttpTestServer::parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    QList<FormPart> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        FormPart part;
        for (const QByteArray& line : chunk.left(headEnd).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
                part.disposition = value;
            else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                part.contentType = value;
        }
        part.name = httpTestDispositionParam(part.disposition, "name");
        part.fileName = httpTestDispositionParam(part.disposition, "filename");
        part.data = chunk.mid(headEnd + 4);
        parts.append(part);
        pos = next + 2;
    }
    return parts;
}

} // namespace tolvik::test

#include "moc_http_test_server.cpp"
