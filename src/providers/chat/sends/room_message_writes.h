#pragma once

#include "core/chat/seat_floors.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/holder/room_area_guard.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class MessageCacheNotifier;
class MessagesNotifier;
class RoomHistoryStores;
class RoomRemovals;
struct ChatMessage;

// A plain merge by id: the incoming copy wins, but read and delivered marks
// never go back and missing read or delivery times fall back to the held
// copy's; new ids are added. Sorted by compareBySeq.
QList<ChatMessage> mergeMessagesById(const QList<ChatMessage>& held, const QList<ChatMessage>& incoming);

// What the room writes need of the chat state holder that owns them.
struct RoomWritesHost
{
    // The room whose record is shown as open.
    std::function<std::optional<QString>()> openRoomId;
    std::function<std::optional<QString>()> signedInUserId;
    // A message that arrived outside the holder's own paths into the room's preview.
    std::function<void(const QString& roomId, const ChatMessage& message)> updateRoomFromIncomingMessage;
    // Where the other views hear of messages taken out of a room: the account's; none: nowhere.
    std::function<RoomRemovals*()> removals;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// Writes of a room's messages into every place that holds them (the room's
// ordered store, its cached list, the open list), so every view shows the
// same rows; and the histories held to the signed-in user's seat. Nothing here
// writes messages to the chat cache unless said so.
class RoomMessageWrites final : public QObject
{
public:
    RoomMessageWrites(RoomWritesHost host, RoomHistoryStores& stores, MessagesNotifier& messages,
                      MessageCacheNotifier& cache, ChatDatabaseHelper& database, QObject* parent = nullptr);
    ~RoomMessageWrites() override;

    // The message replaces its row (or is added) in the store, the cached list
    // and, for the open room, the open list (published even when it looks unchanged).
    void replaceRealtimeMessage(const QString& roomId, const ChatMessage& message);
    // False when the list is empty or the room is held nowhere (no views are made for it).
    bool addMessagesToRoom(const QString& roomId, const QList<ChatMessage>& messages);
    // `placedOnly`: only rows shown here by a placement leave. Always announced
    // on RoomRemovals (when the ids are not empty).
    void removeMessagesFromRoom(const QString& roomId, const QStringList& messageIds, bool placedOnly = false);
    // Messages hidden for me: out of the views and out of the chat cache.
    void dropHiddenForMe(const QString& roomId, const QStringList& messageIds);
    void appendMessageToCacheOnly(const QString& roomId, const ChatMessage& message);
    // The held row takes the arriving copy's server metadata when it differs
    // (and is saved); otherwise nothing happens.
    void adoptServerMetadata(const QString& roomId, const ChatMessage& held, const ChatMessage& arriving);
    // A message row the backend returned after re-running its analysis or transcription; a row
    // that reads as no message changes nothing.
    void applyServerMessageUpdate(const QString& roomId, const Json& row);
    // A message posted outside the chat state's own send path.
    void injectMessage(const QString& roomId, const ChatMessage& message);

    // A state listener: when the rosters or the open room's participants are
    // other lists than last time, rooms whose floors for the user rose are
    // trimmed (cached list, open list, chat cache) right after the current task.
    void holdHistoryToSeats(const QMap<QString, QList<ChatParticipant>>& participantsByChatId,
                            const QList<ChatParticipant>& participants);
    // Rooms without floors held yet take the user's stored floors; their cached lists are trimmed.
    [[nodiscard]] QCoro::Task<void> holdCacheToStoredSeats(QString userId);

    const QHash<QString, SeatFloors>& seatFloorsByChat() const { return _seatFloorsByChat; }

private:
    bool isOpenRoom(const QString& roomId) const;
    void trimToSeats(const QHash<QString, SeatFloors>& floors);

    RoomWritesHost _host;
    RoomHistoryStores* _stores;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    ChatDatabaseHelper* _database;
    QHash<QString, SeatFloors> _seatFloorsByChat;
    std::optional<QMap<QString, QList<ChatParticipant>>> _seatHoldRosters;
    std::optional<QList<ChatParticipant>> _seatHoldParticipants;
    std::optional<QString> _seatHoldViewer;
    std::optional<QString> _seatHoldOpen;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
