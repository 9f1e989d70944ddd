#include "models/search/chat_list_filter.h"

#include "models/chat/rooms/chat_room.h"

#include <QSet>

namespace tolvik {

QList<ChatRoom> filterChatListRooms(const QList<ChatRoom>& rooms, const QString& query,
                                    const std::function<QString(const ChatRoom&)>& label)
{
    QList<ChatRoom> topLevel;
    for (const ChatRoom& room : rooms)
        if (!room.parentRoomId)
            topLevel.append(room);
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return topLevel;

    QSet<QString> viaThread;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId && label(room).toLower().contains(needle))
            viaThread.insert(room.rootRoomId.value_or(*room.parentRoomId));
    }
    QList<ChatRoom> byName;
    QList<ChatRoom> byThread;
    for (const ChatRoom& room : topLevel) {
        if (label(room).toLower().contains(needle))
            byName.append(room);
        else if (viaThread.contains(room.id))
            byThread.append(room);
    }
    return byName + byThread;
}

} // namespace tolvik
