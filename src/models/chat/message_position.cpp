#include "models/chat/message_position.h"

#include "models/chat/chat_message.h"

namespace tolvik {

Instant messagePositionTime(const ChatMessage& message)
{
    if (message.placedAt)
        return *message.placedAt;
    return message.movedAt ? *message.movedAt : message.createdAt;
}

} // namespace tolvik
