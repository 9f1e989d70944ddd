#pragma once

#include "models/chat/rooms/call_chat_rooms.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "providers/chat/rooms/room_changes.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <tuple>

namespace tolvik {

struct RoomsState
{
    // In the order given: a full load newest first, later additions at the end.
    ChatRoomList chatRooms;
    QSet<QString> pinnedChatIds;

    RoomsState copyWith(std::optional<ChatRoomList> rooms, std::optional<QSet<QString>> pinned = std::nullopt) const
    {
        return RoomsState{rooms ? std::move(*rooms) : chatRooms, pinned ? std::move(*pinned) : pinnedChatIds};
    }
    bool operator==(const RoomsState&) const = default;
};

// The signed-in user's room list and pinned rooms. Rooms the user deleted for
// himself stay out of the list until something newer than the deletion is
// known for them; the watermarks live in memory only.
//
// Every delivery names the rooms it changed and how (RoomChange fields in
// room_changes.h); a whole new list is compared room by room.
class RoomsNotifier final : public KeyedStateNotifier<RoomsState>
{
public:
    RoomsNotifier();

    void setRooms(QList<ChatRoom> rooms);

    // A read of the whole list (from the server or the chat cache) may have been answered before
    // a local change it lands after. Each read is bracketed; an optimistic change noted while
    // one is out is laid again over the list such a read delivers, and forgotten once none is.
    quint64 beginListRead();
    void endListRead();
    void noteLocalChange(const QString& roomId, std::function<ChatRoom(const ChatRoom&)> change);
    // setRooms with the local changes noted since `readFrom` laid over the rooms.
    void setRoomsFromRead(QList<ChatRoom> rooms, quint64 readFrom);
    // Appended at the end; ignored when hidden or already listed.
    void addRoom(const ChatRoom& room);
    void updateRoomBy(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change);
    // New versions of listed rooms, each put where its id is listed, in one delivery that names
    // only them; ids not listed are ignored. False when nothing changed.
    bool replaceRooms(const QList<ChatRoom>& rooms);
    // The same, then the list put in newest-first order (what an arrival does);
    // false when no such room was listed or nothing changed.
    bool updateRoomNewestFirst(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change);
    // Listed first (any older copy dropped); ignored when hidden.
    void putFirst(const ChatRoom& room);
    // False when no such room was listed.
    bool removeRoomById(const QString& roomId);
    void markDeleted(const QString& roomId, Instant deletedAt);
    // Room id to the deletion time as the chat cache keeps it. A time that
    // does not read is skipped; the others still hide their rooms.
    void setDeletedWatermarks(const QMap<QString, QString>& watermarks);
    void setPinnedChatIds(const QSet<QString>& ids);
    void pin(const QString& roomId);
    void unpin(const QString& roomId);

    // Deleted for me and nothing newer since.
    bool isHidden(const ChatRoom& room) const;

    // Counts the values set; what derives from the list (the chat list rows)
    // asks what changed since the revision it last read.
    quint64 revision() const { return _revision; }
    // Tells this holder from any other, even one made later at the same address.
    quint64 identity() const { return _identity; }
    // The rooms and fields changed since `revision`, when every change since
    // named its rooms and left the other rooms in their relative order; none
    // when that is not known (too long ago, a plain replacement, a reorder).
    std::optional<KeyChanges> changesSince(quint64 revision) const;
    // Rooms compared with the version held so far, for tests that check a change's cost.
    quint64 roomsCompared() const { return _roomsCompared; }
    // Rooms read to learn whether the list is newest first, for the same tests.
    quint64 roomsOrderRead() const { return _roomsOrderRead; }

private:
    struct Revision
    {
        quint64 revision = 0;
        KeyChanges changes;
        bool keptOrder = false; // rooms not named kept their relative order
    };

    ChatRoomList withoutHidden(const ChatRoomList& rooms) const;
    ChangeFields compareWithHeld(const ChatRoom& held, const ChatRoom& next);
    bool changeOneRoom(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change, bool newestFirst);
    bool setRoomsState(RoomsState next, const KeyChanges& changes, bool keptOrder);

    struct LocalChange
    {
        quint64 sequence = 0;
        QString roomId;
        std::function<ChatRoom(const ChatRoom&)> change;
    };

    QHash<QString, Instant> _deleteWatermarks;
    int _listReadsOut = 0;
    quint64 _localSequence = 0;
    QList<LocalChange> _localChanges;
    quint64 _identity;
    quint64 _revision = 0;
    quint64 _roomsCompared = 0;
    quint64 _roomsOrderRead = 0;
    // The held list when it is known to be newest first (what an arrival left), so the next
    // arrival need not check every room's order before it moves one.
    ChatRoomList _newestFirstRooms;
    std::deque<Revision> _revisions; // the latest ones (a delivery's worth and more)
};

// Holds a read of the room list open for as long as it lives (RoomsNotifier::beginListRead).
class RoomsListRead
{
public:
    explicit RoomsListRead(RoomsNotifier& rooms) : _rooms(&rooms), _from(rooms.beginListRead()) {}
    ~RoomsListRead()
    {
        if (_rooms)
            _rooms->endListRead();
    }
    RoomsListRead(const RoomsListRead&) = delete;
    RoomsListRead& operator=(const RoomsListRead&) = delete;

    quint64 from() const { return _from; }

private:
    QPointer<RoomsNotifier> _rooms;
    quint64 _from;
};

extern const Provider<RoomsNotifier> roomsNotifierProvider;

// Whether a value made from the rooms `picks` (when `rooms` came from `source` at `revision`)
// still holds: every change since names only rooms that neither are picked now nor were among
// `pickedIds`, and left the others in their order. False when that is not known.
bool roomsChangesMissPicked(const RoomsNotifier& source, quint64 sourceIdentity, quint64 revision,
                            const ChatRoomList& rooms, const QSet<QString>& pickedIds,
                            const std::function<bool(const ChatRoom&)>& picks);

// The first listed room with that id.
std::optional<ChatRoom> listedRoom(const QList<ChatRoom>& rooms, const QString& roomId);
std::optional<ChatRoom> listedRoom(const ChatRoomList& rooms, const QString& roomId);
// Latest activity first (stable); a room without any activity time goes last.
void roomsNewestFirst(QList<ChatRoom>& rooms);
// Whether roomsNewestFirst would leave the list as it is.
bool roomsAreNewestFirst(const QList<ChatRoom>& rooms);

// The assistant home room to show as an extra first row of the chat list, or none.
std::optional<ChatRoom> wendoListRow(const std::optional<QString>& activeWorkspaceId, bool archivedAssistant,
                                     const std::optional<ChatRoom>& homeRoom, const QList<ChatRoom>& rows);

struct ChatListInputs
{
    std::optional<QString> activeWorkspaceId;
    std::optional<QString> personalTeamId;
    bool embedAvailable = false;
    std::optional<ChatRoom> homeRoom;

    bool operator==(const ChatListInputs&) const = default;
};

// The chat list's rows: top-level, unarchived rooms of the active workspace,
// pinned first, each group newest activity first, the assistant row on top.
// The rows share their rooms with `rooms`.
ChatRoomList chatListRows(const RoomsState& rooms, const ChatListInputs& inputs);

// The rows of the same inputs after `changes` (which left the rooms not named
// in their relative order), by moving the changed rooms into place in `rows`
// (what chatListRows gave before); none when only a full pass can tell.
std::optional<ChatRoomList> chatListRowsMoved(const ChatRoomList& rows, const RoomsState& rooms,
                                              const ChatListInputs& inputs, const KeyChanges& changes);

// All rooms as held.
extern const Computed<ChatRoomList> allRoomsProvider;
// The chat list's rows (chatListRows). An arrival moves its room into place
// instead of sorting the list again.
extern const Computed<ChatRoomList> chatRoomsProvider;
// Archived rooms of every workspace, threads included, newest activity first.
extern const Computed<QList<ChatRoom>> archivedChatRoomsProvider;
extern const Computed<std::optional<ChatRoom>> assistantRoomInListProvider;
extern const Computed<std::optional<QString>> assistantRoomTargetIdProvider;
// Why the viewer cannot post in a listed direct chat, or none.
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> roomBlockReasonProvider;

// A call chat's key and value (CallChatKey, CallChat) are in models/chat/rooms/call_chat_rooms.h.
extern const FamilyProvider<ComputedNotifier<CallChat>, CallChatKey> callChatProvider;

} // namespace tolvik
