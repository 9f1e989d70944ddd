#include "providers/chat/rooms_notifier.h"

#include "core/chat/chat_scoping.h"
#include "core/chat/chat_wire_readers.h"
#include "core/features/app_feature.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/logging/logging.h"

#include <algorithm>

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

bool RoomsNotifier::isHidden(const ChatRoom& room) const
{
    const auto it = _deleteWatermarks.constFind(room.id);
    if (it == _deleteWatermarks.constEnd())
        return false;
    const std::optional<Instant> activity = room.activityAt();
    return !activity || *activity <= *it;
}

QList<ChatRoom> RoomsNotifier::withoutHidden(const QList<ChatRoom>& rooms) const
{
    QList<ChatRoom> kept;
    kept.reserve(rooms.size());
    for (const ChatRoom& room : rooms) {
        if (!isHidden(room))
            kept.append(room);
    }
    return kept;
}

void RoomsNotifier::setRooms(QList<ChatRoom> rooms)
{
    if (!_deleteWatermarks.isEmpty()) {
        QList<ChatRoom> kept = withoutHidden(rooms);
        if (kept.size() < rooms.size())
            rooms = std::move(kept);
    }
    const QList<ChatRoom>& current = state().chatRooms;
    KeyChanges changes;
    QHash<QString, const ChatRoom*> before;
    before.reserve(current.size());
    for (const ChatRoom& room : current) {
        if (!before.contains(room.id))
            before.insert(room.id, &room);
    }
    QSet<QString> listed;
    listed.reserve(rooms.size());
    for (const ChatRoom& room : std::as_const(rooms)) {
        if (listed.contains(room.id))
            continue;
        listed.insert(room.id);
        const auto old = before.constFind(room.id);
        changes.note(room.id, old == before.cend() ? RoomChange::added : roomChangeFields(**old, room));
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!listed.contains(it.key()))
            changes.note(it.key(), RoomChange::removed);
    }
    setState(state().copyWith(std::move(rooms)), changes);
}

void RoomsNotifier::addRoom(const ChatRoom& room)
{
    if (isHidden(room) || listedRoom(state().chatRooms, room.id))
        return;
    QList<ChatRoom> rooms = state().chatRooms;
    rooms.append(room);
    KeyChanges changes;
    changes.note(room.id, RoomChange::added);
    setState(state().copyWith(std::move(rooms)), changes);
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
    const QList<ChatRoom>& current = state().chatRooms;
    QList<ChatRoom> rooms;
    rooms.reserve(current.size() + 1);
    rooms.append(room);
    std::optional<ChatRoom> old;
    for (const ChatRoom& held : current) {
        if (held.id != room.id)
            rooms.append(held);
        else if (!old)
            old = held;
    }
    KeyChanges changes;
    if (!old)
        changes.note(room.id, RoomChange::added);
    else if (const ChangeFields fields = roomChangeFields(*old, room))
        changes.note(room.id, fields);
    // Only moved to the top: the list differs, no room does.
    setState(state().copyWith(std::move(rooms)), changes);
}

bool RoomsNotifier::changeOneRoom(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change,
                                  bool newestFirst)
{
    const QList<ChatRoom>& current = state().chatRooms;
    const auto it = std::find_if(current.cbegin(), current.cend(), [&](const ChatRoom& r) { return r.id == roomId; });
    if (it == current.cend())
        return false;
    ChatRoom next = change(*it);
    KeyChanges changes;
    if (next.id != roomId) {
        changes.note(roomId, RoomChange::removed);
        changes.note(next.id, RoomChange::added);
    } else if (const ChangeFields fields = roomChangeFields(*it, next)) {
        changes.note(roomId, fields);
    } else {
        return false;
    }
    const qsizetype index = it - current.cbegin();
    QList<ChatRoom> rooms = current;
    rooms[index] = std::move(next);
    if (newestFirst && !roomsAreNewestFirst(rooms))
        roomsNewestFirst(rooms);
    setState(state().copyWith(std::move(rooms)), changes);
    return true;
}

bool RoomsNotifier::removeRoomById(const QString& roomId)
{
    QList<ChatRoom> rooms = state().chatRooms;
    if (rooms.removeIf([&](const ChatRoom& r) { return r.id == roomId; }) == 0)
        return false;
    KeyChanges changes;
    changes.note(roomId, RoomChange::removed);
    setState(state().copyWith(std::move(rooms)), changes);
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
    QList<ChatRoom> kept;
    kept.reserve(state().chatRooms.size());
    for (const ChatRoom& room : state().chatRooms) {
        if (isHidden(room))
            changes.note(room.id, RoomChange::removed);
        else
            kept.append(room);
    }
    if (!changes.isEmpty())
        setState(state().copyWith(std::move(kept)), changes);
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
        setState(state().copyWith(std::nullopt, ids), changes);
}

void RoomsNotifier::pin(const QString& roomId)
{
    if (state().pinnedChatIds.contains(roomId))
        return;
    QSet<QString> pinned = state().pinnedChatIds;
    pinned.insert(roomId);
    KeyChanges changes;
    changes.note(roomId, RoomChange::pinned);
    setState(state().copyWith(std::nullopt, std::move(pinned)), changes);
}

void RoomsNotifier::unpin(const QString& roomId)
{
    if (!state().pinnedChatIds.contains(roomId))
        return;
    QSet<QString> pinned = state().pinnedChatIds;
    pinned.remove(roomId);
    KeyChanges changes;
    changes.note(roomId, RoomChange::pinned);
    setState(state().copyWith(std::nullopt, std::move(pinned)), changes);
}

ChangeFields roomChangeFields(const ChatRoom& before, const ChatRoom& after)
{
    ChangeFields fields = 0;
    if (before.activityAt() != after.activityAt() || before.createdAt != after.createdAt)
        fields |= RoomChange::activity;
    if (before.lastMessageId != after.lastMessageId || before.lastMessageAt != after.lastMessageAt
        || before.lastMessageContent != after.lastMessageContent || before.lastMessageSender != after.lastMessageSender
        || before.lastMessageSenderId != after.lastMessageSenderId
        || before.lastMessageSenderKind != after.lastMessageSenderKind
        || before.lastMessageAudience != after.lastMessageAudience)
        fields |= RoomChange::lastMessage;
    if (before.unreadCount != after.unreadCount || before.unreadMentionCount != after.unreadMentionCount
        || before.markedUnread != after.markedUnread)
        fields |= RoomChange::unread;
    if (before.name != after.name || before.avatarUrl != after.avatarUrl || before.type != after.type
        || before.participantIds != after.participantIds || before.teamId != after.teamId
        || before.parentRoomId != after.parentRoomId || before.isPending != after.isPending
        || before.directMembers != after.directMembers || before.embed != after.embed
        || before.externalSource != after.externalSource)
        fields |= RoomChange::identity;
    if (before.isArchived != after.isArchived)
        fields |= RoomChange::archived;
    // The rest: the room with every field above put back as it was.
    ChatRoom rest = after;
    rest.lastMessageId = before.lastMessageId;
    rest.lastMessageAt = before.lastMessageAt;
    rest.viewerLastActivityAt = before.viewerLastActivityAt;
    rest.createdAt = before.createdAt;
    rest.lastMessageContent = before.lastMessageContent;
    rest.lastMessageSender = before.lastMessageSender;
    rest.lastMessageSenderId = before.lastMessageSenderId;
    rest.lastMessageSenderKind = before.lastMessageSenderKind;
    rest.lastMessageAudience = before.lastMessageAudience;
    rest.unreadCount = before.unreadCount;
    rest.unreadMentionCount = before.unreadMentionCount;
    rest.markedUnread = before.markedUnread;
    rest.name = before.name;
    rest.avatarUrl = before.avatarUrl;
    rest.type = before.type;
    rest.participantIds = before.participantIds;
    rest.teamId = before.teamId;
    rest.parentRoomId = before.parentRoomId;
    rest.isPending = before.isPending;
    rest.directMembers = before.directMembers;
    rest.embed = before.embed;
    rest.externalSource = before.externalSource;
    rest.isArchived = before.isArchived;
    if (!(rest == before))
        fields |= RoomChange::other;
    return fields;
}

std::optional<ChatRoom> listedRoom(const QList<ChatRoom>& rooms, const QString& roomId)
{
    for (const ChatRoom& room : rooms) {
        if (room.id == roomId)
            return room;
    }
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

QList<ChatRoom> chatListRows(const RoomsState& state, const ChatListInputs& inputs)
{
    QSet<QString> archivedIds;
    for (const ChatRoom& room : state.chatRooms) {
        if (room.isArchived)
            archivedIds.insert(room.id);
    }
    const auto inWorkspace = [&](const ChatRoom& room) {
        return inputs.activeWorkspaceId
            && roomBelongsToWorkspace(room.teamId, inputs.activeWorkspaceId, inputs.personalTeamId);
    };

    QList<ChatRoom> pinned;
    QList<ChatRoom> others;
    QSet<QString> seen;
    bool archivedAssistant = false;
    for (const ChatRoom& room : state.chatRooms) {
        if (room.type == ChatRoomType::assistant && room.isArchived && inWorkspace(room))
            archivedAssistant = true;
        if (room.isPending || room.parentRoomId || room.isArchived
            || (room.type == ChatRoomType::embed && !inputs.embedAvailable) || !inWorkspace(room))
            continue;
        if (seen.contains(room.id))
            continue;
        seen.insert(room.id);
        (state.pinnedChatIds.contains(room.id) ? pinned : others).append(room);
    }
    roomsSortNewestFirst(pinned);
    roomsSortNewestFirst(others);
    QList<ChatRoom> rows = std::move(pinned);
    rows.append(others);

    if (inputs.homeRoom && archivedIds.contains(inputs.homeRoom->id))
        archivedAssistant = true;
    if (std::optional<ChatRoom> home = wendoListRow(inputs.activeWorkspaceId, archivedAssistant, inputs.homeRoom, rows))
        rows.prepend(std::move(*home));
    return rows;
}

const Computed<QList<ChatRoom>> allRoomsProvider{
    "allRoomsProvider", [](Watch& w) { return w.watch(roomsNotifierProvider).chatRooms; }};

const Computed<QList<ChatRoom>> chatRoomsProvider{"chatRoomsProvider", [](Watch& w) {
    ChatListInputs inputs;
    inputs.activeWorkspaceId = w.watch(activeWorkspaceTeamIdProvider);
    inputs.personalTeamId = w.watch(personalTeamIdProvider);
    inputs.embedAvailable = w.watch(featurePolicyDecisionProvider(AppFeature::embed)).available;
    inputs.homeRoom = w.watch(assistantHomeRoomProvider);
    return chatListRows(w.watch(roomsNotifierProvider), inputs);
}};

const Computed<QList<ChatRoom>> archivedChatRoomsProvider{"archivedChatRoomsProvider", [](Watch& w) {
    QList<ChatRoom> archived;
    for (const ChatRoom& room : w.watch(roomsNotifierProvider).chatRooms) {
        if (room.isArchived)
            archived.append(room);
    }
    roomsSortNewestFirst(archived);
    return archived;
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
            const std::optional<ChatRoom> room = listedRoom(w.watch(roomsNotifierProvider).chatRooms, roomId);
            if (!room)
                return std::nullopt;
            if (room->viewerBlockedByPeer.value_or(false))
                return QStringLiteral("This person is not accepting messages from you");
            if (room->viewerBlocksPeer.value_or(false))
                return QStringLiteral("You blocked this person. Unblock them to send a message.");
            return std::nullopt;
        });
    }};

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

const Provider<RoomsNotifier> roomsNotifierProvider{
    "roomsNotifierProvider", [](StateContainer&) { return std::make_unique<RoomsNotifier>(); }};

} // namespace tolvik
