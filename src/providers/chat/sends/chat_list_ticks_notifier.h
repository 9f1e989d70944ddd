#pragma once

#include "models/chat/messages/chat_list_tick.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/inbox_events.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class AccountSession;
class ChatDatabaseHelper;
class ChatService;
class Preferences;
class StateContainer;
struct ChatRoom;

// Room id to the tick its row shows; a room without an entry shows none.
using ChatListTicks = QMap<QString, ChatListTick>;

// Rooms to the message ids receipts named; none: a receipt named no message in particular.
using NamedByReceipts = QHash<QString, std::optional<QSet<QString>>>;

// Works out the ticks of the room list's rows from the chat cache's latest
// message of each room and the backend's receipts, keeps them per user in the
// preferences ("chat_list_ticks_<uid>", shown before the first recomputation),
// and follows realtime receipts and reconnects. Only rooms whose row is on
// screen (showRoom) are read and asked about; a room's tick is worked out again
// when its row comes into view after a change it missed. Delivered and read
// ticks also advance the message itself when the window's chat state holder exists.
class ChatListTicksNotifier final : public KeyedStateNotifier<ChatListTicks>
{
public:
    static constexpr qint64 kSettleMs = 400;

    // Collaborators, all required but shareWithRoom.
    struct Options
    {
        ChatService* chatService = nullptr;
        ChatDatabaseHelper* chatDb = nullptr;
        Preferences* prefs = nullptr;
        // Subscribes to the inbox's receipts; answers the unsubscriber.
        std::function<std::function<void()>(std::function<void(const InboxEvent&)>)> receipts;
        // Registers a reconnect hook; answers its remover.
        std::function<std::function<void()>(std::function<void()>)> onReconnect;
        // A delivered or read tick handed to the room's message. Empty: the chat
        // state holder's advanceOwnMessageTick, only when the holder exists.
        std::function<void(const QString& roomId, const QString& messageId, const QString& userId, ChatListTick tick)>
            shareWithRoom;
    };

    // "chat_list_ticks_" followed by the user id.
    static QString prefKey(const QString& userId);
    // The stored form: room id to {"t": position, "m": message id}; wrong entries are skipped.
    static QString encode(const ChatListTicks& ticks, const QHash<QString, QString>& messageIds);
    static QHash<QString, std::pair<ChatListTick, QString>> decode(const QString& stored);

    // The account's inbox, gateway, chat service and cache.
    static Options optionsOf(AccountSession& session);

    ChatListTicksNotifier(StateContainer& container, Options options);
    // Signed out: no ticks, nothing followed or read.
    explicit ChatListTicksNotifier(StateContainer& container);
    ~ChatListTicksNotifier() override;

    // One recomputation of the given rooms; `partial`: only rooms whose receipts name their latest message.
    [[nodiscard]] QCoro::Task<void> hydrate(QList<ChatRoom> rooms, std::optional<NamedByReceipts> named = {},
                                            bool partial = false);
    void onReceipt(const InboxEvent& event);
    void reloadAfterReconnect();

    // A row of the room is on screen (counted: a room shown twice stays until hidden twice).
    void showRoom(const QString& roomId);
    void hideRoom(const QString& roomId);
    bool isShown(const QString& roomId) const { return _shown.contains(roomId); }
    // The listed rooms looked at to publish the ticks, all told (tests: only rooms with a tick).
    quint64 roomsReadToPublish() const { return _roomsReadToPublish; }

protected:
    void onDispose() override;

private:
    std::optional<QString> userId() const;
    // The listed rooms as the list holds them: iterated, never copied out.
    ChatRoomList currentRooms() const;
    void loadCache();
    void publish(const ChatRoomList& rooms);
    void setTicks(ChatListTicks next);
    void scheduleHydrate(const ChatRoomList& rooms);
    QList<ChatRoom> shownOf(const ChatRoomList& rooms) const;
    void dropUnlisted(const ChatRoomList& rooms);
    void persist();
    void share(const QString& roomId, const QString& messageId, const QString& userId, ChatListTick tick);
    void onUserChanged(const std::optional<QString>& userId);

    StateContainer* _container;
    Options _options;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    Preferences* _prefs;
    QHash<QString, ChatListTick> _ticks;
    QHash<QString, QString> _tickMessageIds;
    QHash<QString, std::optional<QString>> _tickLastMessageIds;
    NamedByReceipts _namedByReceipts;
    // Rooms on screen, with how many rows show each.
    QHash<QString, int> _shown;
    // Rooms whose tick was worked out since the last reconnect, and no receipt came while hidden.
    QSet<QString> _settled;
    TimerHandle _hydrateTimer;
    TimerHandle _receiptTimer;
    std::function<void()> _receiptSub;
    std::function<void()> _removeReconnectHook;
    std::optional<QString> _userId;
    quint64 _roomsReadToPublish = 0;
};

// The window's list ticks; lives as long as its container.
extern const Provider<ChatListTicksNotifier> chatListTicksProvider;
// Room id to the room's tick, or none.
extern const FamilyProvider<ComputedNotifier<std::optional<ChatListTick>>, QString> chatListTickForRoomProvider;

} // namespace tolvik
