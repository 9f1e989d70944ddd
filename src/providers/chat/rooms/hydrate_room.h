#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatService;
class StateContainer;
struct ChatRoom;

// Reads one room (with its participants, the caller's unread count and mute setting) from the
// backend; none on any failure. A scope can replace it.
struct LinkedRoomRead
{
    std::function<QCoro::Task<std::optional<ChatRoom>>(QString roomId)> read;
    bool operator==(const LinkedRoomRead&) const { return false; }
};
// By default ChatService::getChatRoom of the window's account (signed out: none).
extern const Provider<ValueNotifier<LinkedRoomRead>> linkedRoomReadProvider;

// Fetches a room by id and puts it into the room list (added, or the listed
// copy replaced); none when it cannot be fetched or the signed-in account
// changed meanwhile. `service` none: linkedRoomReadProvider's read.
[[nodiscard]] QCoro::Task<std::optional<ChatRoom>> hydrateRoom(StateContainer& state, QString roomId,
                                                               ChatService* service = nullptr);

} // namespace tolvik
