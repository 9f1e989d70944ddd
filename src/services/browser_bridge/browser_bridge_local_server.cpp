#include "services/browser_bridge/browser_bridge_local_server.h"

#include "core/auth/jwt_claims.h"
#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/browser_bridge/browser_bridge_pairing.h"
#include "services/meetings/meeting_capture_service.h"
#include "models/meeting_capture/speaking_span.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tolvik {

namespace {

// A request head larger than this is not from the extension or a hook.
constexpr qsizetype kBridgeMaxHeadBytes = 16 * 1024;
constexpr qsizetype kBridgeMaxBodyBytes = 1024 * 1024;
const char* const kBridgePairedProperty = "tolvik_bridge_paired";
const char* const kBridgeFramesProperty = "tolvik_bridge_frames";

QByteArray bridgeReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void bridgeAnswer(QTcpSocket* socket, const BridgeResponse& response)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + bridgeReason(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    socket->disconnectFromHost();
}

bool bridgeHeaderHasToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool bridgeIsUpgrade(const BridgeRequest& request)
{
    if (request.method != "GET")
        return false;
    const std::optional<QByteArray> connection = request.header("connection");
    const std::optional<QByteArray> upgrade = request.header("upgrade");
    const std::optional<QByteArray> version = request.header("sec-websocket-version");
    const std::optional<QByteArray> key = request.header("sec-websocket-key");
    return connection && bridgeHeaderHasToken(*connection, "upgrade") && upgrade &&
           upgrade->trimmed().compare("websocket", Qt::CaseInsensitive) == 0 && version &&
           version->trimmed() == "13" && key && !key->trimmed().isEmpty();
}

// Parses the head (up to and without the blank line); false when it is not HTTP/1.x.
bool bridgeParseHead(const QByteArray& head, BridgeRequest& request)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || first[1].isEmpty())
        return false;
    request.method = first[0];
    request.target = first[1];
    const qsizetype query = request.target.indexOf('?');
    request.path = QString::fromUtf8(query < 0 ? request.target : request.target.left(query));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

std::optional<BridgeSession> bridgeSignedInSession(const std::function<std::optional<QString>()>& tokens)
{
    // The signed-in account's token; the user is the token's subject.
    const std::optional<QString> token = tokens ? tokens() : std::nullopt;
    if (!token || token->isEmpty())
        return std::nullopt;
    const std::optional<QString> userId = jwtSubject(*token);
    if (!userId)
        return std::nullopt;
    return BridgeSession{*token, *userId};
}

} // namespace

std::optional<QByteArray> BridgeRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

BrowserBridgeLocalServer::BrowserBridgeLocalServer(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options))
{
    if (!_options.backendUrl)
        _options.backendUrl = [] { return AppConstants::backendUrl(); };
    if (!_options.speaking)
        _options.speaking = &MeetingCaptureService::noteSpeaking;
    if (!_options.pairingSecret)
        _options.pairingSecret = [] { return BrowserBridgePairing::storedSecret(); };
}

BrowserBridgeLocalServer::~BrowserBridgeLocalServer()
{
    _alive.invalidate();
    _pingTimer.cancel();
}

BrowserBridgeLocalServer& BrowserBridgeLocalServer::instance()
{
    static auto* server = new BrowserBridgeLocalServer(Options{});
    return *server;
}

QStringList BrowserBridgeLocalServer::extensionIdsFromEnvironment()
{
    QStringList ids;
    if (!AppConstants::isEnvironmentLoaded())
        return ids;
    const std::optional<QString> value = AppConstants::environmentValue(QStringLiteral("BROWSER_EXTENSION_IDS"));
    if (!value)
        return ids;
    for (const QString& id : value->split(u','))
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed().toLower());
    return ids;
}

QCoro::Task<void> BrowserBridgeLocalServer::start()
{
    if (_started || _starting)
        co_return;
    _starting = true;
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), _options.port)) {
        // The app works without the bridge; a later start tries again.
        delete server;
        _starting = false;
        co_return;
    }
    _server = server;
    // Read at the bind, after start-up loaded the .env, whoever made the server first.
    _allowedIds = _options.allowedExtensionIds ? *_options.allowedExtensionIds : extensionIdsFromEnvironment();
    for (QString& id : _allowedIds)
        id = id.toLower();
    // Port 0 (tests) binds any free port; the Host check needs the real one.
    _options.port = server->serverPort();
    _upgrader = new QWebSocketServer(QStringLiteral("Tolvik"), QWebSocketServer::NonSecureMode, this);
    connect(_upgrader, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _upgrader->nextPendingConnection())
            takeExtension(socket);
    });
    connect(_server, &QTcpServer::newConnection, this, &BrowserBridgeLocalServer::onNewTcpConnection);
    _started = true;
    _starting = false;
}

void BrowserBridgeLocalServer::route(const QString& prefix, Handler handler)
{
    for (auto& entry : _routes) {
        if (entry.first == prefix) {
            entry.second = std::move(handler);
            return;
        }
    }
    _routes.append({prefix, std::move(handler)});
}

void BrowserBridgeLocalServer::onNewTcpConnection()
{
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void BrowserBridgeLocalServer::readRequest(QTcpSocket* socket)
{
    if (!socket->isOpen())
        return;
    // The head is peeked, not read, so an accepted upgrade hands the socket on untouched.
    const QByteArray peeked = socket->peek(kBridgeMaxHeadBytes + 4);
    const qsizetype headEnd = peeked.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (peeked.size() > kBridgeMaxHeadBytes) {
            socket->disconnect(this);
            bridgeAnswer(socket, BridgeResponse{431, {}, {}});
        }
        return;
    }
    BridgeRequest request;
    if (!bridgeParseHead(peeked.left(headEnd), request)) {
        socket->disconnect(this);
        bridgeAnswer(socket, BridgeResponse{400, {}, {}});
        return;
    }
    if (bridgeIsUpgrade(request)) {
        socket->disconnect(this);
        if (!hostAllowed(request) || !originAllowed(request)) {
            bridgeAnswer(socket, BridgeResponse{403, {}, {}});
            return;
        }
        // The upgrader owns the socket from here; it deletes it itself.
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        _upgrader->handleConnection(socket);
        return;
    }
    bool lengthOk = true;
    qsizetype length = 0;
    if (const std::optional<QByteArray> value = request.header("content-length"))
        length = value->trimmed().toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > kBridgeMaxBodyBytes || request.header("transfer-encoding")) {
        socket->disconnect(this);
        bridgeAnswer(socket, BridgeResponse{lengthOk && length >= 0 && !request.header("transfer-encoding") ? 413 : 400, {}, {}});
        return;
    }
    if (socket->bytesAvailable() < headEnd + 4 + length)
        return;
    socket->disconnect(this);
    socket->read(headEnd + 4);
    request.body = socket->read(length);
    dispatch(socket, std::move(request));
}

bool BrowserBridgeLocalServer::hostAllowed(const BridgeRequest& request) const
{
    // A page whose name was rebound to 127.0.0.1 still sends its own name here.
    const std::optional<QByteArray> host = request.header("host");
    if (!host)
        return false;
    const QByteArray port = QByteArray::number(_options.port);
    const QByteArray value = host->trimmed().toLower();
    return value == "127.0.0.1:" + port || value == "localhost:" + port;
}

bool BrowserBridgeLocalServer::originAllowed(const BridgeRequest& request) const
{
    const std::optional<QByteArray> origin = request.header("origin");
    if (!origin)
        return false;
    const QUrl url(QString::fromUtf8(*origin), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"chrome-extension" || url.host().isEmpty())
        return false;
    return _allowedIds.contains(url.host());
}

void BrowserBridgeLocalServer::dispatch(QTcpSocket* socket, BridgeRequest request)
{
    if (!hostAllowed(request)) {
        bridgeAnswer(socket, BridgeResponse{403, {}, {}});
        return;
    }
    if (request.path == u"/health") {
        bridgeAnswer(socket, BridgeResponse{200, "application/json", R"({"status":"ok","app":"brisko"})"});
        return;
    }
    for (const auto& [prefix, handler] : std::as_const(_routes)) {
        if (!request.path.startsWith(prefix))
            continue;
        // A web page always sends an Origin; local programs do not.
        if (request.header("origin")) {
            bridgeAnswer(socket, BridgeResponse{403, {}, {}});
            return;
        }
        const QString rest = request.path.mid(prefix.size());
        spawn(runHandler(QPointer<QTcpSocket>(socket), handler, std::move(request), rest), "bridge hook");
        return;
    }
    bridgeAnswer(socket, BridgeResponse{404, {}, {}});
}

QCoro::Task<void> BrowserBridgeLocalServer::runHandler(QPointer<QTcpSocket> socket, Handler handler,
                                                       BridgeRequest request, QString rest)
{
    BridgeResponse response{500, {}, {}};
    try {
        response = co_await handler(std::move(request), std::move(rest));
    } catch (...) {
        response = BridgeResponse{500, {}, {}};
    }
    bridgeAnswer(socket.data(), response);
}

void BrowserBridgeLocalServer::takeExtension(QWebSocket* socket)
{
    socket->setParent(this);
    if (QWebSocket* previous = _extension.data()) {
        _extension = nullptr;
        previous->close();
        previous->deleteLater();
    }
    _extension = socket;
    _pingTimer.cancel();
    QPointer<QWebSocket> guard(socket);
    // Each socket's timer stops itself, so a replaced socket never touches its successor's.
    auto own = std::make_shared<TimerHandle>();
    *own = Scheduler::instance().periodic(kPingIntervalMs, [this, guard, own, alive = _alive.guard()] {
        if (!alive.isAlive() || !guard || guard != _extension) {
            own->cancel();
            return;
        }
        if (guard->sendTextMessage(QStringLiteral(R"({"type":"ping"})")) <= 0)
            own->cancel();
    });
    _pingTimer = *own;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onExtensionMessage(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { clearExtension(socket); });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { clearExtension(socket); });
}

void BrowserBridgeLocalServer::clearExtension(QWebSocket* socket)
{
    // A replaced socket's end never clears its successor.
    if (socket != _extension)
        return;
    _pingTimer.cancel();
    _pingTimer = {};
    _extension = nullptr;
    socket->deleteLater();
}

void BrowserBridgeLocalServer::dropExtension()
{
    if (QWebSocket* socket = _extension.data()) {
        _pingTimer.cancel();
        _pingTimer = {};
        _extension = nullptr;
        socket->close();
        socket->deleteLater();
    }
}

void BrowserBridgeLocalServer::onExtensionMessage(QWebSocket* socket, const QString& text)
{
    if (socket != _extension)
        return;
    const int frames = socket->property(kBridgeFramesProperty).toInt();
    socket->setProperty(kBridgeFramesProperty, frames + 1);
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return;
    const auto type = json->find("type");
    if (type == json->end() || !type->is_string())
        return;
    if (*type == "pair") {
        // Only the socket's first frame may pair it.
        const auto secret = json->find("secret");
        if (frames == 0 && secret != json->end() && secret->is_string())
            spawn(pair(QPointer<QWebSocket>(socket), QString::fromStdString(secret->get<std::string>())), "bridge pair");
        return;
    }
    if (*type == "meeting_speaking")
        noteSpeaking(*json);
}

QCoro::Task<void> BrowserBridgeLocalServer::pair(QPointer<QWebSocket> socket, QString given)
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> expected;
    try {
        expected = co_await _options.pairingSecret();
    } catch (...) {
        expected.reset();
    }
    if (!alive.isAlive() || !socket || socket != _extension || socket->property(kBridgePairedProperty).toBool())
        co_return;
    if (!expected || !BrowserBridgePairing::matches(*expected, given))
        co_return;
    socket->setProperty(kBridgePairedProperty, true);
    sendSession(socket);
}

void BrowserBridgeLocalServer::sendSession(QWebSocket* socket)
{
    try {
        const std::optional<BridgeSession> session =
            _options.session ? _options.session() : bridgeSignedInSession(_accountToken);
        if (!session)
            return;
        Json message = Json::object();
        message["type"] = "auth_from_desktop";
        message["accessToken"] = session->accessToken.toStdString();
        message["userId"] = session->userId.toStdString();
        message["backendUrl"] = _options.backendUrl().toStdString();
        socket->sendTextMessage(toJsonString(message));
    } catch (...) {
        // Not sent; the extension gets it when it connects again.
        logCaughtFailure(logCategory("browser_bridge"), "handing the sign-in to the browser extension", QtDebugMsg);
    }
}

void BrowserBridgeLocalServer::noteSpeaking(const Json& message)
{
    const Json* json = &message;
    const auto url = json->find("meetingUrl");
    const auto spans = json->find("spans");
    if (url == json->end() || !url->is_string() || spans == json->end() || !spans->is_array())
        return;
    const Instant now = Clock::instance().now();
    QList<SpeakingSpan> accepted;
    int read = 0;
    for (const Json& raw : *spans) {
        if (read++ >= kMaxSpans)
            break;
        if (std::optional<SpeakingSpan> span = SpeakingSpan::fromEpochMs(raw, now))
            accepted.append(std::move(*span));
    }
    _options.speaking(QString::fromStdString(url->get<std::string>()), accepted);
}

} // namespace tolvik
