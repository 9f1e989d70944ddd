#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tolvik {

class ChatGateway;
class ChatInboxRouter;
struct InboxEvent;

// Room id -> the ids typing there.
using TypingMap = std::map<QString, std::set<QString>>;
// Room id -> (user id, last heard typing), first heard first.
using TypistTable = std::map<QString, std::vector<std::pair<QString, Instant>>>;

// Typing in rooms, for one window: sends this user's typing frames (again every
// 3 s while typing) and keeps who else is typing from the inbox's
// "chat.typing" events, dropping anyone not heard of for more than 9 s. Its
// state is the all-rooms map; per-room lists go to watchTypingUsers listeners.
class ChatPresenceService final : public StateNotifier<TypingMap>
{
public:
    static constexpr qint64 kResendMs = 3000;
    static constexpr qint64 kReemitMs = 3000;
    static constexpr qint64 kFreshMicros = 9'000'000;

    struct Options
    {
        // Sends one typing frame; none: `gateway`'s client while open (no gateway: nothing goes).
        std::function<void(const QString& roomId, bool isTyping, const std::optional<QString>& audience)> send;
        // "chat_typing_started"; none: ChatAnalytics.
        std::function<void(const QString& roomId)> typingStarted;
        // The account's gateway and inbox router (an account session's); none: nobody's typing
        // is heard.
        ChatGateway* gateway = nullptr;
        ChatInboxRouter* router = nullptr;
        // The account's user while no current user id was set; none: nobody.
        std::function<std::optional<QString>()> fallbackUserId;
    };

    ChatPresenceService();
    explicit ChatPresenceService(Options options);
    ~ChatPresenceService() override;

    // The signed-in user changed: a change (or none) drops this user's typing
    // and every typist, and every list empties.
    void setCurrentUserId(std::optional<QString> userId);
    void setTyping(bool isTyping, const QString& roomId, std::optional<QString> audience = std::nullopt);

    // The room's typists now and after every change and tick, until the
    // returned function is called.
    std::function<void()> watchTypingUsers(const QString& roomId, std::function<void(const QStringList&)> listener);
    // Starts the inbox subscription and the ticker that keeps the map fresh.
    void watchGlobalTypingMap();

    // Drops typists heard more than 9 s before `now` (exactly 9 s stays) and
    // gives the rooms that still have some.
    static TypingMap freshTypers(TypistTable& typists, Instant now);

protected:
    void onDispose() override;

private:
    std::optional<QString> currentUserId() const;
    void ensureGatewayTyping();
    void ensureReemitTicker();
    void onTypingEvent(const InboxEvent& event);
    void sendFrame(const QString& roomId, bool isTyping, const std::optional<QString>& audience);
    QStringList roomList(const QString& roomId);
    void emitRoom(const QString& roomId);
    void emitGlobal();
    void stopOwnTyping();

    Options _options;
    std::optional<QString> _currentUserId;
    std::map<QString, std::map<quint64, std::function<void(const QStringList&)>>> _roomListeners;
    std::map<QString, TimerHandle> _resendTimers;
    TimerHandle _reemit;
    bool _reemitStarted = false;
    TypistTable _typists;
    bool _subscribed = false;
    std::set<QString> _ownTypingRooms;
    quint64 _nextListener = 0;
    AliveToken _alive;
};

extern const Provider<ChatPresenceService> chatPresenceServiceProvider;

// One room's typists, first heard first.
class TypingUsersNotifier final : public StateNotifier<QStringList>
{
public:
    TypingUsersNotifier(ChatPresenceService& service, const QString& roomId);
    ~TypingUsersNotifier() override;

protected:
    void onDispose() override;

private:
    std::function<void()> _release;
};
extern const FamilyProvider<TypingUsersNotifier, QString> typingUsersProvider;

// The all-rooms map (starts the subscription and the ticker).
using GlobalTypingMapHolder = ValueNotifier<TypingMap>;
extern const Provider<GlobalTypingMapHolder> globalTypingMapProvider;

// The ids typing in one room, from the all-rooms map; empty when none.
using TypingInRoomHolder = ValueNotifier<QStringList>;
extern const FamilyProvider<TypingInRoomHolder, QString> typingInRoomProvider;

} // namespace tolvik
