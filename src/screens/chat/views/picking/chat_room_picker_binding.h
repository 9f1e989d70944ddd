#pragma once

namespace tolvik {

class ChatRoomPickerList;
class StateContainer;

// Names the list's rooms as pickers show them (chatRoomDisplayName) and keeps the names current:
// new rooms, the signed-in user, and the own assistant's name and home room.
void bindChatRoomPickerNames(ChatRoomPickerList& list, StateContainer& state);

} // namespace tolvik
