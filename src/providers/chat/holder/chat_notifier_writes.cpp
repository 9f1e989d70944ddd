#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/sends/room_message_writes.h"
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
    host.removals = _roomRemovals;
    _roomWrites = std::make_shared<RoomMessageWrites>(std::move(host), *_history, messages(), cache(), chatDb());
    return *_roomWrites;
}

} // namespace tolvik
