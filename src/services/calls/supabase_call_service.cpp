#include "services/calls/supabase_call_service.h"

#include "core/calls/call_id.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

namespace {

bool supabaseCallIsBusyRefusal(const BackendApiException& error)
{
    static const QString busy = QStringLiteral("caller_already_in_a_call");
    return error.status() == 409
        && (error.code() == busy || JsonRead::text(error.details(), "reason").value_or(QString()) == busy);
}

constexpr qint64 kGroupCallReadTimeoutMs = 5000;

bool supabaseCallIsJoinable(const QString& status)
{
    static const QStringList joinable{QStringLiteral("initiated"), QStringLiteral("ringing"),
                                      QStringLiteral("ongoing"), QStringLiteral("active")};
    return joinable.contains(status);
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

SupabaseCallService::SupabaseCallService(Options options) : _options(std::move(options)) {}

std::optional<CallSession> SupabaseCallService::sessionFromCreateAnswer(const Json& answer, CallType type,
                                                                        const QString& chatRoomId)
{
    const Json* media = JsonRead::object(answer, "media");
    if (!media)
        return std::nullopt;
    for (const char* key : {"url", "room", "token", "identity"}) {
        if (JsonRead::text(*media, key).value_or(QString()).isEmpty())
            return std::nullopt;
    }
    const std::optional<QString> callId = JsonRead::text(answer, "call_id");
    if (!callId || !JsonRead::text(answer, "pk"))
        return std::nullopt;
    CallSession session;
    session.id = *callId;
    session.callType = type == CallType::video ? QStringLiteral("video") : QStringLiteral("voice");
    session.chatRoomId = chatRoomId;
    session.mediaCredentials = *media;
    return session;
}

QCoro::Task<std::optional<CallSession>> SupabaseCallService::createCall(QString callId, CallType type,
                                                                        QString chatRoomId, QStringList participantIds)
{
    const std::optional<QString> userId = _options.userId ? _options.userId() : std::nullopt;
    const std::optional<QString> token = process_sign_in::currentToken();
    if (!userId || userId->isEmpty() || !token || token->isEmpty())
        throw std::runtime_error("User not authenticated");
    Json callees = Json::array();
    for (const QString& id : participantIds) {
        if (id != *userId)
            callees.push_back(id.toStdString());
    }
    Json body = {{"chat_id", chatRoomId.toStdString()},
                 {"callee_ids", callees},
                 {"media", type == CallType::video ? "video" : "voice"}};
    try {
        const BackendJsonClient client(process_sign_in::tokenSource());
        const Json answer = co_await client.put(QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId),
                                                BackendRequestBody(std::move(body)));
        std::optional<CallSession> session = sessionFromCreateAnswer(answer, type, chatRoomId);
        if (session)
            session->participants = participantIds;
        co_return session;
    } catch (const BackendApiException& error) {
        if (supabaseCallIsBusyRefusal(error))
            throw UserBusyException();
        co_return std::nullopt;
    } catch (const std::exception&) {
        // Any other failure creates no call; the caller tells the user.
        co_return std::nullopt;
    }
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
        const BackendJsonClient client(process_sign_in::tokenSource(), QStringLiteral("/api/v1"), kGroupCallReadTimeoutMs);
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

QCoro::Task<void> SupabaseCallService::joinCallSession(QString sessionId)
{
    const std::optional<QString> token = process_sign_in::currentToken();
    if (!token || token->isEmpty())
        co_return;
    try {
        const BackendJsonClient client(process_sign_in::tokenSource());
        co_await client.post(QStringLiteral("/calls/") + BackendJsonClient::pathPart(CallId::canonical(sessionId))
                             + QStringLiteral("/join"));
    } catch (const std::exception&) {
        // The call surface finds out for itself whether the call is there.
    }
}

void SupabaseCallService::signalCallEnded(const QString& sessionId)
{
    if (sessionId.isEmpty())
        return;
    // A listener may remove itself while being told.
    const auto listeners = *_endListeners;
    for (const auto& [id, listener] : listeners) {
        if (_endListeners->contains(id))
            listener(sessionId);
    }
}

std::function<void()> SupabaseCallService::onCallEnded(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextEndListener++;
    (*_endListeners)[id] = std::move(listener);
    std::weak_ptr<std::map<quint64, std::function<void(const QString&)>>> weak = _endListeners;
    return [weak, id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    };
}

} // namespace tolvik
