#include "providers/chat/chat_notifier.h"

#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/messages_notifier.h"
#include "providers/chat/room_message_writes.h"
#include "providers/state/state_container.h"
#include "services/chat/room_removals.h"

namespace tolvik {

RoomMessageWrites& ChatNotifier::roomWrites()
{
    if (_roomWrites)
        return *_roomWrites;
    RoomWritesHost host;
    host.ownerAlive = aliveGuard();
    host.openRoomId = [this] { return openRoomId(); };
    host.signedInUserId = [this] { return signedInUserId(); };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        updateChatRoomFromIncomingMessage(roomId, message);
    };
    // The window's account at the time of the removal.
    host.removals = [container = _ref]() -> RoomRemovals* {
        AccountSession* session = container->session();
        return session ? &RoomRemovals::of(*session) : nullptr;
    };
    _roomWrites = std::make_shared<RoomMessageWrites>(std::move(host), *_history, messages(), cache(), chatDb());
    return *_roomWrites;
}

} // namespace tolvik
