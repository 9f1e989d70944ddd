#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// The name pickers show a room under: the own assistant's current name for
// its room, else the resolved display name. Read, not watched. Without the
// window's chat holder the roster is left out rather than the holder made.
QString chatRoomDisplayName(StateContainer& state, const ChatRoom& room, const std::optional<QString>& currentUserId);

} // namespace tolvik
