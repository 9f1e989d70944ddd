#pragma once

namespace tolvik {

class StateContainer;
class TrackerWendo;

// The main window's side of the desktop tracker: its assistant thread owner,
// made once per window state and loaded without waiting.
void bindDesktopTracker(StateContainer& state);
// The thread owner bound to the window's state, or none before binding.
TrackerWendo* desktopTrackerWendo(StateContainer& state);

} // namespace tolvik
