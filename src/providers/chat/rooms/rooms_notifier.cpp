#include "providers/chat/rooms/rooms_notifier.h"

#include "core/chat/chat_scoping.h"
#include "core/chat/chat_wire_readers.h"
#include "core/features/app_feature.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/logging/logging.h"

#include <algorithm>
#include <atomic>

namespace tolvik {

namespace {

Instant roomsListActivity(const ChatRoom& room)
{
    return room.activityAt().value_or(room.createdAt);
}

void roomsSortNewestFirst(QList<ChatRoom>& rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(), [](const ChatRoom& a, const ChatRoom& b) {
        return roomsListActivity(a) > roomsListActivity(b);
    });
}

} // namespace

RoomsNotifier::RoomsNotifier() : KeyedStateNotifier(RoomsState{})
{
    static std::atomic<quint64> made{0};
    _identity = ++made;
}

bool RoomsNotifier::isHidden(const ChatRoom& room) const
{
    const auto it = _deleteWatermarks.constFind(room.id);
    if (it == _deleteWatermarks.constEnd())
        return false;
    const std::optional<Instant> activity = room.activityAt();
    return !activity || *activity <= *it;
}

ChatRoomList RoomsNotifier::withoutHidden(const ChatRoomList& rooms) const
{
    QList<ChatRoomList::Item> kept;
    kept.reserve(rooms.size());
    for (const ChatRoomList::Item& room : rooms.items()) {
        if (!isHidden(*room))
            kept.append(room);
    }
    return ChatRoomList::fromItems(std::move(kept));
}

namespace {

// The ids of `rooms` not named in `changes`, in list order.
QStringList roomsUnnamedOrder(const ChatRoomList& rooms, const KeyChanges& changes)
{
    QStringList ids;
    ids.reserve(rooms.size());
    for (const ChatRoomList::Item& room : rooms.items()) {
        if (!changes.byId().contains(room->id))
            ids.append(room->id);
    }
    return ids;
}

} // namespace

bool RoomsNotifier::setRoomsState(RoomsState next, const KeyChanges& changes, bool keptOrder)
{
    // What is known of the list held so far says nothing of another.
    if (!next.chatRooms.sharesItemsWith(_newestFirstRooms))
        _newestFirstRooms = ChatRoomList();
    // Counted before anyone hears of it: listeners read what derives from the list.
    ++_revision;
    _revisions.push_back(Revision{_revision, changes, keptOrder && !changes.everything()});
    if (!setState(std::move(next), changes)) {
        _revisions.pop_back();
        --_revision;
        return false;
    }
    // A catch-up takes in hundreds of arrivals in one delivery before the chat list reads them;
    // each revision names a room or two, so keeping many is cheap beside sorting every room.
    constexpr std::size_t kRoomsKeptRevisions = 2048;
    while (_revisions.size() > kRoomsKeptRevisions)
        _revisions.pop_front();
    return true;
}

std::optional<KeyChanges> RoomsNotifier::changesSince(quint64 revision) const
{
    if (revision == _revision)
        return KeyChanges();
    if (revision > _revision || _revisions.empty() || _revisions.front().revision > revision + 1)
        return std::nullopt;
    KeyChanges merged;
    // The kept revisions are consecutive: the first one after `revision` is found by its number.
    const auto from = _revisions.cbegin() + std::ptrdiff_t(revision + 1 - _revisions.front().revision);
    for (auto it = from; it != _revisions.cend(); ++it) {
        const Revision& r = *it;
        if (!r.keptOrder)
            return std::nullopt;
        merged.merge(r.changes);
    }
    return merged;
}

quint64 RoomsNotifier::beginListRead()
{
    ++_listReadsOut;
    return _localSequence;
}

void RoomsNotifier::endListRead()
{
    if (_listReadsOut > 0 && --_listReadsOut == 0)
        _localChanges.clear();
}

void RoomsNotifier::noteLocalChange(const QString& roomId, std::function<ChatRoom(const ChatRoom&)> change)
{
    if (_listReadsOut == 0 || !change)
        return;
    _localChanges.append(LocalChange{++_localSequence, roomId, std::move(change)});
}

void RoomsNotifier::setRoomsFromRead(QList<ChatRoom> rooms, quint64 readFrom)
{
    for (const LocalChange& local : std::as_const(_localChanges)) {
        if (local.sequence <= readFrom)
            continue;
        for (ChatRoom& room : rooms) {
            if (room.id == local.roomId)
                room = local.change(room);
        }
    }
    setRooms(std::move(rooms));
}

void RoomsNotifier::setRooms(QList<ChatRoom> rooms)
{
    const ChatRoomList& current = state().chatRooms;
    KeyChanges changes;
    QHash<QString, const ChatRoomList::Item*> before;
    before.reserve(current.size());
    for (const ChatRoomList::Item& room : current.items()) {
        if (!before.contains(room->id))
            before.insert(room->id, &room);
    }
    // A room equal to the one held stays the one held: its storage is shared.
    QList<ChatRoomList::Item> items;
    items.reserve(rooms.size());
    QSet<QString> listed;
    listed.reserve(rooms.size());
    for (ChatRoom& room : rooms) {
        if (!_deleteWatermarks.isEmpty() && isHidden(room))
            continue;
        const auto old = before.constFind(room.id);
        if (listed.contains(room.id)) {
            items.append(std::make_shared<const ChatRoom>(std::move(room)));
            continue;
        }
        listed.insert(room.id);
        if (old == before.cend()) {
            changes.note(room.id, RoomChange::added);
            items.append(std::make_shared<const ChatRoom>(std::move(room)));
        } else if (const ChangeFields fields = compareWithHeld(***old, room)) {
            changes.note(room.id, fields);
            items.append(std::make_shared<const ChatRoom>(std::move(room)));
        } else {
            items.append(**old);
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!listed.contains(it.key()))
            changes.note(it.key(), RoomChange::removed);
    }
    ChatRoomList next = ChatRoomList::fromItems(std::move(items));
    const bool keptOrder = roomsUnnamedOrder(current, changes) == roomsUnnamedOrder(next, changes);
    setRoomsState(state().copyWith(std::move(next)), changes, keptOrder);
}

ChangeFields RoomsNotifier::compareWithHeld(const ChatRoom& held, const ChatRoom& next)
{
    ++_roomsCompared;
    return roomChangeFields(held, next);
}

bool RoomsNotifier::replaceRooms(const QList<ChatRoom>& rooms)
{
    if (rooms.isEmpty())
        return false;
    QHash<QString, const ChatRoom*> wanted;
    wanted.reserve(rooms.size());
    for (const ChatRoom& room : rooms)
        wanted.insert(room.id, &room); // the last version given wins
    ChatRoomList next = state().chatRooms;
    KeyChanges changes;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // The first listed copy counts, as with one room.
        const qsizetype at = next.indexOf(it.key());
        if (at < 0)
            continue;
        const ChatRoom& room = **it;
        if (const ChangeFields fields = compareWithHeld(next.at(at), room)) {
            changes.note(room.id, fields);
            next.replace(at, room);
        }
    }
    if (changes.isEmpty())
        return false;
    return setRoomsState(state().copyWith(std::move(next)), changes, true);
}

void RoomsNotifier::addRoom(const ChatRoom& room)
{
    if (isHidden(room) || state().chatRooms.indexOf(room.id) >= 0)
        return;
    ChatRoomList rooms = state().chatRooms;
    rooms.append(room);
    KeyChanges changes;
    changes.note(room.id, RoomChange::added);
    setRoomsState(state().copyWith(std::move(rooms)), changes, true);
}

void RoomsNotifier::updateRoomBy(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)
{
    changeOneRoom(roomId, change, false);
}

bool RoomsNotifier::updateRoomNewestFirst(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)
{
    return changeOneRoom(roomId, change, true);
}

void RoomsNotifier::putFirst(const ChatRoom& room)
{
    if (isHidden(room))
        return;
    const ChatRoomList& current = state().chatRooms;
    ChatRoomList rooms = current;
    // Held while the copies go: the first listed one is what the room changed from.
    ChatRoomList::Item old;
    for (qsizetype at = rooms.indexOf(room.id); at >= 0; at = rooms.indexOf(room.id, at)) {
        if (!old)
            old = rooms.itemAt(at);
        rooms.removeAt(at);
    }
    rooms.prepend(std::make_shared<const ChatRoom>(room));
    KeyChanges changes;
    if (!old)
        changes.note(room.id, RoomChange::added);
    else if (const ChangeFields fields = roomChangeFields(*old, room))
        changes.note(room.id, fields);
    else if (current.first().id != room.id)
        changes.note(room.id, RoomChange::activity); // only moved to the top
    setRoomsState(state().copyWith(std::move(rooms)), changes, true);
}

namespace {

bool roomsNewerActivityThan(const ChatRoom& a, const ChatRoom& b)
{
    const std::optional<Instant> left = a.activityAt();
    const std::optional<Instant> right = b.activityAt();
    return left && (!right || *left > *right);
}

// Whether `rooms` but the one at `skip` are newest first among themselves.
bool roomsNewestFirstBut(const ChatRoomList& list, qsizetype skip)
{
    const QList<ChatRoomList::Item>& rooms = list.items();
    const ChatRoom* previous = nullptr;
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        if (i == skip)
            continue;
        if (previous && roomsNewerActivityThan(*rooms[i], *previous))
            return false;
        previous = rooms[i].get();
    }
    return true;
}

// Where stable-sorting a newest-first list with the room at `from` changed to `changed`
// puts that room, the others being newest first among themselves: an index into the list
// without it.
qsizetype roomsStablePlace(const ChatRoomList& rooms, const ChatRoom& changed, qsizetype from)
{
    // The others as one sorted range: the positions past `from` step over it.
    const auto othersAt = [&](qsizetype i) -> const ChatRoom& { return rooms.at(i < from ? i : i + 1); };
    const qsizetype others = rooms.size() - 1;
    // The first of the others not newer than it, and the first older than it, by halving.
    qsizetype lo = 0;
    for (qsizetype n = others; n > 0;) {
        const qsizetype half = n / 2;
        if (roomsNewerActivityThan(othersAt(lo + half), changed)) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    qsizetype hi = lo;
    for (qsizetype n = others - lo; n > 0;) {
        const qsizetype half = n / 2;
        if (!roomsNewerActivityThan(changed, othersAt(hi + half))) {
            hi += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    // Among rooms as new as it, it keeps its place.
    return std::clamp(from, lo, hi);
}

} // namespace

bool RoomsNotifier::changeOneRoom(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change,
                                  bool newestFirst)
{
    const ChatRoomList& current = state().chatRooms;
    const qsizetype index = current.indexOf(roomId);
    if (index < 0)
        return false;
    ChatRoom next = change(current.at(index));
    KeyChanges changes;
    if (next.id != roomId) {
        changes.note(roomId, RoomChange::removed);
        changes.note(next.id, RoomChange::added);
    } else if (const ChangeFields fields = compareWithHeld(current.at(index), next)) {
        changes.note(roomId, fields);
    } else {
        return false;
    }
    auto item = std::make_shared<const ChatRoom>(std::move(next));
    ChatRoomList rooms = current;
    if (!newestFirst) {
        rooms.replace(index, std::move(item));
        // A read or a rename leaves the order as it was: a list known newest first still is, so the
        // next arrival need not read every room's order again.
        const bool stillNewestFirst = current.sharesItemsWith(_newestFirstRooms)
            && !changes.touches(roomId, RoomChange::activity | RoomChange::removed);
        if (!setRoomsState(state().copyWith(rooms), changes, true))
            return false;
        if (stillNewestFirst)
            _newestFirstRooms = std::move(rooms);
        return true;
    }
    // A list an arrival left newest first still is without the room that changed.
    const bool knownNewestFirst = current.sharesItemsWith(_newestFirstRooms);
    if (!knownNewestFirst)
        _roomsOrderRead += quint64(current.size());
    if (knownNewestFirst || roomsNewestFirstBut(current, index)) {
        // One room moved: the others keep their order, and the list is newest first. Only the
        // moved room's path through the list is new; the rest is shared with the value before.
        const qsizetype place = roomsStablePlace(current, *item, index);
        rooms.removeAt(index);
        rooms.insert(place, std::move(item));
        if (!setRoomsState(state().copyWith(rooms), changes, true))
            return false;
        _newestFirstRooms = std::move(rooms);
        return true;
    }
    QList<ChatRoomList::Item> all = current.items();
    all[index] = std::move(item);
    std::stable_sort(all.begin(), all.end(), [](const ChatRoomList::Item& a, const ChatRoomList::Item& b) {
        return roomsNewerActivityThan(*a, *b);
    });
    ChatRoomList sorted = ChatRoomList::fromItems(std::move(all));
    if (!setRoomsState(state().copyWith(sorted), changes, false))
        return false;
    _newestFirstRooms = std::move(sorted);
    return true;
}

bool RoomsNotifier::removeRoomById(const QString& roomId)
{
    ChatRoomList rooms = state().chatRooms;
    qsizetype at = rooms.indexOf(roomId);
    if (at < 0)
        return false;
    for (; at >= 0; at = rooms.indexOf(roomId, at))
        rooms.removeAt(at);
    KeyChanges changes;
    changes.note(roomId, RoomChange::removed);
    setRoomsState(state().copyWith(std::move(rooms)), changes, true);
    return true;
}

void RoomsNotifier::markDeleted(const QString& roomId, Instant deletedAt)
{
    _deleteWatermarks.insert(roomId, deletedAt);
    removeRoomById(roomId);
}

void RoomsNotifier::setDeletedWatermarks(const QMap<QString, QString>& watermarks)
{
    _deleteWatermarks.clear();
    for (auto it = watermarks.cbegin(); it != watermarks.cend(); ++it) {
        try {
            _deleteWatermarks.insert(it.key(), parseServerUtc(it.value()));
        } catch (const std::exception& error) {
            // One unreadable time must not bring back every other deleted room.
            qCDebug(logCategory("chat.rooms")) << "skipped delete watermark of" << it.key() << error.what();
        }
    }
    if (_deleteWatermarks.isEmpty())
        return;
    KeyChanges changes;
    for (const ChatRoom& room : state().chatRooms) {
        if (isHidden(room))
            changes.note(room.id, RoomChange::removed);
    }
    if (!changes.isEmpty())
        setRoomsState(state().copyWith(withoutHidden(state().chatRooms)), changes, true);
}

void RoomsNotifier::setPinnedChatIds(const QSet<QString>& ids)
{
    const QSet<QString>& current = state().pinnedChatIds;
    KeyChanges changes;
    for (const QString& id : ids) {
        if (!current.contains(id))
            changes.note(id, RoomChange::pinned);
    }
    for (const QString& id : current) {
        if (!ids.contains(id))
            changes.note(id, RoomChange::pinned);
    }
    if (!changes.isEmpty())
        setRoomsState(state().copyWith(std::nullopt, ids), changes, true);
}

void RoomsNotifier::pin(const QString& roomId)
{
    if (state().pinnedChatIds.contains(roomId))
        return;
    QSet<QString> pinned = state().pinnedChatIds;
    pinned.insert(roomId);
    KeyChanges changes;
    changes.note(roomId, RoomChange::pinned);
    setRoomsState(state().copyWith(std::nullopt, std::move(pinned)), changes, true);
}

void RoomsNotifier::unpin(const QString& roomId)
{
    if (!state().pinnedChatIds.contains(roomId))
        return;
    QSet<QString> pinned = state().pinnedChatIds;
    pinned.remove(roomId);
    KeyChanges changes;
    changes.note(roomId, RoomChange::pinned);
    setRoomsState(state().copyWith(std::nullopt, std::move(pinned)), changes, true);
}

std::optional<ChatRoom> listedRoom(const QList<ChatRoom>& rooms, const QString& roomId)
{
    for (const ChatRoom& room : rooms) {
        if (room.id == roomId)
            return room;
    }
    return std::nullopt;
}

std::optional<ChatRoom> listedRoom(const ChatRoomList& rooms, const QString& roomId)
{
    if (const ChatRoom* room = rooms.find(roomId))
        return *room;
    return std::nullopt;
}

namespace {
bool roomsNewerActivity(const ChatRoom& a, const ChatRoom& b)
{
    const std::optional<Instant> left = a.activityAt();
    const std::optional<Instant> right = b.activityAt();
    return left && (!right || *left > *right);
}
} // namespace

void roomsNewestFirst(QList<ChatRoom>& rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(), roomsNewerActivity);
}

bool roomsAreNewestFirst(const QList<ChatRoom>& rooms)
{
    return std::is_sorted(rooms.cbegin(), rooms.cend(), roomsNewerActivity);
}

std::optional<ChatRoom> wendoListRow(const std::optional<QString>& activeWorkspaceId, bool archivedAssistant,
                                     const std::optional<ChatRoom>& homeRoom, const QList<ChatRoom>& rows)
{
    if (!activeWorkspaceId || archivedAssistant)
        return std::nullopt;
    if (std::any_of(rows.cbegin(), rows.cend(), [](const ChatRoom& r) { return r.type == ChatRoomType::assistant; }))
        return std::nullopt;
    if (homeRoom && homeRoom->teamId == activeWorkspaceId)
        return homeRoom;
    return std::nullopt;
}

namespace {

bool chatListInWorkspace(const ChatRoom& room, const ChatListInputs& inputs)
{
    return inputs.activeWorkspaceId
        && roomBelongsToWorkspace(room.teamId, inputs.activeWorkspaceId, inputs.personalTeamId);
}

bool chatListShows(const ChatRoom& room, const ChatListInputs& inputs)
{
    return !room.isPending && !room.parentRoomId && !room.isArchived
        && (room.type != ChatRoomType::embed || inputs.embedAvailable) && chatListInWorkspace(room, inputs);
}

void chatListSortNewestFirst(QList<ChatRoomList::Item>& rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(), [](const ChatRoomList::Item& a, const ChatRoomList::Item& b) {
        return roomsListActivity(*a) > roomsListActivity(*b);
    });
}

} // namespace

ChatRoomList chatListRows(const RoomsState& state, const ChatListInputs& inputs)
{
    QList<ChatRoomList::Item> pinned;
    QList<ChatRoomList::Item> others;
    others.reserve(state.chatRooms.size());
    QSet<QString> seen;
    seen.reserve(state.chatRooms.size());
    bool archivedAssistant = false;
    bool homeArchived = false;
    for (const ChatRoomList::Item& item : state.chatRooms.items()) {
        const ChatRoom& room = *item;
        if (room.isArchived && inputs.homeRoom && room.id == inputs.homeRoom->id)
            homeArchived = true;
        if (room.type == ChatRoomType::assistant && room.isArchived && chatListInWorkspace(room, inputs))
            archivedAssistant = true;
        if (!chatListShows(room, inputs))
            continue;
        if (seen.contains(room.id))
            continue;
        seen.insert(room.id);
        (state.pinnedChatIds.contains(room.id) ? pinned : others).append(item);
    }
    chatListSortNewestFirst(pinned);
    chatListSortNewestFirst(others);
    QList<ChatRoomList::Item> rows = std::move(pinned);
    rows.append(others);
    if (homeArchived)
        archivedAssistant = true;
    const bool assistantListed = std::any_of(rows.cbegin(), rows.cend(), [](const ChatRoomList::Item& r) {
        return r->type == ChatRoomType::assistant;
    });
    if (inputs.activeWorkspaceId && !archivedAssistant && !assistantListed && inputs.homeRoom
        && inputs.homeRoom->teamId == inputs.activeWorkspaceId)
        rows.prepend(std::make_shared<const ChatRoom>(*inputs.homeRoom));
    return ChatRoomList::fromItems(std::move(rows));
}

std::optional<ChatRoomList> chatListRowsMoved(const ChatRoomList& rows, const RoomsState& rooms,
                                              const ChatListInputs& inputs, const KeyChanges& changes)
{
    // What only moves a row or redraws it: the rest decides whether a room is a row, which group
    // it is in, or the assistant row. An arrival names `other` too (the room's update time).
    constexpr ChangeFields kMovesOnly = RoomChange::activity | RoomChange::lastMessage | RoomChange::unread | RoomChange::other;
    if (changes.everything() || changes.touchesAny(~kMovesOnly))
        return std::nullopt;
    if (changes.isEmpty())
        return rows;
    // Edited as a copy that shares all but the moved rows' paths with `rows`.
    ChatRoomList items = rows;
    // The assistant row made from the inputs sits on top and is not a listed room's row.
    qsizetype top = 0;
    if (inputs.homeRoom && !items.isEmpty() && items.first().id == inputs.homeRoom->id) {
        const ChatRoom* listed = rooms.chatRooms.find(inputs.homeRoom->id);
        const bool listedIsRow = listed && chatListShows(*listed, inputs);
        top = !listedIsRow || items.countOf(inputs.homeRoom->id) > 1 ? 1 : 0;
    }
    // Each moved room with its place in the held list, which orders rows as new as each other.
    QList<std::pair<ChatRoomList::Item, qsizetype>> moved;
    for (auto it = changes.byId().cbegin(); it != changes.byId().cend(); ++it) {
        const QString& id = it.key();
        const qsizetype at = items.indexOf(id, top);
        if (at < 0)
            continue; // not a row, and nothing that changed makes it one
        // Listed twice: the first one counts, let a full pass find it.
        if (rooms.chatRooms.countOf(id) != 1)
            return std::nullopt;
        const qsizetype held = rooms.chatRooms.indexOf(id);
        const ChatRoomList::Item& now = rooms.chatRooms.itemAt(held);
        if (!chatListShows(*now, inputs))
            return std::nullopt;
        items.removeAt(at);
        moved.append({now, held});
    }
    qsizetype pinnedEnd = top;
    while (pinnedEnd < items.size() && rooms.pinnedChatIds.contains(items.at(pinnedEnd).id))
        ++pinnedEnd;
    // The first row of [from, to) for which `after` fails, by halving (`after` holds for a start).
    const auto firstFailing = [&items](qsizetype from, qsizetype to, const auto& after) {
        qsizetype at = from;
        for (qsizetype n = to - from; n > 0;) {
            const qsizetype half = n / 2;
            if (after(items.at(at + half))) {
                at += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        return at;
    };
    for (const auto& [item, held] : std::as_const(moved)) {
        const bool pinned = rooms.pinnedChatIds.contains(item->id);
        const qsizetype from = pinned ? top : pinnedEnd;
        const qsizetype to = pinned ? pinnedEnd : items.size();
        const Instant activity = roomsListActivity(*item);
        const qsizetype newer = firstFailing(from, to, [activity](const ChatRoom& r) { return roomsListActivity(r) > activity; });
        const qsizetype asNew = firstFailing(newer, to, [activity](const ChatRoom& r) { return roomsListActivity(r) == activity; });
        // Rows as new as it keep the held list's order, as the full pass's stable sort does: the
        // rows not moved kept theirs, so that order holds along the run.
        qsizetype at = newer;
        if (asNew > newer) {
            const ChatRoomList& list = rooms.chatRooms;
            at = firstFailing(newer, asNew, [&list, held = held](const ChatRoom& r) { return list.indexOf(r.id) < held; });
        }
        items.insert(at, item);
        if (pinned)
            ++pinnedEnd;
    }
    return items;
}

const Computed<ChatRoomList> allRoomsProvider{
    "allRoomsProvider", [](Watch& w) { return w.watch(roomsNotifierProvider).chatRooms; }};

namespace {

// What the chat list rows were last made from, so the next ones can be moved into place.
struct ChatListRowsMemo
{
    quint64 source = 0; // RoomsNotifier::identity()
    quint64 revision = 0;
    ChatListInputs inputs;
    ChatRoomList rows;
};

} // namespace

const Computed<ChatRoomList> chatRoomsProvider{"chatRoomsProvider", [memo = ChatListRowsMemo()](Watch& w) mutable {
    ChatListInputs inputs;
    inputs.activeWorkspaceId = w.watch(activeWorkspaceTeamIdProvider);
    inputs.personalTeamId = w.watch(personalTeamIdProvider);
    inputs.embedAvailable = w.watch(featurePolicyDecisionProvider(AppFeature::embed)).available;
    inputs.homeRoom = w.watch(assistantHomeRoomProvider);
    const RoomsState& rooms = w.watch(roomsNotifierProvider);
    const RoomsNotifier& source = w.container().read(roomsNotifierProvider);
    std::optional<ChatRoomList> rows;
    if (memo.source == source.identity() && memo.inputs == inputs) {
        if (const std::optional<KeyChanges> changes = source.changesSince(memo.revision))
            rows = chatListRowsMoved(memo.rows, rooms, inputs, *changes);
    }
    if (!rows)
        rows = chatListRows(rooms, inputs);
    memo = ChatListRowsMemo{source.identity(), source.revision(), std::move(inputs), *rows};
    return std::move(*rows);
}};

namespace {

// The archived rooms last made, so a change to rooms that neither are nor were archived keeps them.
struct ArchivedRoomsMemo
{
    quint64 source = 0; // RoomsNotifier::identity()
    quint64 revision = 0;
    QList<ChatRoom> rooms;
    QSet<QString> ids;
};

bool roomsArchived(const ChatRoom& room)
{
    return room.isArchived;
}

} // namespace

bool roomsChangesMissPicked(const RoomsNotifier& source, quint64 sourceIdentity, quint64 revision,
                            const ChatRoomList& rooms, const QSet<QString>& pickedIds,
                            const std::function<bool(const ChatRoom&)>& picks)
{
    if (sourceIdentity != source.identity())
        return false;
    const std::optional<KeyChanges> changes = source.changesSince(revision);
    if (!changes || changes->everything())
        return false;
    for (auto it = changes->byId().cbegin(); it != changes->byId().cend(); ++it) {
        if (pickedIds.contains(it.key()))
            return false;
        const ChatRoom* room = rooms.find(it.key());
        if (room && picks(*room))
            return false;
    }
    return true;
}

const Computed<QList<ChatRoom>> archivedChatRoomsProvider{
    "archivedChatRoomsProvider", [memo = ArchivedRoomsMemo()](Watch& w) mutable {
        const RoomsState& state = w.watch(roomsNotifierProvider);
        const RoomsNotifier& source = w.container().read(roomsNotifierProvider);
        // An arrival in a room that is not archived leaves the list as it was, without a walk.
        if (!roomsChangesMissPicked(source, memo.source, memo.revision, state.chatRooms, memo.ids, roomsArchived)) {
            QList<ChatRoom> archived;
            QSet<QString> ids;
            for (const ChatRoom& room : state.chatRooms) {
                if (room.isArchived) {
                    archived.append(room);
                    ids.insert(room.id);
                }
            }
            roomsSortNewestFirst(archived);
            memo = ArchivedRoomsMemo{source.identity(), 0, std::move(archived), std::move(ids)};
        }
        memo.revision = source.revision();
        return memo.rooms;
    }};

const Computed<std::optional<ChatRoom>> assistantRoomInListProvider{
    "assistantRoomInListProvider", [](Watch& w) -> std::optional<ChatRoom> {
        for (const ChatRoom& room : w.watch(chatRoomsProvider)) {
            if (room.type == ChatRoomType::assistant)
                return room;
        }
        return std::nullopt;
    }};

const Computed<std::optional<QString>> assistantRoomTargetIdProvider{
    "assistantRoomTargetIdProvider", [](Watch& w) -> std::optional<QString> {
        if (const std::optional<ChatRoom>& inList = w.watch(assistantRoomInListProvider))
            return inList->id;
        if (const std::optional<ChatRoom>& home = w.watch(assistantHomeRoomProvider))
            return home->id;
        return w.watch(rememberedAssistantHomeIdProvider);
    }};

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> roomBlockReasonProvider{
    "roomBlockReasonProvider",
    [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [roomId](Watch& w) -> std::optional<QString> {
            // Only this room's coming, going or other fields (the block flags) count.
            const ChatRoomList& rooms =
                w.watchKey(roomsNotifierProvider, roomId, RoomChange::added | RoomChange::removed | RoomChange::other)
                    .chatRooms;
            const ChatRoom* room = rooms.find(roomId);
            if (!room)
                return std::nullopt;
            if (room->viewerBlockedByPeer.value_or(false))
                return QStringLiteral("This person is not accepting messages from you");
            if (room->viewerBlocksPeer.value_or(false))
                return QStringLiteral("You blocked this person. Unblock them to send a message.");
            return std::nullopt;
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<CallChat>, CallChatKey> callChatProvider{
    "callChatProvider",
    [](StateContainer& c, const CallChatKey& key) {
        return ComputedNotifier<CallChat>::create(c, [key](Watch& w) {
            const QList<ChatRoom>& rooms = w.watch(roomsNotifierProvider).chatRooms;
            return CallChat{listedRoom(rooms, key.roomId).has_value(),
                            latestCallChatReply(rooms, key.roomId, key.threadId),
                            callChatUnread(rooms, key.roomId, key.threadId)};
        });
    },
    FamilyOptions{.autoDispose = true}};

// Built over the window's account (the read makes it one of the account's holders): a switch
// disposes it, so the next account never sees this one's rooms.
const Provider<RoomsNotifier> roomsNotifierProvider{"roomsNotifierProvider", [](StateContainer& c) {
    static_cast<void>(sessionOf(c));
    return std::make_unique<RoomsNotifier>();
}};

} // namespace tolvik
