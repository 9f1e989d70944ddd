#pragma once

#include "models/chat/rooms/chat_room.h"

#include <functional>
#include <optional>

class QObject;
class QString;

namespace tolvik {

// Follows one room as the account's room list holds it: `told` hears the room now and at each
// change, for as long as `context` lives. The screen that binds the room list hands it in.
using ThreadRoomWatch = std::function<void(const QString& roomId, QObject* context,
                                           std::function<void(const std::optional<ChatRoom>& room)> told)>;

} // namespace tolvik
