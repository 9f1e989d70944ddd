#include "services/calls/supabase_call_service.h"

#include "core/calls/call_id.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "core/config/app_constants.h"
#include "services/calls/retry_backoff.h"
#include "services/calls/call_trace.h"
#include "services/http/http_transport.h"
#include "utils/async/with_timeout.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QUrl>
#include <algorithm>

#include <stdexcept>

namespace tolvik {

namespace {

Json supabaseCallFailure(const char* error)
{
    Json failure = Json::object();
    failure["success"] = false;
    failure["error"] = error;
    return failure;
}

constexpr qint64 kGroupCallReadTimeoutMs = 5000;

bool supabaseCallIsJoinable(const QString& status)
{
    return CallStatuses::isJoinableGroupCall(status);
}

// Built outside the coroutines: GCC 12 miscompiles brace lists inside them.
Json supabaseLiveCallQuery(const QString& roomId)
{
    Json query = Json::object();
    query["chat_ids"] = roomId.toStdString();
    return query;
}

// The decision's list of one session, made from the room's live call.
Json supabaseLiveCallSession(const Json& call, const QString& roomId)
{
    Json session = Json::object();
    session["id"] = JsonRead::text(call, "pk").value_or(QString()).toStdString();
    for (const char* key : {"session_id", "status", "call_type"}) {
        if (const Json* value = JsonRead::field(call, key))
            session[key] = *value;
    }
    session["chat_room_id"] = roomId.toStdString();
    Json sessions = Json::array();
    sessions.push_back(std::move(session));
    return sessions;
}

} // namespace

struct SupabaseCallService::PendingCreation
{
    Completer<std::optional<CallSession>> done;
};

SupabaseCallService::SupabaseCallService(Options options) : _options(std::move(options))
{
    // Nothing given: it speaks as nobody, and nothing refreshes.
    if (!_options.accessToken)
        _options.accessToken = [] { return std::optional<QString>(); };
    if (!_options.refreshSession)
        _options.refreshSession = []() -> QCoro::Task<void> { co_return; };
    if (!_options.backendUrl)
        _options.backendUrl = [] { return AppConstants::backendUrl(); };
    if (_options.transport && _options.scheduler)
        _intents = std::make_unique<CallsV2Client>(
            CallsV2Client::Options{*_options.transport, *_options.scheduler, _options.backendUrl});
}

SupabaseCallService::~SupabaseCallService() = default;

CallsV2Client& SupabaseCallService::intents()
{
    if (!_intents)
        throw std::logic_error("call intents need a transport and a scheduler");
    return *_intents;
}

std::optional<QString> SupabaseCallService::token() const
{
    std::optional<QString> token = _options.accessToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<std::optional<QString>> SupabaseCallService::deviceId() const
{
    if (!_options.installId)
        co_return std::nullopt;
    try {
        co_return co_await _options.installId();
    } catch (const std::exception&) {
        // Intents go without a device id then.
        co_return std::nullopt;
    }
}

std::optional<CallMediaCredentials> SupabaseCallService::mediaOfAnswer(const std::optional<Json>& answer)
{
    if (!answer || !answer->is_object())
        return std::nullopt;
    if (JsonRead::boolean(*answer, "success") == std::optional<bool>(false))
        return std::nullopt;
    const Json* media = JsonRead::field(*answer, "media");
    return media ? CallMediaCredentials::tryParse(*media) : std::nullopt;
}

std::optional<CallSession> SupabaseCallService::sessionFromCreateAnswer(const Json& answer, CallType type,
                                                                        const QString& callerId,
                                                                        const QString& chatRoomId,
                                                                        const QStringList& participants, Instant now)
{
    std::optional<CallMediaCredentials> media = mediaOfAnswer(answer);
    if (!media)
        return std::nullopt;
    const std::optional<QString> callId = JsonRead::text(answer, "call_id");
    const std::optional<QString> pk = JsonRead::text(answer, "pk");
    if (!callId || !pk)
        return std::nullopt;
    if (const Json* status = JsonRead::field(answer, "session_status"); status && !status->is_string())
        return std::nullopt;
    CallSession session;
    session.id = *pk;
    session.sessionId = *callId;
    session.callerId = callerId;
    session.callType = type == CallType::video ? QStringLiteral("video") : QStringLiteral("voice");
    session.createdAt = now;
    session.participants = participants;
    session.roomName = media->room;
    session.media = std::move(media);
    session.chatRoomId = chatRoomId;
    return session;
}

QCoro::Task<std::optional<CallSession>> SupabaseCallService::createCall(QString callId, CallType type,
                                                                        QString chatRoomId, QStringList participantIds)
{
    const std::optional<QString> userId = _options.userId ? _options.userId() : std::nullopt;
    const std::optional<QString> accessToken = token();
    if (!userId || userId->isEmpty() || !accessToken)
        throw std::runtime_error("User not authenticated");
    QStringList callees;
    for (const QString& id : participantIds) {
        if (id != *userId)
            callees.append(id);
    }
    const QString media = type == CallType::video ? QStringLiteral("video") : QStringLiteral("voice");
    // The clock is taken before the wait: a sign-out meanwhile ends this service with its session.
    Clock* const clock = _options.clock;
    QCoro::Task<std::optional<Json>> create = intents().create(*accessToken, callId, callees, chatRoomId, media);
    const std::optional<Json> answer = co_await std::move(create);
    if (!answer)
        co_return std::nullopt;
    co_return sessionFromCreateAnswer(*answer, type, *userId, chatRoomId, participantIds, clock->now());
}

QCoro::Task<std::optional<CallRingOutcome>> SupabaseCallService::ringCallees(QString callId,
                                                                           std::optional<QStringList> recipients)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return std::nullopt;
    const std::optional<Json> answer = co_await intents().ring(*accessToken, callId, std::move(recipients));
    if (!answer)
        co_return std::nullopt;
    CallRingOutcome outcome;
    if (const std::optional<QString> room = JsonRead::text(*answer, "chat_room_id"); room && !room->isEmpty())
        outcome.chatRoomId = room;
    if (const Json* expires = JsonRead::field(*answer, "expires_at"); expires && !expires->is_null()) {
        if (!expires->is_string())
            throw std::invalid_argument("ring answer \"expires_at\" is not text");
        outcome.expiresAt = parseIsoLenient(QString::fromStdString(expires->get<std::string>()));
    }
    co_return outcome;
}

QCoro::Task<void> SupabaseCallService::ackRinging(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return;
    QCoro::Task<std::optional<Json>> ack = intents().ackRinging(*accessToken, std::nullopt, callId, std::nullopt);
    co_await std::move(ack);
}

QCoro::Task<void> SupabaseCallService::awaitDeferredSession()
{
    if (!_options.sessionDeferred || !_options.sessionDeferred() || !_options.recoverSession)
        co_return;
    const AliveGuard alive = _alive.guard();
    const Instant until = _options.clock->now().plusMillis(kDeferredSessionWaitMs);
    while (_options.clock->now() < until) {
        bool restored = false;
        try {
            restored = co_await _options.recoverSession();
        } catch (const std::exception&) {
            // A failed recovery is tried again until the wait is over.
            restored = false;
        }
        if (!alive || restored || !_options.sessionDeferred())
            co_return;
        const qint64 left = until.millisSince(_options.clock->now());
        if (left <= 0)
            co_return;
        co_await RetryBackoff::wait(*_options.scheduler, std::min(kDeferredRetryMs, left));
        if (!alive)
            co_return;
    }
}

QCoro::Task<std::optional<QString>> SupabaseCallService::accessTokenForAccept()
{
    if (std::optional<QString> current = token())
        co_return current;
    const AliveGuard alive = _alive.guard();
    try {
        co_await _options.refreshSession();
    } catch (const std::exception&) {
        // The poll below still finds a token another path brings.
    }
    if (!alive)
        co_return std::nullopt;
    const Instant until = _options.clock->now().plusMillis(kTokenWaitMs);
    while (_options.clock->now() < until) {
        if (std::optional<QString> current = token())
            co_return current;
        co_await RetryBackoff::wait(*_options.scheduler, kTokenPollMs);
        if (!alive)
            co_return std::nullopt;
    }
    co_return token();
}

QCoro::Task<Json> SupabaseCallService::acceptCallSession(QString callId, QString byEndpoint)
{
    const AliveGuard alive = _alive.guard();
    co_await awaitDeferredSession();
    if (!alive)
        co_return supabaseCallFailure("not_authenticated");
    const std::optional<QString> accessToken = co_await accessTokenForAccept();
    if (!alive || !accessToken)
        co_return supabaseCallFailure("not_authenticated");
    QCoro::Task<std::optional<Json>> accept = intents().accept(*accessToken, byEndpoint, CallId::canonical(callId));
    std::optional<Json> answer = co_await std::move(accept);
    if (!answer)
        co_return supabaseCallFailure("accept_unavailable");
    if (const Json* status = JsonRead::field(*answer, "session_status"); status && !status->is_null()) {
        const std::optional<QString> text = JsonRead::text(*status);
        if (!CallStatuses::isAccepted(text.value_or(QString()))) {
            (*answer)["success"] = false;
            if (!answer->contains("error"))
                (*answer)["error"] = "session_not_joinable";
        }
    }
    co_return *answer;
}

QCoro::Task<Json> SupabaseCallService::declineCallSession(QString callId)
{
    const AliveGuard alive = _alive.guard();
    co_await awaitDeferredSession();
    if (!alive || !_options.userId || !_options.userId())
        throw std::runtime_error("User not authenticated");
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return supabaseCallFailure("decline_unavailable");
    QCoro::Task<std::optional<Json>> decline = intents().decline(*accessToken, CallId::canonical(callId), std::nullopt);
    const std::optional<Json> answer = co_await std::move(decline);
    co_return answer ? *answer : supabaseCallFailure("decline_unavailable");
}

QCoro::Task<void> SupabaseCallService::declineWithBusy(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return;
    const QString canonical = CallId::canonical(callId);
    CallsV2Client* client = &intents();
    const QString bearer = *accessToken;
    std::function<QCoro::Task<std::optional<Json>>()> attempt = [client, bearer, canonical]() {
        return client->decline(bearer, canonical, QStringLiteral("busy"));
    };
    co_await RetryBackoff::run<Json>(*_options.scheduler, std::move(attempt));
}

QCoro::Task<std::optional<Json>> SupabaseCallService::attemptCancelDelivery(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    QCoro::Task<std::optional<Json>> cancel = intents().cancel(*accessToken, CallId::canonical(callId));
    if (std::optional<Json> answer = co_await std::move(cancel))
        co_return answer;
    // Signed out meanwhile: no fallback, and no further try, goes out for the ended service.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    // The fallback route, to the configured backend only.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(intents().baseFor(std::nullopt) + QStringLiteral("/api/v1/call_history/cancel"));
    request.setHeader("Content-Type", "application/json");
    request.bearerToken = *accessToken;
    request.followRedirects = false;
    request.timeoutMs = kCancelFallbackMs;
    Json body = Json::object();
    body["session_id"] = callId.toStdString();
    request.body = QByteArray::fromStdString(body.dump());
    try {
        const HttpResponse response = co_await _options.transport->send(std::move(request));
        if (!isBackendSuccess(response.status))
            co_return std::nullopt;
        const Json reply = parseJson(QByteArrayView(response.body)).value_or(Json());
        if (!reply.is_object())
            co_return std::nullopt;
        Json answer = Json::object();
        const auto success = reply.find("success");
        answer["success"] = success != reply.end() && !success->is_null() ? *success : Json(true);
        const auto status = reply.find("session_status");
        answer["session_status"] = status != reply.end() && !status->is_null() ? *status : Json("cancelled");
        if (const auto error = reply.find("error"); error != reply.end() && !error->is_null())
            answer["error"] = *error;
        co_return answer;
    } catch (const std::exception&) {
        // The back-off tries again.
        co_return std::nullopt;
    }
}

QCoro::Task<Json> SupabaseCallService::cancelCallSession(QString callId)
{
    if (!_options.userId || !_options.userId())
        throw std::runtime_error("User not authenticated");
    std::function<QCoro::Task<std::optional<Json>>()> attempt = [this, alive = _alive.guard(), callId]() {
        // A try after a back-off finds the service gone once its session ended.
        if (!alive)
            throw BackendApiException::notAuthenticated();
        return attemptCancelDelivery(callId);
    };
    const std::optional<Json> answer = co_await RetryBackoff::run<Json>(*_options.scheduler, std::move(attempt));
    if (answer)
        co_return *answer;
    Json failure = supabaseCallFailure("undelivered");
    failure["session_status"] = "cancelled";
    co_return failure;
}

QCoro::Task<void> SupabaseCallService::hangUpCallSession(QString callId)
{
    const AliveGuard alive = _alive.guard();
    if (const std::optional<QString> accessToken = token()) {
        QCoro::Task<std::optional<Json>> end = intents().end(*accessToken, CallId::canonical(callId));
        co_await std::move(end);
        if (!alive)
            co_return;
    }
    // Whatever the intent came to, a new ring of this call may show again.
    if (_options.clearRingDedup)
        _options.clearRingDedup(callId);
}

QCoro::Task<void> SupabaseCallService::leaveCallSession(QString callId)
{
    if (!_options.userId || !_options.userId())
        co_return;
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> device = co_await deviceId();
    if (!alive)
        co_return;
    QCoro::Task<std::optional<Json>> leave = intents().leave(*accessToken, device, CallId::canonical(callId));
    co_await std::move(leave);
    if (!alive)
        co_return;
    if (_options.clearRingDedup)
        _options.clearRingDedup(callId);
}

QList<OrphanedCallInfo> SupabaseCallService::orphansOfJoinedRows(const Json& rows)
{
    QList<OrphanedCallInfo> orphans;
    try {
        for (const Json& row : JsonRead::objectList(rows)) {
            const std::optional<QString> callId = JsonRead::text(row, "call_id");
            if (!callId || !JsonRead::text(row, "pk"))
                continue;
            const auto textOf = [&row](const char* key) -> std::optional<QString> {
                const Json* value = JsonRead::field(row, key);
                if (!value)
                    return std::nullopt;
                if (!value->is_string())
                    throw std::invalid_argument(std::string(key) + " is not text");
                return QString::fromStdString(value->get<std::string>());
            };
            OrphanedCallInfo orphan;
            orphan.callId = *callId;
            orphan.chatRoomId = textOf("chat_room_id");
            if (const Json* count = JsonRead::field(row, "other_active_count")) {
                const std::optional<qint64> whole = JsonRead::truncatedInteger(*count);
                if (!whole)
                    throw std::invalid_argument("other_active_count is not a number");
                orphan.otherActiveParticipants = static_cast<int>(std::clamp<qint64>(*whole, 0, 1 << 20));
            }
            orphan.status = textOf("status").value_or(QString());
            if (const std::optional<QString> ended = textOf("ended_at"))
                orphan.endedAt = parseIsoLenient(*ended).value_or(Instant());
            orphan.heldByDevice = textOf("holder_device_id").value_or(QString());
            orphans.append(std::move(orphan));
        }
    } catch (const std::invalid_argument&) {
        return orphans; // a mistyped row ends the reading; the calls read before it are swept
    }
    return orphans;
}

QCoro::Task<OrphanSweepOutcome> SupabaseCallService::leaveOrphans(QList<OrphanedCallInfo> orphans, QString deviceId,
                                                                  std::function<QCoro::Task<void>(QString)> leave,
                                                                  std::function<CallSweepSignals()> signals)
{
    OrphanSweepOutcome outcome;
    for (const OrphanedCallInfo& orphan : orphans) {
        const bool over = orphan.endedAt.has_value() || CallStatuses::isConfirmedOver(orphan.status);
        const bool mine = over || (!deviceId.isEmpty() && deviceId == orphan.heldByDevice);
        if (!mine) {
            CallTraceOptions options;
            options.callId = CallId::canonical(orphan.callId);
            options.step = QStringLiteral("orphan_sweep_skipped_held_elsewhere");
            options.fields = Json{{"status", orphan.status.toStdString()}, {"holder_set", !orphan.heldByDevice.isEmpty()}};
            traceCall(QStringLiteral("cleanup"), QStringLiteral("orphan sweep kept a call held on another device"),
                      std::move(options));
            outcome.heldElsewhere.append(orphan);
            continue;
        }
        if (const std::optional<CallSweepBlock> block = CallOrphanSweep::blocks(signals ? signals() : CallSweepSignals{})) {
            CallTraceOptions options;
            options.callId = CallId::canonical(orphan.callId);
            options.step = QStringLiteral("orphan_sweep_stood_down");
            options.fields = Json{{"block", callSweepBlockName(*block).toStdString()}};
            traceCall(QStringLiteral("cleanup"), QStringLiteral("orphan sweep stood down instead of leaving"),
                      std::move(options));
            continue;
        }
        bool left = false;
        try {
            co_await leave(orphan.callId);
            left = true;
        } catch (const std::exception&) {
            left = false; // a failed leave keeps the call out of both lists
        }
        if (left)
            outcome.left.append(orphan);
    }
    co_return outcome;
}

QCoro::Task<OrphanSweepOutcome> SupabaseCallService::cleanupOrphanedCallParticipation(
    std::function<CallSweepSignals()> signals)
{
    if (!_options.userId || !_options.userId())
        co_return OrphanSweepOutcome{};
    // The sweep runs as the session starts and can outlive it: an ended service sweeps nothing.
    const AliveGuard alive = _alive.guard();
    Json rows = Json::array();
    try {
        const std::optional<QString> bearer = token();
        const BackendJsonClient client([bearer] { return bearer; }, QStringLiteral("/api/v1"), kOrphanReadMs);
        QCoro::Task<Json> read = withTimeout(client.get(QStringLiteral("/calls/mine/joined")), kOrphanReadMs);
        rows = co_await std::move(read);
    } catch (const std::exception&) {
        rows = Json::array(); // unread: nothing is swept
    }
    if (!alive)
        co_return OrphanSweepOutcome{};
    const std::optional<QString> device = co_await deviceId();
    if (!alive)
        co_return OrphanSweepOutcome{};
    std::function<QCoro::Task<void>(QString)> leave = [this, alive](QString callId) {
        if (!alive)
            throw BackendApiException::notAuthenticated();
        return leaveCallSession(std::move(callId));
    };
    co_return co_await leaveOrphans(orphansOfJoinedRows(rows), device.value_or(QString()), std::move(leave),
                                    std::move(signals));
}

QCoro::Task<std::optional<Json>> SupabaseCallService::joinCallV2(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return std::nullopt;
    co_return co_await intents().join(*accessToken, CallId::canonical(callId));
}

QCoro::Task<std::optional<CallMediaCredentials>> SupabaseCallService::joinCredentialsV2(QString callId)
{
    const std::optional<Json> answer = co_await joinCallV2(std::move(callId));
    co_return mediaOfAnswer(answer);
}

QCoro::Task<void> SupabaseCallService::confirmMediaJoinedV2(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> device = co_await deviceId();
    if (!alive)
        co_return;
    QCoro::Task<std::optional<Json>> joined = intents().mediaJoined(*accessToken, device, CallId::canonical(callId));
    co_await std::move(joined);
}

QCoro::Task<std::optional<CallMediaCredentials>> SupabaseCallService::renewMediaCredentials(QString callId)
{
    const std::optional<QString> accessToken = token();
    if (!accessToken)
        co_return std::nullopt;
    const std::optional<Json> answer = co_await intents().renewToken(*accessToken, CallId::canonical(callId));
    co_return mediaOfAnswer(answer);
}

QCoro::Task<std::optional<QList<CallSession>>> SupabaseCallService::getActiveSessions()
{
    QList<CallSession> sessions;
    if (!_options.userId || !_options.userId())
        co_return sessions;
    try {
        // Nothing of this service is read once the read is out: the session may end meanwhile.
        Clock* const clock = _options.clock;
        const std::optional<QString> bearer = token();
        const BackendJsonClient client([bearer] { return bearer; }, QStringLiteral("/api/v1"), kActiveSessionsMs);
        QCoro::Task<Json> read = withTimeout(client.get(QStringLiteral("/calls/mine/joined")), kActiveSessionsMs);
        const Json rows = co_await std::move(read);
        for (const Json& row : JsonRead::objectList(rows)) {
            const std::optional<QString> status = JsonRead::text(row, "status");
            if (status && CallStatuses::isLive(*status))
                sessions.append(CallSession::fromSnapshot(row, clock->now()));
        }
    } catch (const std::exception&) {
        // Not knowing is not "none": the caller keeps what it showed.
        co_return std::nullopt;
    }
    co_return sessions;
}

void SupabaseCallService::fireSessionCreation(QString callId, CallType type, QString chatRoomId,
                                              QStringList calleeIds)
{
    auto pending = std::make_shared<PendingCreation>();
    _pending = pending;
    auto run = [](SupabaseCallService* service, std::shared_ptr<PendingCreation> flight, QString id, CallType kind,
                  QString room, QStringList callees) -> QCoro::Task<void> {
        std::optional<CallSession> session;
        try {
            session = co_await service->createCall(std::move(id), kind, std::move(room), std::move(callees));
        } catch (const std::exception&) {
            // The call surface reports a call that could not be made.
            session = std::nullopt;
        }
        flight->done.complete(std::move(session));
    };
    spawn(run(this, pending, std::move(callId), type, std::move(chatRoomId), std::move(calleeIds)),
          "call session creation");
}

QCoro::Task<std::optional<CallSession>> SupabaseCallService::consumePendingSession()
{
    std::shared_ptr<PendingCreation> pending = std::move(_pending);
    _pending.reset();
    if (!pending)
        co_return std::nullopt;
    co_return co_await pending->done.task();
}

bool SupabaseCallService::hasPendingSession() const
{
    return _pending != nullptr;
}

std::optional<GroupCallJoin> SupabaseCallService::groupCallAction(const QString& roomId, const Json& sessions,
                                                                   const QStringList& joinedKeys)
{
    if (!sessions.is_array())
        return std::nullopt;
    for (const Json& session : sessions) {
        if (JsonRead::text(session, "chat_room_id") != roomId)
            continue;
        const std::optional<QString> status = JsonRead::text(session, "status");
        if (!status || !supabaseCallIsJoinable(*status))
            continue;
        if (joinedKeys.contains(JsonRead::text(session, "id").value_or(QString())))
            return std::nullopt;
        const std::optional<QString> sessionId = JsonRead::text(session, "session_id");
        if (!sessionId)
            return std::nullopt;
        return GroupCallJoin{*sessionId, JsonRead::text(session, "call_type").value_or(QStringLiteral("voice"))};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<GroupCallJoin>> SupabaseCallService::resolveGroupCallIntent(QString roomId)
{
    try {
        const BackendJsonClient client(_options.accessToken, QStringLiteral("/api/v1"), kGroupCallReadTimeoutMs);
        const Json live = co_await client.get(QStringLiteral("/calls/live"), supabaseLiveCallQuery(roomId));
        const Json* call = JsonRead::object(live, roomId.toStdString());
        if (!call)
            co_return std::nullopt;
        const Json joined = co_await client.get(QStringLiteral("/calls/mine/joined"));
        QStringList joinedKeys;
        for (const Json& row : JsonRead::objectList(joined)) {
            if (const std::optional<QString> pk = JsonRead::text(row, "pk"))
                joinedKeys.append(*pk);
        }
        co_return groupCallAction(roomId, supabaseLiveCallSession(*call, roomId), joinedKeys);
    } catch (const std::exception&) {
        // Not knowing of a live call places a new one.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> SupabaseCallService::joinCallSession(QString sessionId)
{
    // Any other failure is the call surface's to find out.
    const std::optional<Json> answer = co_await joinCallV2(std::move(sessionId));
    if (!answer || JsonRead::boolean(*answer, "success") != false)
        co_return true;
    const std::optional<QString> status = JsonRead::text(*answer, "session_status");
    co_return !(status && CallStatuses::isConfirmedOver(*status));
}

void SupabaseCallService::tell(const std::shared_ptr<Listeners>& listeners, const QString& sessionId)
{
    if (sessionId.isEmpty())
        return;
    // A listener may remove itself while being told.
    const Listeners copy = *listeners;
    for (const auto& [id, listener] : copy) {
        if (listeners->contains(id))
            listener(sessionId);
    }
}

std::function<void()> SupabaseCallService::listen(const std::shared_ptr<Listeners>& listeners, quint64& next,
                                                  std::function<void(const QString&)> listener)
{
    const quint64 id = next++;
    (*listeners)[id] = std::move(listener);
    std::weak_ptr<Listeners> weak = listeners;
    return [weak, id] {
        if (auto alive = weak.lock())
            alive->erase(id);
    };
}

void SupabaseCallService::signalCallEnded(const QString& sessionId)
{
    tell(_endListeners, sessionId);
}

std::function<void()> SupabaseCallService::onCallEnded(std::function<void(const QString&)> listener)
{
    return listen(_endListeners, _nextListener, std::move(listener));
}

void SupabaseCallService::signalCallBusy(const QString& sessionId)
{
    tell(_busyListeners, sessionId);
}

std::function<void()> SupabaseCallService::onCallBusy(std::function<void(const QString&)> listener)
{
    return listen(_busyListeners, _nextListener, std::move(listener));
}

} // namespace tolvik
