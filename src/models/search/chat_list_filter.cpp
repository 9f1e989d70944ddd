#include "models/search/chat_list_filter.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/room_held.h"

#include <QSet>

namespace tolvik {

namespace {

template<typename Item>
QList<Item> filterRooms(const QList<Item>& rooms, const QString& query,
                        const std::function<QString(const ChatRoom&)>& label)
{
    QList<Item> topLevel;
    for (const Item& item : rooms)
        if (!heldRoom(item).parentRoomId)
            topLevel.append(item);
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return topLevel;

    QSet<QString> viaThread;
    for (const Item& item : rooms) {
        const ChatRoom& room = heldRoom(item);
        if (room.parentRoomId && label(room).toLower().contains(needle))
            viaThread.insert(room.rootRoomId.value_or(*room.parentRoomId));
    }
    QList<Item> byName;
    QList<Item> byThread;
    for (const Item& item : topLevel) {
        const ChatRoom& room = heldRoom(item);
        if (label(room).toLower().contains(needle))
            byName.append(item);
        else if (viaThread.contains(room.id))
            byThread.append(item);
    }
    return byName + byThread;
}

} // namespace

QList<ChatRoom> filterChatListRooms(const QList<ChatRoom>& rooms, const QString& query,
                                    const std::function<QString(const ChatRoom&)>& label)
{
    return filterRooms(rooms, query, label);
}

QList<std::shared_ptr<const ChatRoom>> filterChatListRooms(const QList<std::shared_ptr<const ChatRoom>>& rooms,
                                                           const QString& query,
                                                           const std::function<QString(const ChatRoom&)>& label)
{
    return filterRooms(rooms, query, label);
}

} // namespace tolvik
