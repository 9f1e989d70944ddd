#include "models/chat/threads/thread_derivations.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/room_held.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace tolvik {
namespace {

Instant threadActivityTime(const ChatRoom& room)
{
    return room.lastMessageAt.value_or(room.createdAt);
}

void sortThreadsByActivity(QList<ChatRoom>& rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(), byRecentActivity);
}

bool isThreadableRoomType(ChatRoomType type)
{
    switch (type) {
    case ChatRoomType::direct:
    case ChatRoomType::group:
    case ChatRoomType::team:
    case ChatRoomType::project:
    case ChatRoomType::task:
    case ChatRoomType::assistant:
    case ChatRoomType::document:
        return true;
    default:
        return false;
    }
}

// The top of a room's tree: its root id when that room is known, else the
// last room reached walking up the parents (a cycle stops the walk).
QString threadTreeRootId(const ChatRoom& room, const QHash<QString, const ChatRoom*>& byId)
{
    if (room.rootRoomId && byId.contains(*room.rootRoomId))
        return *room.rootRoomId;
    const ChatRoom* current = &room;
    QSet<QString> visited;
    while (current->parentRoomId && !visited.contains(current->id)) {
        visited.insert(current->id);
        const auto parent = byId.constFind(*current->parentRoomId);
        if (parent == byId.constEnd())
            break;
        current = *parent;
    }
    return current->id;
}

} // namespace

bool byRecentActivity(const ChatRoom& a, const ChatRoom& b)
{
    return threadActivityTime(a) > threadActivityTime(b);
}

bool isStandaloneThread(const ChatRoom& room)
{
    return room.parentRoomId.has_value() && !room.sourceMessageId.has_value();
}

namespace {

template <typename Rooms>
ThreadsByParent threadsByParentOf(const Rooms& rooms)
{
    ThreadsByParent result;
    for (const auto& held : rooms) {
        const ChatRoom& room = heldRoom(held);
        if (room.parentRoomId && (room.lastMessageAt || isStandaloneThread(room)))
            result[*room.parentRoomId].append(room);
    }
    for (auto it = result.begin(); it != result.end(); ++it)
        sortThreadsByActivity(it.value());
    return result;
}

template <typename Rooms>
RoomsByMessage threadsBySourceMessageOf(const Rooms& rooms)
{
    RoomsByMessage result;
    for (const auto& held : rooms) {
        const ChatRoom& room = heldRoom(held);
        if (room.sourceMessageId && room.parentRoomId && room.lastMessageAt)
            result.insert(*room.sourceMessageId, room);
    }
    return result;
}

template <typename Rooms>
RoomsByMessage asidesByMessageOf(const Rooms& rooms)
{
    RoomsByMessage result;
    for (const auto& held : rooms) {
        const ChatRoom& room = heldRoom(held);
        if (room.asideOfMessageId && room.parentRoomId)
            result.insert(*room.asideOfMessageId, room);
    }
    return result;
}

template <typename Rooms>
QList<ChatRoom> threadsUnderOf(const Rooms& rooms, const QString& rootRoomId)
{
    // Pointers, not copies, and only the lists walked are sorted: a large store is read once and
    // only the rooms below the root are copied (the order is threadsByParent's walk).
    QHash<QString, QList<const ChatRoom*>> byParent;
    for (const auto& held : rooms) {
        const ChatRoom& room = heldRoom(held);
        if (room.parentRoomId && (room.lastMessageAt || isStandaloneThread(room)))
            byParent[*room.parentRoomId].append(&room);
    }
    QList<ChatRoom> result;
    QSet<QString> visited{rootRoomId};
    QList<QString> stack{rootRoomId};
    while (!stack.isEmpty()) {
        const QString parentId = stack.takeLast();
        const auto children = byParent.find(parentId);
        if (children == byParent.end())
            continue;
        std::stable_sort(children->begin(), children->end(),
                         [](const ChatRoom* a, const ChatRoom* b) { return byRecentActivity(*a, *b); });
        for (const ChatRoom* child : std::as_const(*children)) {
            if (visited.contains(child->id))
                continue;
            visited.insert(child->id);
            result.append(*child);
            stack.append(child->id);
        }
    }
    sortThreadsByActivity(result);
    return result;
}

template <typename Rooms>
ThreadActivity descendantActivityOf(const Rooms& rooms, const QString& rootRoomId)
{
    ThreadActivity activity;
    for (const auto& held : rooms) {
        const ChatRoom& room = heldRoom(held);
        if (room.id == rootRoomId || !room.parentRoomId)
            continue;
        if (room.rootRoomId.value_or(*room.parentRoomId) != rootRoomId)
            continue;
        activity.unreadCount += room.unreadCount;
        activity.unreadMentionCount += room.unreadMentionCount;
    }
    return activity;
}

} // namespace

ThreadsByParent threadsByParent(const QList<ChatRoom>& rooms)
{
    return threadsByParentOf(rooms);
}

ThreadsByParent threadsByParent(const QList<std::shared_ptr<const ChatRoom>>& rooms)
{
    return threadsByParentOf(rooms);
}

RoomsByMessage threadsBySourceMessage(const QList<ChatRoom>& rooms)
{
    return threadsBySourceMessageOf(rooms);
}

RoomsByMessage threadsBySourceMessage(const QList<std::shared_ptr<const ChatRoom>>& rooms)
{
    return threadsBySourceMessageOf(rooms);
}

RoomsByMessage asidesByMessage(const QList<ChatRoom>& rooms)
{
    return asidesByMessageOf(rooms);
}

RoomsByMessage asidesByMessage(const QList<std::shared_ptr<const ChatRoom>>& rooms)
{
    return asidesByMessageOf(rooms);
}

QList<ChatRoom> threadsUnder(const QList<ChatRoom>& rooms, const QString& rootRoomId)
{
    return threadsUnderOf(rooms, rootRoomId);
}

QList<ChatRoom> threadsUnder(const QList<std::shared_ptr<const ChatRoom>>& rooms, const QString& rootRoomId)
{
    return threadsUnderOf(rooms, rootRoomId);
}

ThreadActivity descendantActivity(const QList<ChatRoom>& rooms, const QString& rootRoomId)
{
    return descendantActivityOf(rooms, rootRoomId);
}

ThreadActivity descendantActivity(const QList<std::shared_ptr<const ChatRoom>>& rooms, const QString& rootRoomId)
{
    return descendantActivityOf(rooms, rootRoomId);
}

QList<ChatRoom> conversationTree(const QList<ChatRoom>& rooms, const QString& roomId)
{
    QHash<QString, const ChatRoom*> byId;
    for (const ChatRoom& room : rooms)
        byId.insert(room.id, &room);
    const auto start = byId.constFind(roomId);
    if (start == byId.constEnd())
        return {};
    const QString rootId = threadTreeRootId(**start, byId);
    const auto root = byId.constFind(rootId);
    if (root == byId.constEnd())
        return {};
    QList<ChatRoom> members;
    for (const ChatRoom& room : rooms) {
        // The root itself only has a parent in a loop of parent links: it is listed once, first.
        if (room.parentRoomId && !room.isPending && room.id != rootId && threadTreeRootId(room, byId) == rootId)
            members.append(room);
    }
    sortThreadsByActivity(members);
    members.prepend(**root);
    return members;
}

bool canStartThread(const ChatRoom* room)
{
    return room && (!room->externalSource || room->externalSource->isEmpty()) && room->threadDepth < 5
           && isThreadableRoomType(room->type);
}

bool offersStartThread(const ChatRoom& room, const ChatMessage& message, const RoomsByMessage& threadsBySourceMessage)
{
    return canStartThread(&room) && !threadsBySourceMessage.contains(message.id);
}

ChatRoom roomForCreatedThread(const ChatRoom& thread, const ChatMessage& firstMessage)
{
    ChatRoom room = thread;
    if (!room.lastMessageId)
        room.lastMessageId = firstMessage.id;
    if (!room.lastMessageAt)
        room.lastMessageAt = firstMessage.createdAt;
    if (!room.lastMessageContent)
        room.lastMessageContent = firstMessage.content;
    if (!room.lastMessageSender)
        room.lastMessageSender = firstMessage.senderName;
    if (!room.lastMessageSenderId)
        room.lastMessageSenderId = firstMessage.senderId;
    if (!room.lastMessageSenderKind)
        room.lastMessageSenderKind = firstMessage.actorKind;
    if (!room.replyCount)
        room.replyCount = room.sourceMessageId ? 1 : 0;
    if (!room.replyCountAt)
        room.replyCountAt = firstMessage.createdAt;
    return room;
}

bool isDormantRoom(const ChatRoom& room)
{
    return (room.type == ChatRoomType::document || room.type == ChatRoomType::task) && !room.parentRoomId
           && !room.lastMessageAt && !room.lastMessageId;
}

bool canEditRoomIdentity(const ChatRoom* room, const std::optional<QString>& viewerId)
{
    return room && viewerId && ChatRoomExtensions::canEditIdentity(*room, *viewerId);
}

bool viewerMayManageRoom(const ChatRoom& room, const std::optional<QString>& viewerId)
{
    if (viewerId && room.createdBy == *viewerId)
        return true;
    if (room.viewerMayManage)
        return *room.viewerMayManage;
    return canEditRoomIdentity(&room, viewerId);
}

bool viewerMayShareThread(const ChatRoom& thread, const ChatRoom* parent, const std::optional<QString>& viewerId)
{
    if (thread.viewerMayShare)
        return *thread.viewerMayShare;
    if (!thread.parentRoomId || !thread.inheritsMembership)
        return false;
    return canEditRoomIdentity(&thread, viewerId) || canEditRoomIdentity(parent, viewerId);
}

} // namespace tolvik
