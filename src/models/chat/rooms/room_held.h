#pragma once

#include "models/chat/rooms/chat_room.h"

#include <memory>

namespace tolvik {

// A room as a plain value or as the room list holds it (shared), read the same way: for code
// written once over either kind of list.
inline const ChatRoom& heldRoom(const ChatRoom& room)
{
    return room;
}

inline const ChatRoom& heldRoom(const std::shared_ptr<const ChatRoom>& room)
{
    return *room;
}

} // namespace tolvik
