#pragma once

namespace tolvik {

class StateContainer;

// Gives the room's side slot the meeting details beside a room, the details opener of thread
// rows and the schedule-meeting dialog.
void installMeetingViews(StateContainer& state);

} // namespace tolvik
