#include "providers/chat/rooms/embed_room_flag.h"

#include "models/chat/messages/chat_message.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/state/state_container.h"

namespace tolvik {

const FamilyProvider<ComputedNotifier<bool>, QString> inEmbedRoomProvider{
    "inEmbedRoomProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<bool>::create(c, [roomId](Watch& w) {
            if (roomId.isEmpty())
                return false;
            const std::optional<ChatRoom>& room = w.watch(roomByIdProvider(roomId));
            return room && room->type == ChatRoomType::embed;
        });
    }};

bool inEmbedRoom(StateContainer& state, const ChatMessage& message)
{
    if (!message.roomId || message.roomId->isEmpty())
        return false;
    return state.read(inEmbedRoomProvider(*message.roomId)).state();
}

} // namespace tolvik
