#pragma once

#include "providers/chat/composer/message_input_state.h"

#include <memory>

namespace tolvik {

class StateContainer;

// The composer's collaborators as one window's state has them: typing through
// the window's presence service, the room list's draft previews and the
// remembered draft texts of the chat state, the typing flag per room, the
// signed-in user, and the room's audience pick.
MessageInputState::Deps messageInputDepsFor(StateContainer& state);

// Starts the composer on the window's selected room and signed-in user, then
// follows both until the composer or the state container goes.
void followSelectedRoomAndAccount(MessageInputState& composer, StateContainer& state);

// Takes the outside compose requests meant for the window's selected room
// into the composer: after the first frame, and whenever a request or the
// room changes. A request for another room stays for that room's composer.
void followComposeRequests(MessageInputState& composer, StateContainer& state);

// A composer state wired to the window: the deps above, started and following.
std::unique_ptr<MessageInputState> makeMessageInputState(StateContainer& state, MessageInputState::Callbacks callbacks);

} // namespace tolvik
