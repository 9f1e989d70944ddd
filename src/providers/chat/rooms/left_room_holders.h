#pragma once

#include <QString>

namespace tolvik {

class StateContainer;

// Lets go of the per-room holders an open room's screen reads without listening (its composer's
// hint and audience, why it is blocked, whether the viewer is internal, its thread request,
// typists and e-mail delivery states) once the room is no longer shown. Only holders nothing
// listens to go, and only those that hold nothing the room's next open cannot read again: an
// audience the user picked or a thread request not yet taken stays.
void releaseLeftRoomHolders(StateContainer& state, const QString& roomId);

} // namespace tolvik
