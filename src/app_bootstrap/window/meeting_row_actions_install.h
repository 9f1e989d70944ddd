#pragma once

namespace tolvik {

class StateContainer;

// Lends the library's meetings the call log's row menu and its writes (meetingRowActionsProvider).
void installMeetingRowActions(StateContainer& state);

} // namespace tolvik
