#include "models/chat/threads/thread_auto_open.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {

std::optional<ChatRoom> threadToAutoOpen(const std::optional<QString>& openRoomId,
                                         const std::optional<QString>& secondaryRoomId,
                                         const QSet<QString>& autoOpenedIds, const QList<ChatRoom>& rooms,
                                         const QSet<QString>& recentlySentIds)
{
    if (!openRoomId || recentlySentIds.isEmpty())
        return std::nullopt;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId != openRoomId || !room.sourceMessageId)
            continue;
        if (!recentlySentIds.contains(*room.sourceMessageId) || autoOpenedIds.contains(room.id))
            continue;
        if (secondaryRoomId && room.id == *secondaryRoomId)
            continue;
        return room;
    }
    return std::nullopt;
}

} // namespace tolvik
