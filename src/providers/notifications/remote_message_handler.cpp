#include "providers/notifications/remote_message_handler.h"

#include "core/chat/chat_scoping.h"
#include "core/chat/chat_wire_readers.h"
#include "models/notifications/alert_frame.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/calls/call_backend_client.h"
#include "services/chat/chat_service.h"
#include "services/calls/call_rings.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/fcm_service.h"
#include "services/notifications/local_notification_service.h"
#include "services/notifications/notification_ledger.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "models/calls/call_engine.h"
#include "services/calls/call_ring_support.h"
#include "services/calls/call_trace.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

const QString kRemoteRingChannel = QStringLiteral("ring");

bool remoteIsChatType(const std::optional<QString>& type)
{
    return type == u"message" || type == u"chat" || type == u"chat_message";
}

bool remoteHasAlertId(const Json& data)
{
    return data.is_object() && data.contains("alert_id") && !data["alert_id"].is_null();
}

// A text of the data map; a present value of another type fails the handling.
std::optional<QString> remoteStrictText(const Json& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("push field is not a text: ") + key);
    return qStringFromUtf8(it->get<std::string>());
}

std::optional<QString> remoteStrictFirst(const Json& data, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        std::optional<QString> value = remoteStrictText(data, key);
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

void remoteRingTrace(const QString& message, const QString& callId, Json fields = Json::object())
{
    fields["carrier"] = "fcm";
    CallTrace::instance().trace(kRemoteRingChannel, message, callId, std::move(fields));
}

void remoteSetIfPresent(Json& map, const char* key, const std::optional<QString>& value)
{
    if (value)
        map[key] = value->toStdString();
}

} // namespace

RemoteMessageHandler::RemoteMessageHandler(RemoteMessagePorts ports) : _ports(std::move(ports)) {}

EntryTarget RemoteMessageHandler::entryTargetFor(const Json& data)
{
    const std::optional<QString> type = nonEmptyString(data, "type");
    if (remoteIsChatType(type))
        return EntryTarget::chat;
    if (type == u"voip_call" || type == u"call")
        return EntryTarget::call;
    return remoteHasAlertId(data) ? EntryTarget::route : EntryTarget::unknown;
}

std::optional<QString> RemoteMessageHandler::nonEmptyString(const Json& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return qStringFromUtf8(it->get<std::string>());
}

QCoro::Task<void> RemoteMessageHandler::handleMessage(RemoteMessage message, bool isNotificationTap,
                                                      std::optional<EntryPoint> tapPoint)
{
    EntryAttemptPtr attempt;
    std::optional<QString> tapId;
    const Json& data = message.data;
    if (isNotificationTap) {
        const EntryTarget target = entryTargetFor(data);
        if (target != EntryTarget::call) {
            if (_ports.trace) {
                EntryBeginOptions begin;
                begin.target = target;
                begin.roomId = message.text("room_id");
                if (!begin.roomId)
                    begin.roomId = message.text("chat_room_id");
                begin.messageId = message.text("message_id");
                attempt = _ports.trace->begin(tapPoint.value_or(EntryPoint::fcmOpened), std::move(begin));
                attempt->field(QStringLiteral("push_type"),
                               message.text("type").value_or(QStringLiteral("none")).toStdString());
            }
            if (message.messageId)
                tapId = message.messageId;
            else if (const std::optional<QString> id = message.text("message_id"))
                tapId = id;
            else if (message.sentTime)
                tapId = QString::number(message.sentTime->millis());
            if (tapId && _ports.handledTapIds && _ports.handledTapIds->contains(*tapId)) {
                if (attempt)
                    attempt->finish(EntryOutcome::duplicate, EntryReason::staleReplay);
                co_return;
            }
        }
    }
    const std::optional<QString> userId = _ports.signedInUserId ? _ports.signedInUserId() : std::nullopt;
    if (!userId) {
        if (attempt)
            attempt->finish(EntryOutcome::dropped, EntryReason::notSignedIn);
        co_return;
    }
    if (tapId && _ports.handledTapIds)
        _ports.handledTapIds->insert(*tapId);
    auto handedOn = std::make_shared<bool>(false);
    try {
        co_await run(std::move(message), isNotificationTap, tapPoint, attempt, handedOn);
    } catch (...) {
        if (attempt)
            attempt->finish(EntryOutcome::failed, EntryReason::exception,
                            NotificationHandlerService::failureName(std::current_exception()));
        logCaughtFailure(logCategory("push.remote"), "handling a remote message");
    }
    // Taps that no step finished or handed on.
    if (attempt && !*handedOn && !attempt->isFinished())
        attempt->finish(EntryOutcome::dropped,
                        attempt->target() == EntryTarget::chat ? EntryReason::badPayload : EntryReason::unknownType);
}

QCoro::Task<void> RemoteMessageHandler::run(RemoteMessage message, bool tap, std::optional<EntryPoint> tapPoint,
                                            EntryAttemptPtr attempt, std::shared_ptr<bool> handedOn)
{
    const Json& data = message.data;
    const std::optional<QString> type = message.text("type");
    if (type == u"chat_sync")
        co_return;
    if (_ports.applyDismiss && co_await _ports.applyDismiss(data))
        co_return;
    if (type == u"reaction")
        co_return;
    // The alert presenter shows these from the realtime stream.
    if (!tap && remoteHasAlertId(data))
        co_return;
    if (tap && remoteHasAlertId(data) && !remoteIsChatType(type)) {
        NotificationOpenOptions options;
        options.roomId = nonEmptyString(data, "room_id");
        options.messageId = nonEmptyString(data, "message_id");
        options.chatData = data;
        options.point = tapPoint.value_or(EntryPoint::fcmOpened);
        if (!_ports.openTarget)
            co_return;
        const bool opened = co_await _ports.openTarget(NotificationTarget::fromData(data), std::move(options));
        if (attempt)
            attempt->finish(opened ? EntryOutcome::opened : EntryOutcome::failed);
        co_return;
    }
    if (type == u"voip_call" || type == u"call") {
        co_await ringPath(std::move(message));
        co_return;
    }
    if (type == u"call_cancelled" || type == u"call_answered" || type == u"call_ended"
        || type == u"call_handled_elsewhere") {
        const std::optional<QString> sessionId = message.text("session_id");
        Json fields = Json::object();
        fields["carrier"] = "fcm";
        fields["event"] = type->toStdString();
        CallTrace::instance().trace(QStringLiteral("multi_device"), QStringLiteral("state delta received"),
                                    sessionId.value_or(QString()), std::move(fields));
        if (!sessionId || !_ports.systemCalls)
            co_return;
        try {
            co_await _ports.systemCalls->applyCallStandDown(*sessionId, *type, QStringLiteral("fcm"));
        } catch (...) {
            logCaughtFailure(logCategory("push.remote"), "standing a call down");
        }
        co_return;
    }
    if (remoteIsChatType(type)) {
        co_await chatPath(std::move(message), tap, attempt, handedOn);
        co_return;
    }
    if (!message.title && !message.body)
        co_return;
    std::optional<AlertFrame> frame = AlertFrame::fromPush(data);
    if (!frame) {
        const QString kind = type && !type->isEmpty() ? *type : QStringLiteral("notification");
        AlertFrame built;
        built.alertId = message.messageId.value_or(QString::number(Clock::instance().now().millis()));
        built.kind = kind;
        built.groupKey = QStringLiteral("kind:") + kind;
        built.title = message.title.value_or(QStringLiteral("Notification"));
        built.body = message.body.value_or(QString());
        built.sound = QStringLiteral("message");
        frame = std::move(built);
    }
    if (_ports.showAlert)
        co_await _ports.showAlert(std::move(*frame), true);
}

QCoro::Task<void> RemoteMessageHandler::chatPath(RemoteMessage message, bool tap, EntryAttemptPtr attempt,
                                                 std::shared_ptr<bool> handedOn)
{
    const Json& data = message.data;
    const std::optional<QString> roomId = remoteStrictFirst(data, {"room_id"});
    const std::optional<QString> messageId = remoteStrictFirst(data, {"message_id", "id"});
    const std::optional<QString> senderId = remoteStrictFirst(data, {"sender_id", "user_id"});
    std::optional<QString> senderName = remoteStrictFirst(data, {"sender_name", "title"});
    if (!senderName && message.title && !message.title->isEmpty())
        senderName = message.title;
    std::optional<QString> content = remoteStrictFirst(data, {"content", "body"});
    if (!content && message.body && !message.body->isEmpty())
        content = message.body;
    const std::optional<QString> senderAvatar = remoteStrictFirst(data, {"sender_avatar"});
    const std::optional<QString> actorKind = readActorKind(data);
    const std::optional<QString> parentRoomId = remoteStrictFirst(data, {"parent_room_id"});
    const std::optional<QString> rootRoomId = remoteStrictFirst(data, {"root_room_id"});
    const std::optional<QString> workspaceHint = pushRoomTeamHint(data);

    Json route = Json::object();
    if (roomId) {
        route["room_id"] = roomId->toStdString();
        route["type"] = "chat_message";
        remoteSetIfPresent(route, "team_id", workspaceHint);
        remoteSetIfPresent(route, "parent_room_id", parentRoomId);
        remoteSetIfPresent(route, "root_room_id", rootRoomId);
        remoteSetIfPresent(route, "message_id", messageId);
    }
    if (tap && roomId && (!messageId || !senderId)) {
        if (parentRoomId)
            triggerChatSync(*roomId);
        *handedOn = true;
        co_await navigateToChatRoom(std::move(route), attempt);
        co_return;
    }
    if (!roomId || !messageId || !senderId)
        co_return;
    if (!tap || parentRoomId)
        triggerChatSync(*roomId);
    if (tap) {
        remoteSetIfPresent(route, "sender_id", senderId);
        remoteSetIfPresent(route, "sender_actor_kind", actorKind);
        route["sender_name"] = senderName.value_or(QStringLiteral("New Message")).toStdString();
        remoteSetIfPresent(route, "sender_avatar", senderAvatar);
        route["content"] = content.value_or(QStringLiteral("You have a new message")).toStdString();
        *handedOn = true;
        co_await navigateToChatRoom(std::move(route), attempt);
        co_return;
    }
    if (_ports.viewingRoomId && _ports.viewingRoomId() == roomId)
        co_return;
    const Json seq = data.is_object() && data.contains("server_seq_id") ? data["server_seq_id"] : Json();
    if (_ports.isPushAlreadyRead && _ports.isPushAlreadyRead(*roomId, seq))
        co_return;
    const std::optional<QString> userId = _ports.signedInUserId ? _ports.signedInUserId() : std::nullopt;
    if (userId && !userId->isEmpty() && _ports.claimAlert && !co_await _ports.claimAlert(*userId, *messageId))
        co_return;
    std::optional<AlertFrame> frame = AlertFrame::fromPush(data);
    if (!frame || !_ports.showAlert)
        co_return;
    const bool sound = frame->sound != u"none" && message.text("sound") != u"none";
    co_await _ports.showAlert(std::move(*frame), sound);
}

QCoro::Task<void> RemoteMessageHandler::navigateToChatRoom(Json data, EntryAttemptPtr attempt)
{
    if (!_ports.openChatTap)
        co_return;
    try {
        co_await _ports.openChatTap(std::move(data), std::move(attempt));
    } catch (...) {
        logCaughtFailure(logCategory("push.remote"), "opening a chat from a push");
    }
}

void RemoteMessageHandler::triggerChatSync(const QString& roomId)
{
    if (!_ports.syncRoom)
        return;
    try {
        _ports.syncRoom(roomId);
    } catch (...) {
        logCaughtFailure(logCategory("push.remote"), "syncing a room for a push");
    }
}

QCoro::Task<void> RemoteMessageHandler::ringPath(RemoteMessage message)
{
    const Json& data = message.data;
    const std::optional<QString> sessionId = message.text("session_id");
    const std::optional<QString> invitationId = message.text("invitation_id");
    std::optional<QString> callKey = sessionId;
    if (!callKey)
        callKey = message.text("uuid");
    if (!callKey)
        callKey = invitationId;
    const QString traceId = sessionId.value_or(QString());
    if (_ports.isCallInvitationProcessed
        && ((invitationId && _ports.isCallInvitationProcessed(*invitationId))
            || (sessionId && _ports.isCallInvitationProcessed(ringClaimKey(*sessionId))))) {
        remoteRingTrace(QStringLiteral("ring dropped: already seen"), traceId);
        co_return;
    }
    Json arrived = Json::object();
    arrived["app_state"] = (_ports.appState ? _ports.appState() : QStringLiteral("detached")).toStdString();
    remoteRingTrace(QStringLiteral("ring arrived"), traceId, std::move(arrived));
    if (_ports.markCallInvitationAsProcessed) {
        if (invitationId)
            _ports.markCallInvitationAsProcessed(*invitationId);
        if (sessionId)
            _ports.markCallInvitationAsProcessed(ringClaimKey(*sessionId));
    }
    if (!callKey)
        co_return;
    const QString checkId = sessionId.value_or(*callKey);
    if (!checkId.isEmpty() && !co_await ringGuards(checkId))
        co_return;
    if (_ports.markShown)
        _ports.markShown(*callKey);
    if (_ports.prepareMedia) {
        if (const std::optional<CallMediaCredentials> media = CallMediaCredentials::fromPushData(data))
            _ports.prepareMedia(*media);
    }
    if (!_ports.callKit)
        co_return;
    co_await _ports.callKit->initialize();
    std::optional<QString> label;
    if (message.text("is_personal_team") == u"true")
        label = QStringLiteral("DM");
    else
        label = nonEmptyString(data, "team_name");
    co_await _ports.callKit->showIncomingCall(
        message.text("caller_avatar_url").value_or(QString()), message.text("call_title").value_or(QString()),
        message.text("caller_name").value_or(QStringLiteral("Incoming Call")), data,
        message.text("call_type") == u"video", *callKey, label);
}

QCoro::Task<bool> RemoteMessageHandler::ringGuards(QString id)
{
    if (!_ports.lookupCall)
        co_return true;
    std::optional<Json> session;
    try {
        session = co_await withTimeout(_ports.lookupCall(id), kCallLookupTimeoutMs);
    } catch (const std::exception& error) {
        Json fields = Json::object();
        fields["detail"] = std::string(error.what());
        remoteRingTrace(QStringLiteral("ring guards skipped: session lookup failed"), id, std::move(fields));
        co_return true;
    } catch (...) {
        Json fields = Json::object();
        fields["detail"] = "unknown error";
        remoteRingTrace(QStringLiteral("ring guards skipped: session lookup failed"), id, std::move(fields));
        co_return true;
    }
    if (!session || !session->is_object()) {
        remoteRingTrace(QStringLiteral("ring guards skipped: session lookup found nothing"), id);
        co_return true;
    }
    const Json& row = *session;
    const std::optional<QString> status = nonEmptyString(row, "status");
    const Json endedAt = row.contains("ended_at") ? row["ended_at"] : Json();
    std::optional<qint64> ageSec;
    if (const std::optional<QString> created = nonEmptyString(row, "created_at")) {
        if (const std::optional<Instant> at = parseIsoLenient(*created, ZonelessAs::Utc))
            ageSec = Clock::instance().now().millisSince(*at) / 1000;
    }
    const std::string statusText = status.value_or(QString()).toStdString();
    if (CallLiveness::isConfirmedDead(endedAt, status)) {
        Json fields = Json::object();
        fields["session_status"] = statusText;
        remoteRingTrace(QStringLiteral("ring stood down: the call is already over"), id, std::move(fields));
        co_return false;
    }
    if (status == u"ongoing") {
        std::optional<QString> roomType;
        const std::optional<QString> roomId = nonEmptyString(row, "chat_room_id");
        if (roomId && _ports.resolveRoomType) {
            try {
                roomType = co_await _ports.resolveRoomType(*roomId);
            } catch (...) {
                roomType.reset();
            }
        }
        Json fields = Json::object();
        fields["session_status"] = statusText;
        if (roomType == u"direct") {
            fields["room_kind"] = "direct";
            remoteRingTrace(QStringLiteral("ring stood down: answered on another device"), id, std::move(fields));
            co_return false;
        }
        fields["room_kind"] = roomType ? "nondirect" : "unknown";
        remoteRingTrace(QStringLiteral("ring kept: the session moved but this invitee is still wanted"), id,
                        std::move(fields));
    }
    if (ageSec && *ageSec > kStaleRingSec) {
        Json fields = Json::object();
        fields["age_sec"] = *ageSec;
        remoteRingTrace(QStringLiteral("ring stood down: the push is stale"), id, std::move(fields));
        co_return false;
    }
    co_return true;
}

namespace {

QString remoteAppStateName()
{
    if (!qApp)
        return QStringLiteral("detached");
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

} // namespace

FCMService::MessageHandler remoteMessageHandlerFor(RemoteMessageDevice device, StateContainer& container)
{
    LocalNotificationService* banners = &device.banners;
    NotificationHandlerService* taps = &device.taps;
    RemoteMessagePorts ports;
    // Never emptied: a tap handled under one account is not handled again under the next.
    auto handledTapIds = std::make_shared<QSet<QString>>();
    ports.handledTapIds = handledTapIds.get();
    ports.trace = &device.trace;
    QPointer<StateContainer> held(&container);
    // The account a push is for is the window's session's; none before it begins or after it ends.
    ports.signedInUserId = [held]() -> std::optional<QString> {
        AccountSession* session = held ? sessionOf(*held) : nullptr;
        return session ? std::optional<QString>(session->userId()) : std::nullopt;
    };
    ports.applyDismiss = [banners](Json data) { return banners->applyDismiss(std::move(data)); };
    ports.openTarget = [](NotificationTarget target, NotificationOpenOptions options) {
        return NotificationTargetOpener::open(std::move(target), std::move(options));
    };
    ports.showAlert = [banners](AlertFrame frame, bool sound) { return banners->showAlert(std::move(frame), sound); };
    ports.openChatTap = [taps](Json data, EntryAttemptPtr attempt) {
        const EntryPoint point = attempt ? attempt->point() : EntryPoint::fcmOpened;
        return taps->handleChatNotificationTap(std::move(data), std::move(attempt), point);
    };
    ports.syncRoom = [held](QString roomId) {
        if (!held)
            return;
        ChatNotifier& chat = ChatNotifier::of(*held);
        chat.events().syncTrigger = QStringLiteral("push");
        spawn(chat.history().sync().syncChatMessages(std::move(roomId)), "syncing a room for a push");
    };
    ports.viewingRoomId = [held]() -> std::optional<QString> {
        AccountSession* session = held ? held->session() : nullptr;
        return session ? SupabaseListenerService::of(*session).currentViewingRoomId() : std::nullopt;
    };
    ports.isPushAlreadyRead = [](QString roomId, Json seq) {
        return ChatNotificationReadGuard::isPushAlreadyRead(Preferences::instance(), roomId, seq);
    };
    ports.claimAlert = [](QString userId, QString messageId) -> QCoro::Task<bool> {
        NotificationLedger ledger = NotificationLedger::forUser(userId);
        co_return co_await ledger.tryClaim(std::move(messageId));
    };
    ports.isCallInvitationProcessed = [held](QString key) {
        AccountSession* session = held ? held->session() : nullptr;
        return session && SupabaseListenerService::of(*session).isCallInvitationProcessed(key);
    };
    ports.markCallInvitationAsProcessed = [held](QString key) {
        if (AccountSession* session = held ? held->session() : nullptr)
            SupabaseListenerService::of(*session).markCallInvitationAsProcessed(key);
    };
    ports.lookupCall = [held](QString sessionId) -> QCoro::Task<std::optional<Json>> {
        // The window's account's token, read before the first wait.
        AccountSession* session = held ? sessionOf(*held) : nullptr;
        if (!session)
            co_return std::nullopt;
        const CallBackendClient client(session->credentials().currentToken);
        co_return co_await client.call(std::move(sessionId));
    };
    ports.resolveRoomType = [held](QString roomId) -> QCoro::Task<std::optional<QString>> {
        AccountSession* session = held ? sessionOf(*held) : nullptr;
        if (!session)
            co_return std::nullopt;
        SupabaseListenerPorts rooms;
        fillListenerRoomPorts(rooms, session->chat());
        if (!rooms.lookupRoom)
            co_return std::nullopt;
        const std::optional<Json> row = co_await rooms.lookupRoom(std::move(roomId));
        co_return row ? RemoteMessageHandler::nonEmptyString(*row, "type") : std::nullopt;
    };
    ports.markShown = [](QString callKey) {
        CallShownRegistry::markShown(Preferences::instance(), callKey, Clock::instance().now().millis());
    };
    ports.appState = [] { return remoteAppStateName(); };
    // No system call interface here: rings reach the user through the calls
    // feature's own window, which plugs in as the call-kit service.
    auto handler = std::make_shared<RemoteMessageHandler>(std::move(ports));
    return [handler, handledTapIds](RemoteMessage message, bool tap, std::optional<EntryPoint> point) {
        return handler->handleMessage(std::move(message), tap, point);
    };
}

} // namespace tolvik
