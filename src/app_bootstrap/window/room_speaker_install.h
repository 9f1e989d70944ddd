#pragma once

namespace tolvik {

class StateContainer;

// Lends the rooms' suggested people the calls' speaker rename (roomSpeakerRenamerProvider), so a
// person added from a call is named in its transcript.
void installRoomSpeakerRenamer(StateContainer& state);

} // namespace tolvik
