#pragma once

#include "providers/chat/holder/room_area_guard.h"
#include "providers/chat/rooms/room_rosters.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class MediaManager;
class MessageCacheNotifier;
class MessagesNotifier;
class RoomHistoryStores;
class RoomMessageWrites;
class RoomsNotifier;
class StarredMessagesNotifier;
struct ChatMessage;
struct ChatRoom;
struct InboxEvent;

// The rosters with the user's seat in the room taken from a pushed participant
// event's data (floors, membership class, access level); none when the data
// carries no complete floors or the room's roster does not list the user.
std::optional<RoomRosterMap> participantsWithPushedSeat(const RoomRosterMap& rosters, const QString& roomId,
                                                        const QString& userId, const Json& data);

// What the pushed changes need of the chat state holder that owns them. An
// empty hook skips its step.
struct RoomPushedHost
{
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // The signed-in account; a pushed row private to others is not read.
    std::function<std::optional<QString>()> signedInUserId;
    // A changed room everywhere it is held (list, open room), the listed one saved.
    std::function<void(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)>
        updateRoomEverywhere;
    // The block flags of a room; none keeps a flag.
    std::function<void(const QString& roomId, std::optional<bool> blockedByPeer, std::optional<bool> blocksPeer)>
        setBlockState;
    // Counters of placed, moved and updated messages.
    std::function<void(const QString& roomId, const ChatMessage& message, const std::optional<QString>& placedBy,
                       std::optional<qint64> seq)>
        countPlacement;
    std::function<void(const QString& roomId, const QString& messageId)> uncountPlacement;
    std::function<void(const QString& roomId, const ChatMessage& message)> applyArrivalActivity;
    std::function<void(const QString& roomId, const ChatMessage& message)> countRowThatBecameReadable;
    // A change of a room saved here but not listed; completes when stored.
    std::function<QCoro::Task<void>(QString roomId, std::function<ChatRoom(const ChatRoom&)> change)>
        changeSavedRoomElsewhere;
    // Zeroes the room's counts on this device.
    std::function<QCoro::Task<void>(QString roomId)> markRoomReadLocally;
    // This device's id; required.
    std::function<QCoro::Task<std::optional<QString>>()> deviceId;
    // The room's starred-messages holder when it exists; never made for this.
    std::function<StarredMessagesNotifier*(const QString& roomId)> starredHolder;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// Changes the realtime inbox pushes for messages already known (edits,
// deletions, moves, placements) and for the user's own state in a room
// (seat, block, archive, section, clear), reactions, stars and dismissed
// notifications, applied to the room list, the message views and the chat cache.
// No handler throws: a malformed event is dropped, and each participant
// handler runs on its own, so one failing never keeps the others from running.
class RoomPushedChanges
{
public:
    // `media` none: MediaManager::instance().
    RoomPushedChanges(RoomPushedHost host, RosterStateSeam& seam, RoomHistoryStores& stores, RoomMessageWrites& writes,
                      MessagesNotifier& messages, MessageCacheNotifier& cache, RoomsNotifier& rooms,
                      ChatDatabaseHelper& database, MediaManager* media);
    ~RoomPushedChanges();
    RoomPushedChanges(const RoomPushedChanges&) = delete;
    RoomPushedChanges& operator=(const RoomPushedChanges&) = delete;

    // --- message updates, deletions, moves and placements (`data`: the event's data) ---
    void applyMessageUpdate(const QString& roomId, const Json& data);
    // Run before applyMessageUpdate for a deletion: the message's cached media go.
    void forgetDeletedMessage(const QString& roomId, const Json& data);
    // `row`: the extracted message row.
    void refreshPreviewFromUpdate(const QString& roomId, const Json& row);
    // The room's preview follows a changed message (an edit caught up later, say).
    void refreshPreviewFromMessage(const QString& roomId, const ChatMessage& message);
    // As each of `messages` in turn, told as one change of the room.
    void refreshPreviewFromMessages(const QString& roomId, const QList<ChatMessage>& messages);
    void rewindPreviewOffDeleted(const QString& roomId, const QString& deletedId);
    [[nodiscard]] QCoro::Task<void> rewindSavedPreviewOffDeleted(QString roomId, QString deletedId);
    // For every "chat.message" after its insertion: a server move marker takes the moved rows out.
    void applyMoveMarker(const QString& roomId, const Json& data);
    void applyMovedEvent(const QString& roomId, const Json& data);
    void applyPlacedMessage(const QString& roomId, const std::optional<Json>& row,
                            const std::optional<QString>& placedBy);
    void applyUnplaced(const QString& roomId, const QString& messageId);

    // --- pushed room and message changes ---
    void applyPushedSeat(const InboxEvent& event);
    void applyPushedBlock(const InboxEvent& event);
    void applyPushedArchive(const InboxEvent& event);
    void applyPushedListSection(const InboxEvent& event);
    void applyPushedClear(const InboxEvent& event);
    // The five above in order, each seeing the state the one before left.
    void applyPushedParticipant(const InboxEvent& event);
    void applyInboxReaction(const InboxEvent& event);
    void applyInboxStar(const InboxEvent& event);
    [[nodiscard]] QCoro::Task<void> applyInboxDismissal(InboxEvent event);
    bool dismissCoversEverythingHere(const InboxEvent& event) const;

private:
    std::optional<QString> viewerId() const;
    std::optional<ChatMessage> rowMessage(const Json& data) const;
    bool isSelected(const QString& roomId) const;
    bool isOpen(const QString& roomId) const;
    QList<ChatMessage> cachedRows(const QString& roomId) const;
    void replaceListedRoom(const ChatRoom& next);

    RoomPushedHost _host;
    RosterStateSeam* _seam;
    RoomHistoryStores* _stores;
    RoomMessageWrites* _writes;
    MessagesNotifier* _messages;
    MessageCacheNotifier* _cache;
    RoomsNotifier* _rooms;
    ChatDatabaseHelper* _database;
    MediaManager* _media;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
