#pragma once

namespace tolvik {

class StateContainer;

// Lends the tracker the window's task list and its task creation (trackerTaskHooksProvider).
void installTrackerTaskHooks(StateContainer& state);

} // namespace tolvik
