#include "services/chat/room_removals.h"

#include "models/chat/messages/chat_message.h"
#include "services/chat/ordered_message_store.h"

namespace tolvik {

void RoomRemovals::announce(const RoomRemoval& removal)
{
    if (removal.messageIds.isEmpty())
        return;
    Q_EMIT removed(removal);
}

bool applyRoomRemoval(OrderedMessageStore& store, const RoomRemoval& removal, const QString& roomId)
{
    bool removedAny = false;
    for (const QString& id : removal.messageIds) {
        const std::optional<ChatMessage> stored = store.getById(id);
        if (!stored)
            continue;
        if (removal.placedOnly && (!stored->roomId || *stored->roomId == roomId))
            continue;
        store.remove(id);
        removedAny = true;
    }
    return removedAny;
}

} // namespace tolvik
