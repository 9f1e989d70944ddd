#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QString>

namespace tolvik {

// A page's comment thread rooms: those under its discussion room (the first room linked to the
// page), in the given order; none when no room is linked to it.
QList<ChatRoom> docThreadRooms(const QList<ChatRoom>& rooms, const QString& pageId);

} // namespace tolvik
