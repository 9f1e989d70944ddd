#include "providers/presence/chat_presence_service.h"

#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_analytics.h"
#include "services/session/account_session.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/inbox_events.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace tolvik {

ChatPresenceService::ChatPresenceService()
    : ChatPresenceService(Options{})
{
}

ChatPresenceService::ChatPresenceService(Options options)
    : StateNotifier(TypingMap{}), _options(std::move(options))
{
    if (!_options.send) {
        _options.send = [gateway = _options.gateway](const QString& roomId, bool isTyping,
                                                      const std::optional<QString>& audience) {
            if (GatewayClient* client = gateway ? gateway->client() : nullptr)
                client->typing(roomId, isTyping, audience);
        };
    }
    if (!_options.typingStarted)
        _options.typingStarted = [](const QString& roomId) { ChatAnalytics::instance().typingStarted(roomId); };
    if (!_options.fallbackUserId)
        _options.fallbackUserId = [] { return std::optional<QString>(); };
}

ChatPresenceService::~ChatPresenceService()
{
    _alive.invalidate();
    _reemit.cancel();
    for (auto& [room, timer] : _resendTimers)
        timer.cancel();
}

void ChatPresenceService::onDispose()
{
    _reemit.cancel();
    for (auto& [room, timer] : _resendTimers)
        timer.cancel();
    _resendTimers.clear();
    _roomListeners.clear();
}

std::optional<QString> ChatPresenceService::currentUserId() const
{
    if (_currentUserId)
        return _currentUserId;
    return _options.fallbackUserId();
}

void ChatPresenceService::setCurrentUserId(std::optional<QString> userId)
{
    if (userId && userId->isEmpty())
        userId.reset();
    if (userId == _currentUserId)
        return;
    const bool hadUser = _currentUserId.has_value();
    _currentUserId = std::move(userId);
    if (!hadUser && _ownTypingRooms.empty() && _typists.empty())
        return;
    // Nothing of the previous account may go out over the next one's gateway.
    stopOwnTyping();
    std::vector<QString> rooms;
    for (const auto& [room, listeners] : _roomListeners)
        rooms.push_back(room);
    _typists.clear();
    for (const QString& room : rooms)
        emitRoom(room);
    emitGlobal();
}

void ChatPresenceService::stopOwnTyping()
{
    for (auto& [room, timer] : _resendTimers)
        timer.cancel();
    _resendTimers.clear();
    _ownTypingRooms.clear();
}

void ChatPresenceService::setTyping(bool isTyping, const QString& roomId, std::optional<QString> audience)
{
    if (isDisposed() || !currentUserId())
        return;
    if (isTyping) {
        if (_ownTypingRooms.insert(roomId).second)
            _options.typingStarted(roomId);
    } else {
        _ownTypingRooms.erase(roomId);
    }
    ensureGatewayTyping();
    if (auto it = _resendTimers.find(roomId); it != _resendTimers.end()) {
        it->second.cancel();
        _resendTimers.erase(it);
    }
    sendFrame(roomId, isTyping, audience);
    if (!isTyping)
        return;
    const AliveGuard alive = _alive.guard();
    _resendTimers[roomId] = Scheduler::instance().periodic(kResendMs, [this, alive, roomId, audience] {
        if (!!alive)
            sendFrame(roomId, true, audience);
    });
}

void ChatPresenceService::sendFrame(const QString& roomId, bool isTyping, const std::optional<QString>& audience)
{
    _options.send(roomId, isTyping, audience);
}

void ChatPresenceService::ensureGatewayTyping()
{
    if (!_options.router)
        return;
    ChatInboxRouter& router = *_options.router;
    // The account's inbox may not be routed yet: its user's is the one typing events come on.
    router.startForCurrentUser();
    if (_subscribed)
        return;
    _subscribed = true;
    QObject::connect(&router, &ChatInboxRouter::typing, this,
                     [this](const InboxEvent& event) { onTypingEvent(event); });
}

void ChatPresenceService::onTypingEvent(const InboxEvent& event)
{
    if (isDisposed())
        return;
    const auto user = event.data.find("user_id");
    if (user == event.data.end() || !user->is_string())
        return;
    const QString userId = QString::fromStdString(user->get<std::string>());
    if (userId.isEmpty() || userId == currentUserId())
        return;
    auto& entries = _typists[event.roomId];
    const auto typing = event.data.find("is_typing");
    const bool isTyping = typing != event.data.end() && typing->is_boolean() && typing->get<bool>();
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == userId; });
    if (isTyping) {
        const Instant now = Clock::instance().now();
        if (it == entries.end())
            entries.emplace_back(userId, now);
        else
            it->second = now;
    } else if (it != entries.end()) {
        entries.erase(it);
    }
    emitRoom(event.roomId);
    emitGlobal();
}

TypingMap ChatPresenceService::freshTypers(TypistTable& typists, Instant now)
{
    TypingMap out;
    for (auto& [room, entries] : typists) {
        std::erase_if(entries, [now](const auto& entry) { return now.microsSince(entry.second) > kFreshMicros; });
        for (const auto& [user, heard] : entries)
            out[room].insert(user);
    }
    return out;
}

QStringList ChatPresenceService::roomList(const QString& roomId)
{
    QStringList out;
    auto it = _typists.find(roomId);
    if (it == _typists.end())
        return out;
    const Instant now = Clock::instance().now();
    std::erase_if(it->second, [now](const auto& entry) { return now.microsSince(entry.second) > kFreshMicros; });
    for (const auto& [user, heard] : it->second)
        out.append(user);
    return out;
}

void ChatPresenceService::emitRoom(const QString& roomId)
{
    auto it = _roomListeners.find(roomId);
    if (it == _roomListeners.end() || it->second.empty())
        return;
    const QStringList list = roomList(roomId);
    const auto listeners = it->second; // a listener may unsubscribe
    for (const auto& [id, listener] : listeners)
        listener(list);
}

void ChatPresenceService::emitGlobal()
{
    if (!isDisposed())
        setState(freshTypers(_typists, Clock::instance().now()));
}

void ChatPresenceService::ensureReemitTicker()
{
    if (_reemitStarted)
        return;
    _reemitStarted = true;
    const AliveGuard alive = _alive.guard();
    _reemit = Scheduler::instance().periodic(kReemitMs, [this, alive] {
        if (!alive || isDisposed())
            return;
        std::vector<QString> rooms;
        for (const auto& [room, listeners] : _roomListeners)
            rooms.push_back(room);
        for (const QString& room : rooms)
            emitRoom(room);
        emitGlobal();
    });
}

std::function<void()> ChatPresenceService::watchTypingUsers(const QString& roomId,
                                                            std::function<void(const QStringList&)> listener)
{
    ensureGatewayTyping();
    ensureReemitTicker();
    const quint64 id = ++_nextListener;
    listener(roomList(roomId));
    _roomListeners[roomId].emplace(id, std::move(listener));
    const AliveGuard alive = _alive.guard();
    return [this, alive, roomId, id] {
        if (!alive)
            return;
        auto it = _roomListeners.find(roomId);
        if (it == _roomListeners.end())
            return;
        it->second.erase(id);
        if (it->second.empty())
            _roomListeners.erase(it);
    };
}

void ChatPresenceService::watchGlobalTypingMap()
{
    ensureGatewayTyping();
    ensureReemitTicker();
    emitGlobal();
}

const Provider<ChatPresenceService> chatPresenceServiceProvider{
    "chatPresenceServiceProvider", [](StateContainer& container) {
        // Over the window's account session; rebuilt when the account changes.
        ChatPresenceService::Options options;
        if (AccountSession* session = sessionOf(container)) {
            options.gateway = &session->gateway();
            options.router = &session->inboxRouter();
            options.fallbackUserId = [userId = session->userId()]() -> std::optional<QString> { return userId; };
        }
        auto service = std::make_unique<ChatPresenceService>(std::move(options));
        AuthNotifier& auth = container.read(authProvider);
        const auto follow = [raw = service.get(), guard = QPointer<AuthNotifier>(&auth)] {
            if (!guard || guard->isDisposed() || raw->isDisposed())
                return;
            const AppAuthState& state = guard->state();
            raw->setCurrentUserId(state.user ? std::optional<QString>(state.user->id) : std::nullopt);
        };
        QObject::connect(&auth, &StateNotifierBase::changed, service.get(), follow);
        follow();
        return service;
    }};

TypingUsersNotifier::TypingUsersNotifier(ChatPresenceService& service, const QString& roomId)
    : StateNotifier(QStringList{})
{
    _release = service.watchTypingUsers(roomId, [this](const QStringList& ids) {
        if (!isDisposed())
            setState(ids);
    });
}

TypingUsersNotifier::~TypingUsersNotifier()
{
    if (_release)
        std::exchange(_release, {})();
}

void TypingUsersNotifier::onDispose()
{
    if (_release)
        std::exchange(_release, {})();
}

const FamilyProvider<TypingUsersNotifier, QString> typingUsersProvider{
    "typingUsersProvider", [](StateContainer& container, const QString& roomId) {
        return std::make_unique<TypingUsersNotifier>(container.read(chatPresenceServiceProvider), roomId);
    }};

const Provider<GlobalTypingMapHolder> globalTypingMapProvider{
    "globalTypingMapProvider", [](StateContainer& container) {
        ChatPresenceService& service = container.read(chatPresenceServiceProvider);
        service.watchGlobalTypingMap();
        auto holder = std::make_unique<GlobalTypingMapHolder>(service.state());
        QObject::connect(&service, &StateNotifierBase::changed, holder.get(), [raw = holder.get(), &service] {
            if (!raw->isDisposed() && !service.isDisposed())
                raw->setState(service.state());
        });
        return holder;
    }};

const FamilyProvider<TypingInRoomHolder, QString> typingInRoomProvider{
    "typingInRoomProvider", [](StateContainer& container, const QString& roomId) {
        GlobalTypingMapHolder& global = container.read(globalTypingMapProvider);
        const auto listOf = [roomId](const TypingMap& map) {
            QStringList out;
            if (const auto it = map.find(roomId); it != map.end()) {
                for (const QString& id : it->second)
                    out.append(id);
            }
            return out;
        };
        auto holder = std::make_unique<TypingInRoomHolder>(listOf(global.state()));
        QObject::connect(&global, &StateNotifierBase::changed, holder.get(), [raw = holder.get(), &global, listOf] {
            if (!raw->isDisposed() && !global.isDisposed())
                raw->setState(listOf(global.state()));
        });
        return holder;
    },
    // One per room a row or header shows: a room no longer shown lets go of it, so a typing change
    // does not walk every room ever shown.
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
