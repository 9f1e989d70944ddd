#pragma once


#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

struct ChatRoom;

// The conversations sidebar's filter: the top-level rooms whose label holds
// the query (any case), then the other top-level rooms that a matching thread
// belongs to (its root room, else its parent), each in the given order.
// Threads themselves are never listed. A blank query gives every top-level room.
QList<ChatRoom> filterChatListRooms(const QList<ChatRoom>& rooms, const QString& query,
                                    const std::function<QString(const ChatRoom&)>& label);
// The same over rooms held as the room list holds them: none is copied.
QList<std::shared_ptr<const ChatRoom>> filterChatListRooms(const QList<std::shared_ptr<const ChatRoom>>& rooms,
                                                           const QString& query,
                                                           const std::function<QString(const ChatRoom&)>& label);

} // namespace tolvik
