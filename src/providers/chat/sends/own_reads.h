#pragma once

#include "providers/chat/sends/own_message_ticks.h"
#include "services/chat/sync/room_ack_coalescer.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatRoom;

// True when the room has not changed in what an own read looks at.
bool roomStillMatchesOwnReadSnapshot(const ChatRoom& snapshot, const ChatRoom& room);

// The viewer's own side of reading: the read of a room (backed by a queued
// "read:<room>" row), the open room's reads and delivery acknowledgements
// coalesced per 400 ms and held while the app is away, own reads made on other
// devices (150 ms), counts events, local reads and the marked-unread flag.
// Used on the window's event loop only.
class OwnReads
{
public:
    static constexpr qint64 kOwnReadWindowMs = 150;
    static constexpr qint64 kLocalReadHoldMicros = 45'000'000;

    OwnReads(ChatReceiptsHost host, StateContainer& container, OwnMessageTicks& ticks, ChatDatabaseHelper& database,
             ChatService& service, Scheduler* scheduler = nullptr);
    ~OwnReads();
    OwnReads(const OwnReads&) = delete;
    OwnReads& operator=(const OwnReads&) = delete;

    // True when the backend took the read; otherwise the queued row stays and
    // the room stays pending until the queue's drain releases it.
    [[nodiscard]] QCoro::Task<bool> sendRoomRead(QString roomId);
    void releasePendingReadRoom(const QString& roomId);
    // Rooms with a queued read are pending again after a restart.
    [[nodiscard]] QCoro::Task<void> restorePendingReads();
    // A read not yet confirmed, or made here less than 45 s ago.
    bool holdsLocalRead(const QString& roomId) const;
    // A read made here now (opening a room, a message arriving in a viewed room).
    void noteLocalRead(const QString& roomId);

    // For a message arriving in the open room or thread; held while the app is away.
    void scheduleOpenRoomRead(const QString& roomId, const QString& userId, const QString& messageId);
    // On resume: the held read, when its room is still open.
    void sendReadHeldWhileAway();
    // `data`: the arriving message's event data.
    void acknowledgeDelivery(const QString& roomId, const Json& data);

    void onInboxReceipt(const InboxEvent& event);
    [[nodiscard]] QCoro::Task<void> applyInboxCounts(InboxEvent event);
    void scheduleOwnRead(const ReceiptEvent& event);
    [[nodiscard]] QCoro::Task<void> applyOwnRead(ReceiptEvent event);

    // `forUser`: only while that account (any letter case) is signed in.
    [[nodiscard]] QCoro::Task<void> markRoomReadLocally(QString roomId, std::optional<QString> forUser = std::nullopt);
    [[nodiscard]] QCoro::Task<void> clearBannersForReadRooms(QList<ChatRoom> rooms, QSet<QString> roomIds);
    [[nodiscard]] QCoro::Task<bool> markAsUnread(QString roomId);
    void applyMarkedUnread(const QString& roomId, bool value);

    // Sign-out: the counts watermarks go.
    void clear();
    // Pending coalesced work is dropped.
    void dispose();

private:
    struct HeldRead
    {
        QString messageId;
        QString roomId;
        QString userId;
    };

    std::optional<QString> userId() const;
    bool appOnScreen() const;
    // The same account and no newer own read of the room since.
    bool ownReadCurrent(const std::optional<QString>& user, const QString& roomId, int generation) const;
    void clearBanners(const QString& roomId);
    [[nodiscard]] QCoro::Task<void> awaitClearBanners(QString roomId);
    void saveRoom(const ChatRoom& room);

    ChatReceiptsHost _host;
    StateContainer* _container;
    OwnMessageTicks* _ticks;
    ChatDatabaseHelper* _database;
    ChatService* _service;
    QSet<QString> _pendingReadRoomIds;
    QHash<QString, qint64> _localReadAt; // monotonic micros
    QHash<QString, int> _ownReadGeneration;
    QHash<QString, ReceiptEvent> _pendingOwnReads;
    RoomAckCoalescer _ownReadCoalescer;
    RoomAckCoalescer _deliveryAckCoalescer;
    RoomReadWatermarks _readWatermarks;
    std::optional<HeldRead> _heldOpenRoomRead;
    AliveToken _alive;
};

} // namespace tolvik
