#include "providers/notifications/notification_handler_service.h"

#include "core/chat/chat_scoping.h"
#include "core/chat/chat_wire_readers.h"
#include "core/startup/app_ready_gate.h"
#include "models/notifications/notification_target.h"
#include "platform/host_channels.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/notifications/banner_responses.h"
#include "providers/notifications/notification_target_opener.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/notifications/local_notification_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QTimer>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace tolvik {
namespace notification_handler_detail {

const QLoggingCategory& tapLog()
{
    return logCategory("notifications.taps");
}

[[nodiscard]] QCoro::Task<void> tapSleep(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

// One turn of the event loop, so pages pushed meanwhile are on the stack.
[[nodiscard]] QCoro::Task<void> tapYield()
{
    Completer<void> done;
    QTimer::singleShot(0, [done]() mutable { done.complete(); });
    co_await done.task();
}

// The failure's type, as the trace's "detail" names it: the class name without our namespace.
QString tapFailureName(const std::exception_ptr& error)
{
    // Not an exception class: no type name to give.
    const std::exception* e = failureAs<std::exception>(error);
    if (!e)
        return QStringLiteral("unknown");
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(*e).name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && readable ? readable : typeid(*e).name());
    std::free(readable);
    if (name.startsWith(QLatin1String("tolvik::")))
        name.remove(0, 8);
    return name;
}

bool tapBeginsWith(const QString& route, const char* prefix)
{
    return route.startsWith(QLatin1String(prefix));
}

} // namespace notification_handler_detail

NotificationHandlerService& NotificationHandlerService::instance()
{
    static NotificationHandlerService* service = new NotificationHandlerService();
    return *service;
}

NotificationHandlerService::NotificationHandlerService(NotificationHandlerOptions options)
    : _options(std::move(options))
{
    if (!_options.isLocalReady)
        _options.isLocalReady = [] { return AppReadyGate::instance().isLocalReady(); };
    if (!_options.localReady)
        _options.localReady = [] { return AppReadyGate::instance().localReady(); };
    if (!_options.localPayloadTap) {
        _options.localPayloadTap = [](QString payload, std::optional<QString>) -> QCoro::Task<void> {
            static_cast<void>(co_await BannerResponses::handlePayloadTap(std::move(payload)));
        };
    }
    if (!_options.openTray)
        _options.openTray = [] { LocalNotificationService::instance().openNotificationTray(); };
}

NotificationHandlerService::~NotificationHandlerService()
{
    _alive.invalidate();
}

EntryTrace& NotificationHandlerService::trace() const
{
    return _options.trace ? *_options.trace : EntryTrace::instance();
}

bool NotificationHandlerService::isLocalReady() const
{
    return _options.isLocalReady();
}

void NotificationHandlerService::openNotificationTray()
{
    _options.openTray();
}

QString NotificationHandlerService::failureName(const std::exception_ptr& error)
{
    return notification_handler_detail::tapFailureName(error);
}

std::optional<QString> NotificationHandlerService::safeString(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(value.dump());
}

std::optional<QString> NotificationHandlerService::safeString(const Json& map, const char* key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : safeString(*it);
}

std::optional<QString> NotificationHandlerService::nonEmpty(const Json& map, const char* key)
{
    std::optional<QString> text = safeString(map, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<void> NotificationHandlerService::initialize()
{
    HostChannels& channels = _options.channels ? *_options.channels : HostChannels::instance();
    try {
        co_await channels.invoke(QString::fromLatin1(kChannel), QStringLiteral("setupNotificationCategories"), Json());
    } catch (...) {
        logCaughtFailure(notification_handler_detail::tapLog(), "registering the banner categories");
    }
}

QCoro::Task<bool> NotificationHandlerService::handleNotificationTap(Json arguments)
{
    const EntryPoint point = EntryPoint::macosNativeTap;
    try {
        const auto data = arguments.is_object() ? arguments.find("notification_data") : arguments.end();
        if (!arguments.is_object() || data == arguments.end() || !data->is_object()) {
            trace().record(point, EntryOutcome::dropped, {}, EntryReason::badPayload);
            co_return false;
        }
        Json map = *data;
        const std::optional<QString> type = safeString(map, "type");
        if (!type && map.contains("payload")) {
            // A local banner's tap: its payload says what it opens.
            const std::optional<QString> payload = safeString(map, "payload");
            const std::optional<QString> action = safeString(arguments, "action");
            if (_options.localPayloadTap)
                co_await _options.localPayloadTap(payload.value_or(QString()), action);
            co_return true;
        }
        if (type == u"message" || type == u"chat" || type == u"chat_message")
            co_return co_await handleChatNotificationTap(std::move(map), nullptr, point);
        if (!map.contains("alert_id")) {
            EntryAttemptPtr attempt = trace().begin(point);
            attempt->field(QStringLiteral("push_type"), type.value_or(QStringLiteral("none")).toStdString());
            attempt->finish(EntryOutcome::dropped, EntryReason::unknownType);
            co_return false;
        }
        NotificationTargetOpener::OpenOptions open;
        open.roomId = safeString(map, "room_id");
        open.messageId = safeString(map, "message_id");
        open.chatData = map;
        open.point = point;
        const NotificationTarget target = NotificationTarget::fromData(map);
        co_return co_await NotificationTargetOpener::open(*this, target, std::move(open));
    } catch (...) {
        const QString name = notification_handler_detail::tapFailureName(std::current_exception());
        trace().record(point, EntryOutcome::failed, {}, EntryReason::exception, name);
    }
    co_return false;
}

QCoro::Task<bool> NotificationHandlerService::handleChatNotificationTap(Json data, EntryAttemptPtr attempt,
                                                                        EntryPoint point)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> roomId = safeString(data, "room_id");
    const std::optional<QString> messageId = safeString(data, "message_id");
    if (!attempt) {
        EntryBeginOptions begin;
        begin.target = EntryTarget::chat;
        begin.roomId = roomId;
        begin.messageId = messageId;
        attempt = trace().begin(point, std::move(begin));
    }
    attempt->setTarget(EntryTarget::chat);
    attempt->fillRoomId(roomId);
    attempt->fillMessageId(messageId);
    try {
        if (!roomId || roomId->isEmpty()) {
            attempt->finish(EntryOutcome::dropped, EntryReason::badPayload);
            co_return false;
        }
        // One banner tapped twice (from any way in) opens once within the window.
        const QString key = *roomId + QLatin1Char(':') + messageId.value_or(QString());
        const qint64 now = Clock::instance().now().micros();
        for (auto it = _recentChatTaps.begin(); it != _recentChatTaps.end();) {
            if (now - it.value() > kDuplicateWindowMicros)
                it = _recentChatTaps.erase(it);
            else
                ++it;
        }
        if (_recentChatTaps.contains(key)) {
            attempt->finish(EntryOutcome::duplicate);
            co_return true;
        }
        _recentChatTaps.insert(key, now);

        ChatNavigation navigation;
        navigation.roomId = *roomId;
        navigation.teamHint = pushRoomTeamHint(data);
        navigation.parentRoomId = nonEmpty(data, "parent_room_id");
        navigation.rootRoomId = nonEmpty(data, "root_room_id");
        navigation.message.messageId = messageId;
        navigation.message.senderId = safeString(data, "sender_id");
        navigation.message.senderActorKind = readActorKind(data);
        navigation.message.senderName = safeString(data, "sender_name");
        navigation.message.senderAvatar = safeString(data, "sender_avatar");
        navigation.message.content = safeString(data, "content");

        const std::optional<NavigatorContext> context = co_await awaitNavigatorContext();
        if (!alive)
            co_return false;
        attempt->stage(QStringLiteral("wait_navigator"));
        if (!context) {
            attempt->finish(EntryOutcome::timeout, EntryReason::noNavigator);
            co_return false;
        }
        co_return co_await navigateToChat(*context, std::move(navigation), attempt);
    } catch (...) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception,
                        notification_handler_detail::tapFailureName(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<std::optional<NavigatorContext>> NotificationHandlerService::awaitNavigatorContext()
{
    const AliveGuard alive = _alive.guard();
    const qint64 deadline = Clock::instance().monotonicMicros() + kNavigatorWaitMs * 1000;
    while (true) {
        if (!alive)
            co_return std::nullopt;
        std::optional<NavigatorContext> context = _window ? _window->navigatorContext() : std::nullopt;
        if (context)
            co_return context;
        if (Clock::instance().monotonicMicros() >= deadline)
            co_return std::nullopt;
        co_await notification_handler_detail::tapSleep(kNavigatorPollMs);
    }
}

std::optional<NotificationHandlerService::ThreadLookup>
NotificationHandlerService::threadFor(const ChatNavigation& navigation)
{
    if (const std::optional<ChatRoom> listed = _window->listedRoom(navigation.roomId);
        listed && listed->parentRoomId && !listed->parentRoomId->isEmpty())
        return ThreadLookup{*listed, false};
    if (!navigation.parentRoomId)
        return std::nullopt;
    // Shown at once from the notification; the server's record replaces it.
    ChatRoom room;
    room.id = navigation.roomId;
    room.type = ChatRoomType::group;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    if (navigation.teamHint && !navigation.teamHint->isEmpty())
        room.teamId = navigation.teamHint;
    room.allowAiAssistant = true;
    room.notificationSettings = {{QStringLiteral("all_messages"), true},
                                 {QStringLiteral("mentions_only"), false},
                                 {QStringLiteral("muted"), false}};
    room.createdBy = QString();
    room.createdAt = Clock::instance().now();
    room.updatedAt = room.createdAt;
    room.parentRoomId = navigation.parentRoomId;
    room.rootRoomId = navigation.rootRoomId;
    room.threadDepth = 0;
    room.isFollowing = false;
    room.inheritsMembership = false;
    return ThreadLookup{room, true};
}

QCoro::Task<void> NotificationHandlerService::applyServerThread(QString roomId, std::function<bool()> sameAccount)
{
    const AliveGuard alive = _alive.guard();
    std::optional<ChatRoom> room;
    try {
        NotificationWindow* window = _window;
        room = co_await withTimeout(window->fetchRoom(roomId), kThreadReadMs);
    } catch (...) {
        room.reset();
    }
    if (!alive || !room || !room->parentRoomId || !_window || !sameAccount())
        co_return;
    _window->replaceRoom(*room);
}

QCoro::Task<bool> NotificationHandlerService::navigateToChat(NavigatorContext context, ChatNavigation navigation,
                                                             EntryAttemptPtr attempt)
{
    const AliveGuard alive = _alive.guard();
    try {
        const int sequence = ++_navigationSeq;
        if (!isLocalReady()) {
            try {
                co_await withTimeout(_options.localReady(), kReadyWaitMs);
            } catch (...) {
                // Not ready in time: navigate anyway.
                logCaughtFailure(logCategory("notifications"), "waiting for the window before opening a notification", QtDebugMsg);
            }
            if (!alive)
                co_return false;
        }
        attempt->stage(QStringLiteral("wait_ready"));
        attempt->field(QStringLiteral("app_ready"), isLocalReady());

        if (!stillCurrent(context, sequence, *attempt))
            co_return false;

        NotificationWindow* window = _window;
        attempt->field(QStringLiteral("room_cached"), window->listedRoom(navigation.roomId).has_value());
        const QString workspaceBefore = window->activeWorkspace();

        const std::optional<ThreadLookup> thread = threadFor(navigation);
        if (thread && thread->placeholder) {
            window->addRoom(thread->room);
            spawn(applyServerThread(navigation.roomId, window->accountCheck()), "reading a tapped thread");
        }
        attempt->field(QStringLiteral("thread"), thread.has_value());

        window->setActiveFeature(QStringLiteral("chats"));
        window->prepareChatFromPush(navigation.roomId, navigation.teamHint, navigation.message);
        attempt->field(QStringLiteral("workspace_switched"), window->activeWorkspace() != workspaceBefore);

        try {
            co_await withTimeout(window->hydrateChatFromDB(navigation.roomId), kHydrateWaitMs);
        } catch (...) {
            // The cached history is a head start only.
            logCaughtFailure(logCategory("notifications"), "loading the room's cached history for a notification", QtDebugMsg);
        }
        if (!alive)
            co_return false;
        attempt->stage(QStringLiteral("hydrate"));
        if (_window)
            attempt->field(QStringLiteral("messages_at_open"), _window->activeMessageCount());

        if (!stillCurrent(context, sequence, *attempt))
            co_return false;
        window = _window;
        co_await window->selectChatFromPush(navigation.roomId, navigation.teamHint);
        if (!alive)
            co_return false;
        if (!_window) {
            attempt->finish(EntryOutcome::failed, EntryReason::noNavigator);
            co_return false;
        }
        window = _window;
        window->go(QStringLiteral("/chats"));

        if (window->windowWidth() < kNarrowWidth) {
            co_await notification_handler_detail::tapYield();
            if (!alive)
                co_return false;
            const std::optional<NavigatorContext> again = _window ? _window->navigatorContext() : std::nullopt;
            if (!again || !again->mounted()) {
                attempt->finish(EntryOutcome::failed, EntryReason::noNavigator);
                co_return false;
            }
            window = _window;
            attempt->field(QStringLiteral("already_open"), window->isChatDetailShowing(navigation.roomId));
            window->openChatDetail(*again, navigation.roomId);
        }
        if (thread) {
            const QString root = thread->room.rootRoomId && !thread->room.rootRoomId->isEmpty()
                ? *thread->room.rootRoomId
                : thread->room.parentRoomId.value_or(QString());
            window->setExpandedThreadRoot(root);
        }
        attempt->stage(QStringLiteral("navigate"));
        attempt->navigated();
        spawn(verifyChatOpen(attempt, navigation.roomId, sequence), "checking a tapped chat opened");
        co_return true;
    } catch (...) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception,
                        notification_handler_detail::tapFailureName(std::current_exception()));
    }
    co_return false;
}

bool NotificationHandlerService::stillCurrent(const NavigatorContext& context, int sequence, EntryAttempt& attempt)
{
    if (!context.mounted() || !_window) {
        attempt.finish(EntryOutcome::failed, EntryReason::noNavigator);
        return false;
    }
    if (_navigationSeq > sequence) {
        attempt.finish(EntryOutcome::dropped, EntryReason::superseded);
        return false;
    }
    return true;
}

QCoro::Task<void> NotificationHandlerService::verifyChatOpen(EntryAttemptPtr attempt, QString roomId, int sequence)
{
    const AliveGuard alive = _alive.guard();
    std::function<void()> unsubscribe;
    try {
        auto seen = std::make_shared<bool>(_window && _window->selectedChatId() == roomId);
        if (_window) {
            unsubscribe = _window->watchSelectedChat([seen, roomId](const std::optional<QString>& id) {
                if (id == roomId)
                    *seen = true;
            });
        }
        co_await notification_handler_detail::tapSleep(kOpenCheckMs);
        if (!alive)
            co_return;
        if (!_window) {
            if (unsubscribe)
                unsubscribe();
            attempt->finish(EntryOutcome::failed, EntryReason::noNavigator);
            co_return;
        }
        const int count = _window->activeMessageCount();
        attempt->field(QStringLiteral("messages_after_open"), count);
        const ChatOpenVerdict verdict = chatOpenVerdict(roomId, _window->loadState(), count, *seen,
                                                        _window->selectedChatId(), _navigationSeq != sequence);
        if (!verdict.verified)
            attempt->field(QStringLiteral("verified"), false);
        attempt->finish(verdict.outcome, verdict.reason, verdict.detail);
    } catch (...) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception,
                        notification_handler_detail::tapFailureName(std::current_exception()));
    }
    if (unsubscribe && alive)
        unsubscribe();
}

ChatOpenVerdict NotificationHandlerService::chatOpenVerdict(const QString& roomId, ChatLoadState loadState,
                                                            int messageCount, bool seen,
                                                            const std::optional<QString>& selectedRoomId,
                                                            bool superseded)
{
    if (superseded)
        return {EntryOutcome::opened, std::nullopt, QStringLiteral("newer_open"), false};
    if (seen && selectedRoomId == roomId) {
        if (messageCount > 0 || (loadState != ChatLoadState::loading && loadState != ChatLoadState::unknown))
            return {EntryOutcome::opened, std::nullopt, std::nullopt, true};
        return {EntryOutcome::timeout, EntryReason::stuckLoading, std::nullopt, true};
    }
    if (seen)
        return {EntryOutcome::opened, std::nullopt, QStringLiteral("moved_on"), false};
    if (!selectedRoomId)
        return {EntryOutcome::failed, EntryReason::wrongTarget, QStringLiteral("nothing_selected"), true};
    return {EntryOutcome::failed, EntryReason::wrongTarget, QStringLiteral("other_chat"), true};
}

QCoro::Task<bool> NotificationHandlerService::openChatRoom(QString roomId, EntryPoint point)
{
    const AliveGuard alive = _alive.guard();
    EntryBeginOptions begin;
    begin.target = EntryTarget::chat;
    begin.roomId = roomId;
    EntryAttemptPtr attempt = trace().begin(point, std::move(begin));
    try {
        const std::optional<NavigatorContext> context = co_await awaitNavigatorContext();
        if (!alive)
            co_return false;
        attempt->stage(QStringLiteral("wait_navigator"));
        if (!context) {
            attempt->finish(EntryOutcome::timeout, EntryReason::noNavigator);
            co_return false;
        }
        ChatNavigation navigation;
        navigation.roomId = roomId;
        co_return co_await navigateToChat(*context, std::move(navigation), attempt);
    } catch (...) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception,
                        notification_handler_detail::tapFailureName(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> NotificationHandlerService::openAlert(AlertFrame alert)
{
    if (alert.roomId && alert.groupKey.startsWith(QLatin1String("room:"))) {
        Json data = Json::object();
        data["type"] = "chat_message";
        data["room_id"] = alert.roomId->toStdString();
        data["message_id"] = alert.messageId ? Json(alert.messageId->toStdString()) : Json();
        data["parent_room_id"] = alert.parentRoomId ? Json(alert.parentRoomId->toStdString()) : Json();
        data["root_room_id"] = alert.rootRoomId ? Json(alert.rootRoomId->toStdString()) : Json();
        co_return co_await handleChatNotificationTap(std::move(data), nullptr, EntryPoint::inApp);
    }
    NotificationTargetOpener::OpenOptions open;
    open.roomId = alert.roomId;
    open.messageId = alert.messageId;
    open.point = EntryPoint::inApp;
    co_return co_await NotificationTargetOpener::open(*this, alert.target, std::move(open));
}

QCoro::Task<bool> NotificationHandlerService::trackEntry(EntryPoint point, EntryTarget target,
                                                         std::function<QCoro::Task<bool>()> open)
{
    EntryBeginOptions begin;
    begin.target = target;
    EntryAttemptPtr attempt = trace().begin(point, std::move(begin));
    try {
        const bool opened = co_await open();
        attempt->finish(opened ? EntryOutcome::opened : EntryOutcome::failed);
        co_return opened;
    } catch (...) {
        attempt->finish(EntryOutcome::failed, EntryReason::exception,
                        notification_handler_detail::tapFailureName(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> NotificationHandlerService::openTargetRoute(QString route, bool followsWorkspace, EntryPoint,
                                                              std::optional<SettingsAnchorTarget> anchor,
                                                              std::optional<QString> workspaceId)
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::optional<NavigatorContext> context = co_await awaitNavigatorContext();
        if (!alive || !context || !context->mounted() || !_window)
            co_return false;
        NotificationWindow& window = *_window;
        if (followsWorkspace && window.followWorkspaceOf(workspaceId))
            window.refreshWorkspaceScoped();
        if (anchor) {
            window.setActiveFeature(QStringLiteral("settings"), anchor->section);
            window.setSettingsAnchor(anchor->anchor, anchor->section);
        }
        using notification_handler_detail::tapBeginsWith;
        if (route == u"/" || route == u"/dashboard") {
            window.setActiveFeature(QStringLiteral("dashboard"));
            window.go(QStringLiteral("/"));
        } else if (tapBeginsWith(route, "/chats")) {
            window.setActiveFeature(QStringLiteral("chats"));
            window.go(QStringLiteral("/chats"));
        } else if (tapBeginsWith(route, "/teams")) {
            window.setActiveFeature(QStringLiteral("community"));
            window.go(route);
        } else if (tapBeginsWith(route, "/tasks")) {
            window.setActiveFeature(QStringLiteral("tasks"));
            window.go(route);
        } else if (tapBeginsWith(route, "/documents")) {
            window.setActiveFeature(QStringLiteral("documents"));
            window.go(route);
        } else if (tapBeginsWith(route, "/goals")) {
            window.setActiveFeature(QStringLiteral("goals"));
            window.go(route);
        } else {
            window.go(route);
        }
        co_return true;
    } catch (...) {
        logCaughtFailure(notification_handler_detail::tapLog(), "opening a notification's route");
    }
    co_return false;
}

QCoro::Task<bool> NotificationHandlerService::handleMeetingReminderTap(QString meetingId)
{
    const AliveGuard alive = _alive.guard();
    if (meetingId.isEmpty())
        co_return false;
    const std::optional<NavigatorContext> context = co_await awaitNavigatorContext();
    if (!alive || !context || !context->mounted() || !_window)
        co_return false;
    co_await _window->openMeetingDetails(*context, meetingId, true);
    co_return true;
}

QCoro::Task<bool> NotificationHandlerService::handleTeamInviteTap(QString invitationId, std::optional<QString> teamId)
{
    const AliveGuard alive = _alive.guard();
    if (invitationId.isEmpty())
        co_return false;
    std::optional<NavigatorContext> context = _window ? _window->navigatorContext() : std::nullopt;
    if (!context) {
        co_await notification_handler_detail::tapSleep(300);
        if (!alive)
            co_return false;
        context = _window ? _window->navigatorContext() : std::nullopt;
    }
    if (!context || !_window)
        co_return false;
    co_await _window->showTeamInvite(*context, invitationId, teamId);
    co_return true;
}

QCoro::Task<bool> NotificationHandlerService::handleApprovalNotificationTap()
{
    const AliveGuard alive = _alive.guard();
    std::optional<NavigatorContext> context = _window ? _window->navigatorContext() : std::nullopt;
    if (!context) {
        co_await notification_handler_detail::tapSleep(kNavigatorPollMs);
        if (!alive)
            co_return false;
        context = _window ? _window->navigatorContext() : std::nullopt;
    }
    if (!context || !_window)
        co_return false;
    _window->setActiveFeature(QStringLiteral("dashboard"));
    _window->go(QStringLiteral("/home"));
    co_return true;
}

QCoro::Task<bool> NotificationHandlerService::handleMarkAsReadFromLocalNotifications(Json data, SendPermit permit)
{
    const AliveGuard alive = _alive.guard();
    try {
        const auto room = data.is_object() ? data.find("room_id") : data.end();
        if (room == data.end() || room->is_null() || !_window)
            co_return false;
        if (!room->is_string())
            co_return false;
        const QString roomId = QString::fromStdString(room->get<std::string>());
        NotificationWindow* window = _window;
        const bool read = co_await window->markRoomAsRead(roomId, permit);
        if (!alive || !read)
            co_return false;
        const bool refused = permit.isRefused && permit.isRefused();
        if (!refused && _window)
            co_await _window->markRoomReadLocally(roomId, permit.ownerUserId);
        co_return true;
    } catch (const SendWithheldException&) {
        throw;
    } catch (...) {
        logCaughtFailure(notification_handler_detail::tapLog(), "marking a room read from a banner");
    }
    co_return false;
}

} // namespace tolvik
