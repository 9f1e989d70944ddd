#pragma once

#include "providers/chat/holder/room_area_guard.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatInboxRouter;
class ChatService;
class RoomsNotifier;
struct ChatMessage;
struct ChatRoom;

// How a room's last message sync went. Replaced, never changed in place.
struct RoomSyncHealth
{
    std::optional<Instant> lastSuccessAt;
    QString source;          // what caused the sync ("reconnect", "push", ...)
    qint64 durationMs = 0;   // from its start to its outcome
    int failures = 0;        // since the last success
    std::optional<QString> error;

    // For diagnostics: "_SyncHealth(last=12s ago, src=reconnect, 40ms, fails=0)".
    QString describe(Instant now) const;
    bool operator==(const RoomSyncHealth&) const = default;
};

// What the live room list needs of the chat state holder that owns it.
struct RoomListLiveHost
{
    // The room-list load; fails when the load failed.
    std::function<QCoro::Task<void>(bool verifyCounts)> loadChatRooms;
    // Fills the missing rosters of these rooms.
    std::function<QCoro::Task<void>(QList<ChatRoom> rooms)> refreshParticipantsForRooms;
    // After a reload: a thread to open automatically. Empty: nothing.
    std::function<void()> maybeAutoOpenSentThread;
    std::function<std::optional<QString>()> selectedChatId;
    // Synced rows of a room into its history; `fetchedIds` are the rows the sync read.
    std::function<QCoro::Task<void>(QString roomId, QList<ChatMessage> rows, QSet<QString> fetchedIds,
                                    std::optional<QString> trigger)>
        applySyncedMessages;
    // Subscribes to the inbox's room events; answers the unsubscriber. Empty: no room events.
    std::function<std::function<void()>(std::function<void(InboxEvent)>)> roomEvents;
    // Every opening of the gateway. Empty: the gateway's own.
    GatewayConnectHook onConnect;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// The router's room events ("chat.room") into `sink`; answers the unsubscriber.
std::function<void()> roomListLiveEventsOf(ChatInboxRouter& router, std::function<void(InboxEvent)> sink);

// Keeps the room list following the server while the app runs: a full load at
// once and after every opening of the gateway; a reload per room event, at
// most one running and one queued, started no sooner than 1 s after the last
// load began or ended. After a reconnect it catches up the recent rooms'
// messages in two batched reads and records per room how each sync went.
class RoomListLive
{
public:
    static constexpr qint64 kReloadSpacingMs = 1000;
    static constexpr int kPriorityRooms = 5;
    static constexpr const char* kCatchUpFailed = "chat catch-up failed";
    static constexpr const char* kReconnectSource = "reconnect";

    RoomListLive(RoomListLiveHost host, ChatService& service, ChatDatabaseHelper& database, RoomsNotifier& rooms);
    ~RoomListLive();
    RoomListLive(const RoomListLive&) = delete;
    RoomListLive& operator=(const RoomListLive&) = delete;

    // Follows the room events and the gateway's openings; once.
    void startRoomListLive();
    bool isLive() const { return _catchUp != nullptr; }
    // A room changed somewhere: reload now, or 1 s after the last load when that was less than 1 s ago.
    void scheduleRoomListReload();
    void reloadRoomListNow();
    // One load at a time: waits for a running one first. Fails when the load failed.
    [[nodiscard]] QCoro::Task<void> loadRoomList(bool verifyCounts = true);
    bool isLoading() const { return _roomListLoad.has_value(); }
    bool hasPendingReload() const { return _roomListReloadTimer.isActive(); }

    // After a reconnect: the first `count` listed rooms but the open one, caught up by batch.
    [[nodiscard]] QCoro::Task<void> syncRecentChats(int count);
    // Rooms with a cursor read since it, `priority` rooms (in this order) also
    // their newest page. Never fails; each room's outcome goes to its health.
    [[nodiscard]] QCoro::Task<void> syncRoomsByBatch(QMap<QString, qint64> cursors, QStringList priority);

    void recordSyncSuccess(const QString& roomId, const QString& source, Instant startedAt);
    void recordSyncFailure(const QString& roomId, const QString& source, Instant startedAt, const QString& error);
    std::optional<RoomSyncHealth> syncHealthOf(const QString& roomId) const;

    // The pending reload and the room events stop; a running load ends unheard.
    void dispose();

private:
    [[nodiscard]] QCoro::Task<void> runReload();
    [[nodiscard]] QCoro::Task<void> syncOneRoom(QString roomId, bool hasCursor,
                                                std::optional<QMap<QString, QList<ChatMessage>>> since,
                                                std::optional<QMap<QString, QList<ChatMessage>>> newest,
                                                Instant startedAt);
    bool ownerAlive() const;
    qint64 nowMicros() const;

    RoomListLiveHost _host;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    RoomsNotifier* _rooms;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
    std::optional<qint64> _lastRoomListReloadAt; // monotonic micros
    TimerHandle _roomListReloadTimer;
    std::optional<Completer<void>> _roomListLoad;
    bool _roomListReloadAgain = false;
    bool _disposed = false;
    QHash<QString, RoomSyncHealth> _syncHealth;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
