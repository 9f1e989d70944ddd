#include "providers/tasks/links/task_rooms.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

QHash<QString, QList<ChatRoom>> roomsByTask(const QList<ChatRoom>& rooms, const QList<TaskChatLink>& links)
{
    QHash<QString, const ChatRoom*> roomById;
    roomById.reserve(rooms.size());
    for (const ChatRoom& room : rooms)
        roomById.emplace(room.id, &room);

    QHash<QString, QList<ChatRoom>> byTask;
    QSet<QString> pairs;
    const auto add = [&](const QString& taskId, const ChatRoom& room) {
        const QString pair = taskId + QStringLiteral("::") + room.id;
        if (pairs.contains(pair))
            return;
        pairs.insert(pair);
        byTask[taskId].append(room);
    };
    for (const TaskChatLink& link : links) {
        const auto found = roomById.constFind(link.chatRoomId);
        if (found != roomById.constEnd())
            add(link.taskId, **found);
    }
    for (const ChatRoom& room : rooms) {
        if (room.taskId && !room.taskId->isEmpty())
            add(*room.taskId, room);
    }
    for (QList<ChatRoom>& list : byTask) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ChatRoom& a, const ChatRoom& b) { return a.createdAt < b.createdAt; });
    }
    return byTask;
}

} // namespace tolvik
