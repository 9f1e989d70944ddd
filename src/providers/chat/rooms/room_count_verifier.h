#pragma once

#include "providers/chat/holder/room_area_guard.h"
#include "services/gateway/gateway_types.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class MessageCacheNotifier;
class RoomsNotifier;
struct ChatRoom;

// What the count verification needs of the chat state holder that owns it.
struct RoomCountVerifierHost
{
    std::function<std::optional<QString>()> signedInUserId;
    // The signed-in user's display name, when known.
    std::function<std::optional<QString>()> displayName;
    // A read of the room not acknowledged yet, or made here lately.
    std::function<bool(const QString& roomId)> holdsLocalRead;
    // The room is open or some screen shows it.
    std::function<bool(const QString& roomId)> isViewing;
    // Raises the room's known read sequence (never lowers it).
    std::function<void(const QString& roomId, qint64 seq)> raiseReadSeq;
    // Banners of the verified rooms that now show nothing unread go. Empty: nothing.
    std::function<QCoro::Task<void>(QList<ChatRoom> rooms, QSet<QString> verified)> clearBannersForReadRooms;
    // The gateway's state snapshot when fresh; taking it empties the slot. Empty: none is ever taken.
    std::function<std::optional<GatewayStateSnapshot>()> takeStateSnapshot;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// The server's counts by room, as one verification applies them.
struct ServerRoomCounts
{
    QSet<QString> verified;       // rooms whose counts are authoritative
    QMap<QString, qint64> mention;
    QMap<QString, qint64> unread;
    QMap<QString, qint64> watermark; // read sequences
};

// Checks the listed rooms' unread and mention counts against the server's
// after a room-list load (the gateway's fresh snapshot, else three batch
// reads), raises the read cursors, and recounts mentions from the cached
// messages. A room read here lately or on screen is never pushed back to
// unread, and a mention count is never lowered by the server's counts.
class RoomCountVerifier
{
public:
    RoomCountVerifier(RoomCountVerifierHost host, ChatService& service, ChatDatabaseHelper& database,
                      RoomsNotifier& rooms, MessageCacheNotifier& cache);
    ~RoomCountVerifier();
    RoomCountVerifier(const RoomCountVerifier&) = delete;
    RoomCountVerifier& operator=(const RoomCountVerifier&) = delete;

    // One verification, started right after the current step; returns at once.
    void runImmediateCountVerification(const QString& userId);
    // One verification now. Never fails.
    [[nodiscard]] QCoro::Task<void> verifyCounts(QString userId);
    void applyServerCounts(const QString& userId, const ServerRoomCounts& counts);
    // Mentions recounted from the last `unreadCount` cached messages of each room.
    void rescanRoomMentionCountsFromCache(const QString& userId);

private:
    RoomCountVerifierHost _host;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    RoomsNotifier* _rooms;
    MessageCacheNotifier* _cache;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
