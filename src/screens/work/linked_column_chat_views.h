#pragma once

namespace tolvik {

class StateContainer;

// Installs the linked-work parts the chat screens reach through their link views: a linked
// column around the chat takes an item first, an entity's draft opens with the draft shown,
// and a room's side column shows a goal, room, thread or terminal as the linked column does.
// Part of installLinkedWork.
void installLinkedColumnChatViews(StateContainer& state);

} // namespace tolvik
