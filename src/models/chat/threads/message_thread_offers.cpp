#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/message_thread_offers.h"
#include "models/chat/messages/message_selection_rules.h"

#include "models/chat/messages/message_placements.h"
#include "models/chat/threads/thread_derivations.h"

namespace tolvik {

namespace {

bool threadOffersIsSourceOf(const ChatRoom& room, const ChatMessage& message)
{
    return room.sourceMessageId && *room.sourceMessageId == message.id;
}

} // namespace

bool offersReplyInThread(const ChatRoom* openRoom, const ChatMessage& message, bool delegationRow)
{
    return canStartThread(openRoom) && !threadOffersIsSourceOf(*openRoom, message) && !delegationRow
           && !message.isDeleted && message.messageType != MessageType::system;
}

const ChatRoom* roomOfferingMoves(bool movesFeatureOn, const ChatRoom* openRoom)
{
    if (!movesFeatureOn || !openRoom || openRoom->isPending)
        return nullptr;
    if (openRoom->externalSource && !openRoom->externalSource->isEmpty())
        return nullptr;
    if (openRoom->type == ChatRoomType::embed)
        return nullptr;
    return openRoom;
}

bool offersMoveToThread(const ChatRoom* movesRoom, const ChatMessage& message, bool delegationRow)
{
    return movesRoom && !delegationRow && isMovableMessage(message, movesRoom->id);
}

bool offersRemoveFromThread(const ChatRoom* movesRoom, const ChatMessage& message)
{
    return movesRoom && isPlacedIn(message, movesRoom->id) && !threadOffersIsSourceOf(*movesRoom, message);
}

} // namespace tolvik
