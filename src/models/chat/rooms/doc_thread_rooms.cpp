#include "models/chat/rooms/doc_thread_rooms.h"

#include <algorithm>

namespace tolvik {

QList<ChatRoom> docThreadRooms(const QList<ChatRoom>& rooms, const QString& pageId)
{
    QList<ChatRoom> threads;
    const auto discussion = std::find_if(rooms.cbegin(), rooms.cend(), [&pageId](const ChatRoom& room) {
        return room.documentId && *room.documentId == pageId;
    });
    if (discussion == rooms.cend())
        return threads;
    const QString discussionId = discussion->id;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId && *room.parentRoomId == discussionId)
            threads.append(room);
    }
    return threads;
}

} // namespace tolvik
