#include "providers/notifications/notification_handler_service.h"

#include "models/chat/rooms/chat_room.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_trace.h"
#include "utils/async/async_errors.h"
#include "utils/time/clock.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {
namespace {

// The call tap that arrived before the app was up; a later one replaces it.
std::optional<Json>& callTapPendingSlot()
{
    static std::optional<Json> slot;
    return slot;
}

void callTapTrace(const QString& feature, const QString& message, const QString& callId, Json fields = Json::object(),
                  TraceLevel level = TraceLevel::info, std::optional<TraceErrorCode> code = std::nullopt,
                  QString errorMessage = {})
{
    CallTraceEntry entry;
    entry.channel = feature;
    entry.message = message;
    entry.callId = callId;
    entry.fields = std::move(fields);
    entry.level = level;
    entry.errorCode = code;
    entry.errorMessage = std::move(errorMessage);
    CallTrace::instance().record(std::move(entry));
}

const QString kCallTapRing = QStringLiteral("ring");
const QString kCallTapAccept = QStringLiteral("accept");

bool callTapHasTextKeys(const Json& data)
{
    return data.is_object();
}

QString callTapTypeName(const Json& data)
{
    return QString::fromLatin1(data.type_name());
}

std::string callTapText(const std::optional<QString>& value)
{
    return value.value_or(QString()).toStdString();
}

} // namespace

// Named, not anonymous: a member coroutine's frame holds one.
namespace call_tap_detail {

struct CallTapFields
{
    std::optional<QString> action;
    bool answer = false;
    std::optional<QString> uuid;
    std::optional<QString> callerId;
    QString callerName;
    QString callType;
    bool video = false;
    QString invitationId;
    std::optional<QString> avatar;
    std::optional<QString> title;
    std::optional<QString> calleeId;
    QString roomId;
};

CallTapFields readCallTap(const Json& data, const QString& sessionId)
{
    const auto action = data.find("action");
    if (action != data.end() && !action->is_null() && !action->is_string())
        throw std::invalid_argument("the call action is not a text");
    CallTapFields tap;
    tap.action = NotificationHandlerService::safeString(data, "action");
    tap.answer = tap.action == u"answer";
    tap.uuid = NotificationHandlerService::nonEmpty(data, "uuid");
    tap.callerId = NotificationHandlerService::nonEmpty(data, "caller_id");
    tap.callerName = NotificationHandlerService::nonEmpty(data, "caller_name").value_or(QStringLiteral("Incoming Call"));
    tap.callType = NotificationHandlerService::nonEmpty(data, "call_type").value_or(QStringLiteral("voice"));
    tap.video = tap.callType == u"video";
    tap.invitationId = NotificationHandlerService::safeString(data, "invitation_id").value_or(QString());
    tap.avatar = NotificationHandlerService::nonEmpty(data, "caller_avatar_url");
    tap.title = NotificationHandlerService::nonEmpty(data, "call_title");
    tap.calleeId = NotificationHandlerService::nonEmpty(data, "callee_id");
    if (!tap.calleeId)
        tap.calleeId = NotificationHandlerService::nonEmpty(data, "target_user_id");
    tap.roomId = NotificationHandlerService::nonEmpty(data, "chat_room_id").value_or(sessionId);
    return tap;
}

CallInvitation callTapInvitation(const CallTapFields& tap, const QString& sessionId, Instant now)
{
    CallInvitation invitation;
    invitation.invitationId = tap.invitationId;
    invitation.sessionId = sessionId;
    invitation.callerId = tap.callerId.value_or(QString());
    invitation.createdAt = now;
    invitation.callType = tap.callType;
    invitation.callerName = tap.callerName;
    invitation.callerAvatar = tap.avatar;
    invitation.callTitle = tap.title;
    return invitation;
}

ChatParticipant callTapCaller(const CallTapFields& tap, Instant now)
{
    ChatParticipant caller;
    caller.id = tap.callerId.value_or(QString());
    caller.name = tap.callerName;
    caller.avatar = tap.avatar;
    caller.isOnline = true;
    caller.lastSeen = now;
    caller.isTyping = false;
    caller.isPinned = false;
    return caller;
}

// The call's room as a direct room of the caller and this user.
ChatRoom callTapRoom(const CallTapFields& tap, const QString& sessionId, const QString& userId, Instant now)
{
    ChatRoom room;
    room.id = tap.roomId.isEmpty() ? sessionId : tap.roomId;
    room.name = tap.callerName;
    room.type = ChatRoomType::direct;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    const QString callerId = tap.callerId.value_or(QString());
    room.participantIds = QStringList{callerId, userId};
    room.adminIds = QStringList{callerId};
    room.allowAiAssistant = false;
    QMap<QString, bool> settings;
    settings.insert(QStringLiteral("all_messages"), true);
    settings.insert(QStringLiteral("mentions_only"), false);
    settings.insert(QStringLiteral("muted"), false);
    room.notificationSettings = settings;
    room.createdBy = callerId;
    room.createdAt = now;
    room.updatedAt = now;
    room.inheritsMembership = true;
    return room;
}

} // namespace call_tap_detail


std::optional<Json> NotificationHandlerService::pendingCall()
{
    return callTapPendingSlot();
}

void NotificationHandlerService::clearPendingCallForTesting()
{
    callTapPendingSlot().reset();
}

bool NotificationHandlerService::supabaseReady() const
{
    return _options.supabaseReady && _options.supabaseReady();
}

std::optional<QString> NotificationHandlerService::signedInUserId() const
{
    return _options.signedInUserId ? _options.signedInUserId() : std::nullopt;
}

void NotificationHandlerService::attachSignIn(std::function<bool()> ready,
                                              std::function<std::optional<QString>()> signedInUserId,
                                              std::function<QCoro::Task<std::optional<Json>>(QString)> lookupCall)
{
    if (!_options.supabaseReady)
        _options.supabaseReady = std::move(ready);
    if (!_options.signedInUserId)
        _options.signedInUserId = std::move(signedInUserId);
    if (!_options.lookupCall)
        _options.lookupCall = std::move(lookupCall);
}

CallEngine& NotificationHandlerService::calls() const
{
    return _options.calls ? *_options.calls : CallEngine::installed();
}

QCoro::Task<bool> NotificationHandlerService::handleCallNotificationTap(Json data)
{
    if (!callTapHasTextKeys(data)) {
        Json fields = Json::object();
        fields["runtime_type"] = callTapTypeName(data).toStdString();
        callTapTrace(kCallTapRing, QStringLiteral("ring dropped: the payload is not a map"), QString(),
                     std::move(fields), TraceLevel::error, TraceErrorCode::payload);
        co_return false;
    }
    bool connectingShown = false;
    QString sessionId;
    bool result = false;
    try {
        std::optional<QString> session = nonEmpty(data, "session_id");
        if (!session)
            session = nonEmpty(data, "uuid");
        sessionId = session.value_or(QString());
        result = co_await answerOrPresentCall(data, sessionId, &connectingShown);
    } catch (...) {
        const QString detail = exceptionText(std::current_exception());
        Json fields = Json::object();
        fields["detail"] = detail.toStdString();
        callTapTrace(kCallTapRing, QStringLiteral("ring lost in the notification fan-in"), sessionId, std::move(fields),
                     TraceLevel::error, TraceErrorCode::payload, detail);
        CallTrace::instance().flush();
        result = false;
    }
    if (connectingShown) {
        if (CallScreenNavigator* navigator = calls().navigator.get())
            navigator->dismissConnecting(QStringLiteral("notification"));
    }
    co_return result;
}

QCoro::Task<bool> NotificationHandlerService::answerOrPresentCall(Json data, QString sessionId, bool* connectingShown)
{
    const call_tap_detail::CallTapFields tap = call_tap_detail::readCallTap(data, sessionId);
    const std::string actionField = callTapText(tap.action);

    if (sessionId.isEmpty() || !tap.callerId) {
        Json fields = Json::object();
        fields["action"] = actionField;
        fields["has_session_id"] = !sessionId.isEmpty();
        fields["has_caller_id"] = tap.callerId.has_value();
        callTapTrace(kCallTapRing, QStringLiteral("ring dropped: the payload names no call"), sessionId,
                     std::move(fields));
        co_return false;
    }
    {
        Json fields = Json::object();
        fields["action"] = actionField;
        fields["call_type"] = tap.callType.toStdString();
        callTapTrace(kCallTapRing, QStringLiteral("ring reached the notification fan-in"), sessionId, std::move(fields));
    }

    std::optional<QString> notReady;
    std::optional<QString> userId;
    if (!supabaseReady()) {
        notReady = QStringLiteral("supabase_not_ready");
    } else {
        userId = signedInUserId();
        if (!userId || userId->isEmpty())
            notReady = QStringLiteral("auth_not_restored");
    }
    if (notReady) {
        Json fields = Json::object();
        fields["action"] = actionField;
        fields["reason"] = notReady->toStdString();
        fields["is_cold_start"] = true;
        callTapTrace(kCallTapAccept, QStringLiteral("answer stashed until the app is up"), sessionId,
                     std::move(fields));
        callTapPendingSlot() = data;
        co_return false;
    }
    if (tap.calleeId && tap.calleeId->compare(*userId, Qt::CaseInsensitive) != 0) {
        Json fields = Json::object();
        fields["action"] = actionField;
        callTapTrace(kCallTapRing, QStringLiteral("ring dropped: it names a different user"), sessionId,
                     std::move(fields));
        co_return false;
    }

    CallEngine& engine = calls();
    if (tap.answer && engine.navigator)
        *connectingShown
            = engine.navigator->showConnecting(tap.video, tap.avatar, tap.callerId, tap.callerName, sessionId);
    if (tap.answer) {
        try {
            std::optional<Json> session;
            if (_options.lookupCall)
                session = co_await _options.lookupCall(sessionId);
            if (session && session->is_object() && session->contains("status") && (*session)["status"].is_string()) {
                const QString status = QString::fromStdString((*session)["status"].get<std::string>());
                if (status != u"initiated" && status != u"ringing" && status != u"ongoing") {
                    Json fields = Json::object();
                    fields["session_status"] = status.toStdString();
                    fields["action"] = actionField;
                    callTapTrace(kCallTapRing, QStringLiteral("ring dropped: the call is already over"), sessionId,
                                 std::move(fields));
                    co_return false;
                }
            }
        } catch (const std::exception& error) {
            Json fields = Json::object();
            fields["detail"] = std::string(error.what());
            callTapTrace(kCallTapRing, QStringLiteral("ring status check failed, presenting anyway"), sessionId,
                         std::move(fields));
        } catch (...) {
            Json fields = Json::object();
            fields["detail"] = "unknown error";
            callTapTrace(kCallTapRing, QStringLiteral("ring status check failed, presenting anyway"), sessionId,
                         std::move(fields));
        }
    }

    const Instant now = Clock::instance().now();

    if (tap.answer) {
        if (engine.systemCalls)
            engine.systemCalls->onLocalIncomingCallAccepted(sessionId);
        if (!engine.answers)
            co_return true;
        const AcceptOutcome outcome = co_await engine.answers->accept(sessionId, AcceptSurface::notification, tap.uuid);
        switch (outcome.kind) {
        case AcceptOutcome::Kind::abandoned:
        case AcceptOutcome::Kind::alreadyClaimed:
            break;
        case AcceptOutcome::Kind::failed:
            if (engine.overlay)
                engine.overlay->showAcceptFailureToast(outcome.errorCode);
            break;
        case AcceptOutcome::Kind::joinable:
            if (engine.navigator)
                co_await engine.navigator->openAcceptedCall(tap.video, *tap.callerId, tap.callerName, outcome.media,
                                                            tap.avatar, tap.uuid);
            break;
        }
        co_return true;
    }
    if (engine.systemCalls) {
        // Named first: GCC 12 cannot keep a braced list's array across a co_await.
        QList<ChatParticipant> participants;
        participants.append(call_tap_detail::callTapCaller(tap, now));
        ChatRoom room = call_tap_detail::callTapRoom(tap, sessionId, *userId, now);
        CallInvitation invitation = call_tap_detail::callTapInvitation(tap, sessionId, now);
        co_await engine.systemCalls->showIncomingCall(data, tap.video, std::move(room), std::move(invitation),
                                                      std::move(participants), sessionId);
    }
    co_return true;
}

QCoro::Task<void> NotificationHandlerService::tryProcessPendingCall(NotificationHandlerService* service)
{
    NotificationHandlerService& self = service ? *service : instance();
    std::optional<Json>& slot = callTapPendingSlot();
    if (!slot || !self.supabaseReady())
        co_return;
    const std::optional<QString> userId = self.signedInUserId();
    if (!userId || userId->isEmpty())
        co_return;
    Json stash = std::move(*slot);
    slot.reset();
    Json fields = Json::object();
    fields["is_cold_start"] = true;
    callTapTrace(kCallTapAccept, QStringLiteral("replaying the answer that arrived before the app was up"),
                 safeString(stash, "session_id").value_or(QString()), std::move(fields));
    co_await self.handleCallNotificationTap(std::move(stash));
}

} // namespace tolvik
