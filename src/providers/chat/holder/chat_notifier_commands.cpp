#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/sends/message_commands.h"
#include "providers/chat/sends/room_commands.h"

namespace tolvik {

MessageCommands& ChatNotifier::messageCommands()
{
    if (!_messageCommands)
        _messageCommands = std::make_shared<MessageCommands>(*this);
    return *_messageCommands;
}

RoomCommands& ChatNotifier::roomCommands()
{
    if (!_roomCommands)
        _roomCommands = std::make_shared<RoomCommands>(*this);
    return *_roomCommands;
}

} // namespace tolvik
