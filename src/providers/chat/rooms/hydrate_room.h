#pragma once


#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class ChatService;
class StateContainer;
struct ChatRoom;

// Fetches a room by id and puts it into the room list (added, or the listed
// copy replaced); none when it cannot be fetched or the signed-in account
// changed meanwhile. `service` none: the window's session's (none while signed out).
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> hydrateRoom(StateContainer& state, QString roomId,
                                                               ChatService* service = nullptr);

} // namespace tolvik
