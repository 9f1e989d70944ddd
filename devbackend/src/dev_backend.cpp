#include "dev_backend.h"
#include "community/community_routes.h"
#include "dashboard/attention_routes.h"

#include "agents/agent_task_routes.h"
#include "agents/demo_agent_script.h"
#include "documents/editor_upload_routes.h"
#include "tasks/entity_draft_routes.h"
#include "agents/assistant_task_routes.h"
#include "agents/demo_agent_script.h"
#include "tasks/blocker_routes.h"
#include "tasks/process_routes.h"
#include "chat/mentionable_entity_routes.h"
#include "api_context.h"
#include "chat/chat_message_alerts.h"
#include "request_body.h"
#include "tasks/goal_routes.h"
#include "time/time_entry_routes.h"
#include "terminal/terminal_live.h"
#include "calls/capture_audio_live.h"
#include "account/auth_service.h"
#include "chat/chat_inbox_feed.h"
#include "chat/chat_send_routes.h"
#include "chat/chat_media_routes.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "gateway.h"
#include "loopback_server.h"
#include "router.h"
#include "store.h"
#include "tasks/task_inbox_routes.h"
#include "tasks/task_routes.h"
#include "tasks/task_suggestion_routes.h"
#include "account/group_routes.h"
#include "account/teams_routes.h"
#include "utils/time/clock.h"
#include "chat/whatsapp_routes.h"

#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>

#include <algorithm>
#include <iterator>

namespace tolvik::devbackend {

namespace {

constexpr auto kDevBackendSecretKey = "jwt_secret";
constexpr auto kDevBackendMediaSecretKey = "media_api_secret";

bool devBackendIsLoopback(const QString& host, QHostAddress* address)
{
    if (host == QLatin1String("localhost")) {
        *address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    QHostAddress parsed;
    if (!parsed.setAddress(host) || !parsed.isLoopback())
        return false;
    *address = parsed;
    return true;
}

// The key paths of a JSON object body, in the order sent; none for any other body.
QStringList devBackendBodyKeys(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(body);
    return parsed && parsed->is_object() ? bodyKeyPaths(*parsed) : QStringList();
}

ContractRequest devBackendUnserved(const HttpRequest& request)
{
    ContractRequest entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.status = 404;
    return entry;
}

HttpResponse devBackendUpgradeRequired()
{
    return HttpResponse::detailForm(426, QStringLiteral("client_too_old"),
                                    QStringLiteral("This version of Tolvik is too old. Please update to continue."));
}

} // namespace

QString requestLogLine(const HttpRequest& request, int status)
{
    constexpr qsizetype kMaxPath = 200;
    QString path = request.rawPath.isEmpty() ? request.path : request.rawPath;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    QString shown;
    for (const QChar c : path.left(kMaxPath)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (path.size() > kMaxPath)
        shown += QStringLiteral("...");
    const QString method = QString::fromLatin1(request.method.left(16));
    return QStringLiteral("%1 %2 %3").arg(method, shown, status > 0 ? QString::number(status) : QStringLiteral("-"));
}

ScriptedAnswer ScriptedAnswer::json(int status, const Json& body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = dumpJson(body);
    answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return answer;
}

struct DevBackend::Parts
{
    std::unique_ptr<Store> store;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<EventHub> hub;
    std::unique_ptr<ChatService> chat;
    Gateway* gateway = nullptr;
    std::unique_ptr<TerminalLive> terminals;
    std::unique_ptr<CaptureAudioLive> captureAudio;
    LoopbackServer* server = nullptr;
    std::unique_ptr<ApiContext> context;
    Router router;
    std::shared_ptr<ContractRecord> contract = std::make_shared<ContractRecord>();
    QString scriptedAgentId;
    bool assistantsScripted = false;
};

struct DevBackend::Held
{
    HttpRequest request;
    HttpAnswer answer;
};

DevBackend::DevBackend(DevBackendSettings settings, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _parts(std::make_unique<Parts>())
{
}

DevBackend::~DevBackend()
{
    // The gateway and server go first: they reach into the store.
    delete _parts->server;
    delete _parts->gateway;
}

bool DevBackend::start(QString* error)
{
    QHostAddress address;
    if (!devBackendIsLoopback(_settings.host, &address)) {
        if (error)
            *error = QStringLiteral("only loopback hosts are served, not %1").arg(_settings.host);
        return false;
    }
    // The app's own loopback bridge listens there; sharing it would hide one of the two.
    constexpr quint16 kAppBridgePort = 19876;
    if (_settings.port == kAppBridgePort) {
        if (error)
            *error = QStringLiteral("port 19876 belongs to the app's browser bridge; pick another");
        return false;
    }
    try {
        _parts->store = std::make_unique<Store>(_settings.dataPath);
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(_settings.dataPath, QString::fromUtf8(e.what()));
        return false;
    }

    QByteArray secret = _settings.jwtSecret;
    if (secret.isEmpty()) {
        const auto kept = _parts->store->meta(QString::fromLatin1(kDevBackendSecretKey));
        if (kept && !kept->isEmpty()) {
            secret = QByteArray::fromBase64(kept->toLatin1());
        } else {
            secret = randomBytes(32);
            _parts->store->setMeta(QString::fromLatin1(kDevBackendSecretKey), QString::fromLatin1(secret.toBase64()));
        }
    }

    if (_settings.mediaApiSecret.isEmpty()) {
        const auto kept = _parts->store->meta(QString::fromLatin1(kDevBackendMediaSecretKey));
        if (kept && !kept->isEmpty()) {
            _settings.mediaApiSecret = QByteArray::fromBase64(kept->toLatin1());
        } else {
            _settings.mediaApiSecret = randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            _parts->store->setMeta(QString::fromLatin1(kDevBackendMediaSecretKey),
                                   QString::fromLatin1(_settings.mediaApiSecret.toBase64()));
        }
    }

    _parts->auth = std::make_unique<AuthService>(*_parts->store, _settings, secret);
    _parts->hub = std::make_unique<EventHub>(*_parts->store);
    _parts->hub->setContract(_parts->contract);
    _parts->chat = std::make_unique<ChatService>(*_parts->store, *_parts->hub);
    _parts->gateway = new Gateway(*_parts->store, *_parts->auth, *_parts->chat, *_parts->hub, _settings);
    _parts->terminals = std::make_unique<TerminalLive>(*_parts->store, *_parts->gateway);
    _parts->terminals->setRealShell(_settings.realShell);
    _parts->gateway->addLiveTopicServer(_parts->terminals.get());
    _parts->captureAudio = std::make_unique<CaptureAudioLive>(*_parts->store, *_parts->gateway, *_parts->hub);
    _parts->gateway->addLiveTopicServer(_parts->captureAudio.get());
    _parts->context = std::make_unique<ApiContext>(ApiContext{_settings, *_parts->store, *_parts->auth, *_parts->chat,
                                                              *_parts->hub, *_parts->gateway, this,
                                                              _parts->terminals.get(), _parts->captureAudio.get()});
    _parts->context->ownAddress = [this] { return baseUrl().toString(); };
    registerRoutes();

    _parts->server = new LoopbackServer;
    _parts->server->setSupportedSubprotocols({QStringLiteral("bearer")});
    _parts->server->setHttpHandler([this](HttpRequest request, HttpAnswer answer) { handleHttp(std::move(request), answer); });
    _parts->server->setUpgradeFilter([this](const HttpRequest& request, HttpAnswer answer) {
        _requestLog.append(request);
        Q_EMIT requestReceived(request.method, request.path);
        if (applyOverride(request, answer))
            return true;
        if (!_cutUsers.isEmpty() && _cutUsers.contains(upgradeUserOf(request))) {
            answer.drop();
            return true;
        }
        if (_upgradeRequired) {
            sendAnswer(request, answer, devBackendUpgradeRequired());
            return true;
        }
        if (request.path != QLatin1String("/ws/v1/stream")) {
            _parts->contract->addRequest(devBackendUnserved(request));
            sendAnswer(request, answer, HttpResponse::detailText(404, QStringLiteral("Not Found")));
            return true;
        }
        Q_EMIT requestAnswered(request, 101);
        return false;
    });
    connect(_parts->server, &LoopbackServer::webSocketConnected, _parts->gateway, &Gateway::accept);
    QString listenError;
    if (!_parts->server->listen(address, _settings.port, &listenError)) {
        if (error)
            *error = listenError;
        return false;
    }
    // A start over an existing data file is a restart: the replies the last run was writing are
    // over, and the demo's agent answers again.
    endInterruptedDemoAgentRuns(*_parts->store, *_parts->hub);
    if (const std::optional<UserRecord> agent = _parts->store->userByEmail(demoAgentEmail()))
        scriptDemoAgentOnce(agent->id);
    if (!_parts->assistantsScripted) {
        _parts->assistantsScripted = true;
        scriptOwnAssistants(*_parts->store, *_parts->chat, *_parts->hub, this);
    }
    return true;
}

void DevBackend::scriptDemoAgentOnce(const QString& agentId)
{
    if (agentId.isEmpty() || _parts->scriptedAgentId == agentId)
        return;
    _parts->scriptedAgentId = agentId;
    scriptDemoAgent(*_parts->store, *_parts->chat, *_parts->hub, this, agentId);
}

quint16 DevBackend::port() const
{
    return _parts->server ? _parts->server->port() : 0;
}

QUrl DevBackend::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(_settings.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : _settings.host);
    url.setPort(port());
    return url;
}

QUrl DevBackend::gatewayUrl() const
{
    QUrl url = baseUrl();
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws/v1/stream"));
    return url;
}

Store& DevBackend::store() { return *_parts->store; }

std::optional<MediaTokenGrant> DevBackend::admitMediaToken(const QString& token, std::optional<qint64> atMicros)
{
    return devbackend::admitMediaToken(*_parts->store, token, atMicros.value_or(nowMicros()),
                                       MediaServiceKey{_settings.mediaApiKey, _settings.mediaApiSecret});
}
AuthService& DevBackend::auth() { return *_parts->auth; }
ChatService& DevBackend::chat() { return *_parts->chat; }
EventHub& DevBackend::events() { return *_parts->hub; }
Gateway& DevBackend::gateway() { return *_parts->gateway; }
TerminalLive& DevBackend::terminals() { return *_parts->terminals; }
CaptureAudioLive& DevBackend::captureAudio() { return *_parts->captureAudio; }

void DevBackend::registerRoutes()
{
    registerAuthRoutes(_parts->router, *_parts->context);
    registerClientRoutes(_parts->router, *_parts->context);
    registerTeamsRoutes(_parts->router, *_parts->context);
    registerGroupRoutes(_parts->router, *_parts->context);
    registerProductRoutes(_parts->router, *_parts->context);
    registerStorageRoutes(_parts->router, *_parts->context);
    registerAnalyticsRoutes(_parts->router, *_parts->context);
    registerChatExtraRoutes(_parts->router, *_parts->context);
    registerChatSendRoutes(_parts->router, *_parts->context);
    registerChatMessageRoutes(_parts->router, *_parts->context);
    registerChatHistoryRoutes(_parts->router, *_parts->context);
    registerChatRoomListRoutes(_parts->router, *_parts->context);
    registerChatRoomRoutes(_parts->router, *_parts->context);
    registerPresenceRoutes(_parts->router, *_parts->context);
    registerCalendarRoutes(_parts->router, *_parts->context);
    registerComposerCommandRoutes(_parts->router, *_parts->context);
    registerInternalLinkPreviewRoutes(_parts->router, *_parts->context);
    registerKnowledgeRoutes(_parts->router, *_parts->context);
    registerWebPageFixtureRoutes(_parts->router, *_parts->context);
    registerUserRoutes(_parts->router, *_parts->context);
    registerPreferencesRoutes(_parts->router, *_parts->context);
    registerChatUploadRoutes(_parts->router, *_parts->context);
    registerChatMediaRoutes(_parts->router, *_parts->context);
    registerShareRoutes(_parts->router, *_parts->context);
    registerMailAttachmentRoutes(_parts->router, *_parts->context);
    registerMailRoutes(_parts->router, *_parts->context);
    registerSearchRoutes(_parts->router, *_parts->context);
    registerEmbedRoutes(_parts->router, *_parts->context);
    watchChatInboxFeed(*this, *_parts->context);
    registerMentionableEntityRoutes(_parts->router, *_parts->context);
    // Before the entity look-up: "/api/entities/{id}" would take "/api/entities/drafts".
    registerEntityDraftRoutes(_parts->router, *_parts->context);
    registerEntityRoutes(_parts->router, *_parts->context);
    registerMeetingCaptureRoutes(_parts->router, *_parts->context);
    registerFeedbackMeetingRoutes(_parts->router, *_parts->context);
    registerContactRoutes(_parts->router, *_parts->context);
    registerBlockedPeopleRoutes(_parts->router, *_parts->context);
    registerServerAdminRoutes(_parts->router, *_parts->context);
    registerCallIntentRoutes(_parts->router, *_parts->context);
    registerCallHistoryRoutes(_parts->router, *_parts->context);
    registerProfileRoutes(_parts->router, *_parts->context);
    registerCallSuggestionRoutes(_parts->router, *_parts->context);
    registerAgentTaskRoutes(_parts->router, *_parts->context);
    registerEditorUploadRoutes(_parts->router, *_parts->context);
    registerTaskSuggestionRoutes(_parts->router, *_parts->context);
    registerTaskRoutes(_parts->router, *_parts->context);
    registerDocumentRoutes(_parts->router, *_parts->context);
    registerLibraryRoutes(_parts->router, *_parts->context);
    registerLinkedWorkRoutes(_parts->router, *_parts->context);
    registerComputerRoutes(_parts->router, *_parts->context);
    registerRecordingRoutes(_parts->router, *_parts->context);
    registerComputerAdminRoutes(_parts->router, *_parts->context);
    registerCycleRoutes(_parts->router, *_parts->context);
    registerGoalRoutes(_parts->router, *_parts->context);
    registerTimeEntryRoutes(_parts->router, *_parts->context);
    registerDocumentImportRoutes(_parts->router, *_parts->context);
    registerAiUsageRoutes(_parts->router, *_parts->context);
    registerAiFeatureRoutes(_parts->router, *_parts->context);
    registerRewardRoutes(_parts->router, *_parts->context);
    registerAttentionRoutes(_parts->router, *_parts->context);
    registerCommunityRoutes(_parts->router, *_parts->context);
    registerLibraryImportRoutes(_parts->router, *_parts->context);
    registerDocumentCommentRoutes(_parts->router, *_parts->context);
    registerWaysInRoutes(_parts->router, *_parts->context);
    registerConfiguredAgentRoutes(_parts->router, *_parts->context);
    registerDeviceRoutes(_parts->router, *_parts->context);
    registerAssistantTaskRoutes(_parts->router, *_parts->context);
    registerWhatsAppRoutes(_parts->router, *_parts->context);
    registerProcessRoutes(_parts->router, *_parts->context);
    registerConnectedAgentRoutes(_parts->router, *_parts->context);
    registerNotificationRoutes(_parts->router, *_parts->context);
    registerChatMessageAlerts(*_parts->context);
    registerTaskInboxRoutes(_parts->router, *_parts->context);
    registerWorkspaceAiLimitRoutes(_parts->router, *_parts->context);
    registerTranscriptRoutes(_parts->router, *_parts->context);
    registerWendoMonitorRoutes(_parts->router, *_parts->context);
    registerMarketplaceRoutes(_parts->router, *_parts->context);
    registerOAuthRoutes(_parts->router, *_parts->context);
    registerMcpRoutes(_parts->router, *_parts->context);
    registerGitHubRoutes(_parts->router, *_parts->context);
    registerStageGroupRoutes(_parts->router, *_parts->context);
    registerBlockerRoutes(_parts->router, *_parts->context);
    registerQaEvidenceRoutes(_parts->router, *_parts->context);
}

void DevBackend::handleHttp(HttpRequest request, HttpAnswer answer)
{
    _requestLog.append(request);
    Q_EMIT requestReceived(request.method, request.path);
    if (applyOverride(request, answer))
        return;
    if (_hold && (_hold->method.isEmpty() || request.method == _hold->method) && request.path.startsWith(_hold->pathPrefix)) {
        _held.push_back(Held{std::move(request), std::move(answer)});
        return;
    }
    answerByRoute(std::move(request), std::move(answer));
}

void DevBackend::holdAnswers(const QByteArray& method, const QString& pathPrefix)
{
    _hold = Hold{method, pathPrefix};
}

qsizetype DevBackend::heldCount() const
{
    return qsizetype(_held.size());
}

void DevBackend::releaseHeld(qsizetype count)
{
    // Taken out first: a route may cause requests that are held in turn.
    const auto taking = std::ptrdiff_t(count < 0 ? _held.size() : std::min(size_t(count), _held.size()));
    std::vector<Held> released(std::make_move_iterator(_held.begin()), std::make_move_iterator(_held.begin() + taking));
    _held.erase(_held.begin(), _held.begin() + taking);
    for (Held& held : released)
        answerByRoute(std::move(held.request), std::move(held.answer));
}

void DevBackend::releaseNewestHeld()
{
    if (_held.empty())
        return;
    Held newest = std::move(_held.back());
    _held.pop_back();
    answerByRoute(std::move(newest.request), std::move(newest.answer));
}

void DevBackend::stopHolding()
{
    _hold.reset();
    releaseHeld();
}

void DevBackend::answerByRoute(HttpRequest request, HttpAnswer answer)
{
    if (_upgradeRequired && request.path.startsWith(QLatin1String("/api/v1/"))) {
        sendAnswer(request, answer, devBackendUpgradeRequired());
        return;
    }
    const HttpResponse response = route(request);
    sendAnswer(request, answer, response);
    // What a watcher of answered routes publishes (the chat inbox feed) is told by that request.
    const qsizetype eventsBefore = _parts->contract->events().size();
    Q_EMIT routeAnswered(request, response.status);
    _parts->contract->noteToldAfterwards(_parts->contract->events().size() - eventsBefore);
}

void DevBackend::sendAnswer(const HttpRequest& request, HttpAnswer answer, const HttpResponse& response)
{
    Q_EMIT requestAnswered(request, response.status);
    answer.send(response);
}

HttpResponse DevBackend::route(HttpRequest& request)
{
    ContractRequest entry;
    entry.method = request.method;
    entry.path = request.path;
    entry.sentKeys = devBackendBodyKeys(request.body);
    Router::Handler handler;
    HttpResponse response;
    switch (_parts->router.find(request, &handler)) {
    case Router::Match::NotFound:
        response = HttpResponse::detailText(404, QStringLiteral("Not Found"));
        break;
    case Router::Match::WrongMethod:
        response = HttpResponse::detailText(405, QStringLiteral("Method Not Allowed"));
        break;
    case Router::Match::Found: {
        auto reads = std::make_shared<BodyReads>();
        request.bodyReads = reads;
        const qsizetype eventsBefore = _parts->contract->events().size();
        response = Router::answerGuarded(handler, request, &entry.fault);
        entry.told = int(_parts->contract->events().size() - eventsBefore);
        request.bodyReads.reset();
        entry.route = request.route;
        contractNoteReads(*reads, &entry);
        break;
    }
    }
    entry.status = response.status;
    _parts->contract->addRequest(std::move(entry));
    return response;
}

HttpResponse DevBackend::routeNow(HttpRequest request)
{
    return route(request);
}

QStringList DevBackend::routes() const
{
    return _parts->router.routes();
}

ContractRecord& DevBackend::contract()
{
    return *_parts->contract;
}

void DevBackend::shareContract(std::shared_ptr<ContractRecord> record)
{
    _parts->contract = std::move(record);
    if (_parts->hub)
        _parts->hub->setContract(_parts->contract);
}

bool DevBackend::applyOverride(const HttpRequest& request, HttpAnswer answer)
{
    for (qsizetype i = _overrides.size() - 1; i >= 0; --i) {
        Override& entry = _overrides[i];
        if (entry.method != request.method || entry.path != request.path)
            continue;
        if (entry.query && QUrlQuery(*entry.query).toString(QUrl::FullyDecoded) != QUrlQuery(request.query).toString(QUrl::FullyDecoded))
            continue;
        const ScriptedAnswer scripted = entry.answer;
        ++entry.used;
        if (scripted.times > 0 && entry.used >= scripted.times)
            _overrides.removeAt(i);

        Q_EMIT requestAnswered(
            request, scripted.neverAnswer || scripted.dropConnection || scripted.handleThenDrop ? 0 : scripted.status);
        if (scripted.neverAnswer)
            return true;
        if (scripted.handleThenDrop) {
            HttpRequest handled = request;
            route(handled);
            answer.drop();
            return true;
        }
        HttpResponse response;
        response.status = scripted.status;
        response.headers = scripted.headers;
        response.body = scripted.body;
        auto finish = [answer, response, drop = scripted.dropConnection]() mutable {
            if (drop)
                answer.drop();
            else
                answer.send(response);
        };
        if (scripted.delayMs > 0)
            Scheduler::instance().singleShot(scripted.delayMs, finish);
        else
            finish();
        return true;
    }
    return false;
}

void DevBackend::overrideRoute(const QByteArray& method, const QString& path, const ScriptedAnswer& answer,
                               const std::optional<QString>& query)
{
    _overrides.append(Override{method, path, query, answer, 0});
}

void DevBackend::clearOverrides()
{
    _overrides.clear();
}

QList<HttpRequest> DevBackend::requestsTo(const QString& path, const QByteArray& method) const
{
    QList<HttpRequest> out;
    for (const HttpRequest& request : _requestLog) {
        if (request.path == path && (method.isEmpty() || request.method == method))
            out.append(request);
    }
    return out;
}

int DevBackend::pushFrame(const QString& userId, const Json& frame)
{
    return _parts->gateway->pushFrame(userId, frame);
}

void DevBackend::setAcknowledgeSends(bool acknowledge)
{
    _parts->gateway->setAcknowledgeSends(acknowledge);
}

int DevBackend::closeSockets(const QString& userId, int code, const QString& reason)
{
    return _parts->gateway->closeSockets(userId, code, reason);
}

void DevBackend::cutLinkOf(const QString& userId)
{
    _cutUsers.insert(userId);
    // Abnormal closure: as a link that went, not a server that said goodbye.
    _parts->gateway->closeSockets(userId, 4000, QStringLiteral("link cut"));
}

QString DevBackend::upgradeUserOf(const HttpRequest& request) const
{
    // The gateway's token rides beside "bearer" in the offered subprotocols.
    for (const QByteArray& entry : request.header("Sec-WebSocket-Protocol").split(',')) {
        const QByteArray token = entry.trimmed();
        if (token.isEmpty() || token == "bearer")
            continue;
        if (const auto context = _parts->auth->verifyAccessToken(token))
            return context->userId;
    }
    return {};
}

QString DevBackend::publishInbox(const QString& userId, const QString& type, const QString& scope, const Json& data)
{
    return _parts->hub->publishInbox(userId, type, scope, data);
}

QString DevBackend::createUser(const QString& email, const QString& password, const Json& metadata)
{
    return _parts->auth->createUser(email, password, metadata).id;
}

QString DevBackend::signIn(const QString& userId, qint64 lifetimeSeconds)
{
    const auto user = _parts->store->userById(userId);
    if (!user)
        return {};
    const Json session = _parts->auth->issueSession(*user, lifetimeSeconds);
    return fromStd(session["access_token"].get<std::string>());
}

QString DevBackend::createTeam(const QString& name, const QString& teamType, const QString& ownerId)
{
    const qint64 now = Clock::instance().now().micros();
    const TeamRecord team{newUuid(), name, teamType, QString(), ownerId, now};
    _parts->store->transaction([&] {
        _parts->store->insertTeam(team);
        if (!ownerId.isEmpty())
            _parts->store->setTeamMember(team.id, ownerId, QStringLiteral("owner"), now);
    });
    return team.id;
}

void DevBackend::addTeamMember(const QString& teamId, const QString& userId, const QString& role)
{
    _parts->store->setTeamMember(teamId, userId, role, Clock::instance().now().micros());
}

QString DevBackend::createRoom(const QString& type, const QString& name, const QString& teamId, const QString& createdBy,
                               const QStringList& memberIds)
{
    return _parts->chat->createRoom(type, name, teamId, createdBy, memberIds).id;
}

QList<Json> DevBackend::roomMessages(const QString& roomId)
{
    return _parts->store->roomMessages(roomId, 0, 0, INT_MAX, false);
}

QList<Json> DevBackend::analyticsEvents()
{
    return _parts->store->analyticsEvents();
}

} // namespace tolvik::devbackend
