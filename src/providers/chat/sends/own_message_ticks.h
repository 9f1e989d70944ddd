#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class RoomHistoryStores;
class StateContainer;
struct ChatMessage;
struct ChatRoom;

// What the receipt and own-read rules need of the chat state holder that owns them.
struct ChatReceiptsHost
{
    std::function<std::optional<QString>()> signedInUserId;
    // The room open on this device, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // The open room's record.
    std::function<std::optional<ChatRoom>()> selectedChat;
    // Replaces the open room's record (a flag changed on it).
    std::function<void(const ChatRoom&)> setSelectedChat;
    // The open room's participants.
    std::function<QList<ChatParticipant>()> participants;
    // The open list and the room's cached list, forced. Empty: set both here.
    std::function<void(const QString& roomId, const QList<ChatMessage>&)> setMessagesAndUpdateCache;
    // Closes the open room.
    std::function<void()> clearSelectedChat;
    // Whether the app is on screen (unknown, resumed or inactive). Empty: on screen.
    std::function<bool()> appOnScreen;
    // The notifications' banners: clear a room's, and the rooms that show any.
    std::function<QCoro::Task<void>(QString roomId)> clearBannersForRoom;
    std::function<QCoro::Task<QSet<QString>>()> roomsWithDeliveredBanners;
    // The missed-call badge of a room.
    std::function<void(const QString& roomId)> clearMissedCallRoom;
};

// The ticks of the viewer's own messages: the one write path every receipt
// source shares (advanceOwnMessageTick), the direct-chat receipt lookups, the
// debounced peer read refresh and the group statuses from the receipt maps.
// Used on the window's event loop only.
class OwnMessageTicks
{
public:
    // Receipts of an id are not asked again within this window.
    static constexpr qint64 kReceiptAskWindowMicros = 15'000'000;
    static constexpr qint64 kReadStatusRefreshMs = 300;

    OwnMessageTicks(ChatReceiptsHost host, StateContainer& container, RoomHistoryStores& stores,
                    ChatDatabaseHelper& database, ChatService& service, Scheduler* scheduler = nullptr);
    ~OwnMessageTicks();
    OwnMessageTicks(const OwnMessageTicks&) = delete;
    OwnMessageTicks& operator=(const OwnMessageTicks&) = delete;

    // `status` is delivered or read; never lowers a tick.
    void advanceOwnMessageTick(const QString& roomId, const QString& messageId, const QString& senderId,
                               MessageStatus status);
    // A read of a listed room that is not a direct chat settles the group statuses instead.
    void applyReadStatusUpdate(const QString& roomId, const QString& messageId, const QString& senderId);
    void applyDeliveryStatusUpdate(const QString& roomId, const QString& messageId, const QString& senderId);

    [[nodiscard]] QCoro::Task<void> hydrateDmDeliveryReceipts(QString roomId, QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> hydrateDmReadReceipts(QString roomId, QStringList messageIds);
    // When a room is opened: the peer read refresh, then the receipts of recent unsettled own messages.
    [[nodiscard]] QCoro::Task<void> settleReceipts(QString roomId, std::optional<QString> ownUserId);
    // Debounced: one lookup 300 ms after the last call, for direct chats only.
    void refreshMessageReadStatus(const QString& roomId, const QString& ownUserId, const QList<ChatMessage>& messages,
                                  const QList<ChatParticipant>& participants);

    // The open room's own messages from the group receipt maps and the e-mail delivery states.
    void reconcileGroupMessageStatuses(const QString& roomId);

    // Sign-out: the pending refresh and the ask times go.
    void clear();
    void dispose();

private:
    enum class ReceiptLookup
    {
        delivery,
        read,
    };
    [[nodiscard]] QCoro::Task<void> hydrateReceipts(ReceiptLookup lookup, QString roomId, QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> advanceStoredTick(QString messageId, QString senderId, MessageStatus status);
    [[nodiscard]] QCoro::Task<void> runReadStatusRefresh(QString roomId, QString ownUserId, QStringList ownIds,
                                                         QString peerId);
    void routeReceiptToStore(const QString& roomId, const ChatMessage& message);
    void routeToStore(const QString& roomId, const QList<ChatMessage>& messages);
    void saveMessages(const QList<ChatMessage>& messages);
    std::optional<ChatRoom> listedRoom(const QString& roomId) const;
    qint64 nowMicros() const;

    ChatReceiptsHost _host;
    StateContainer* _container;
    RoomHistoryStores* _stores;
    ChatDatabaseHelper* _database;
    ChatService* _service;
    Scheduler* _scheduler;
    QSet<QString> _deliveryReceiptsFetched;
    QSet<QString> _readReceiptsFetched;
    QHash<QString, qint64> _receiptsFetchedAt; // monotonic micros; one map for both lookups
    TimerHandle _readStatusRefreshTimer;
    AliveToken _alive;
};

} // namespace tolvik
