#pragma once

namespace tolvik {

class StateContainer;
class TrackerMainActions;
class TrackerWendo;

// The main window's side of the desktop tracker: its assistant thread owner,
// made once per window state and loaded without waiting.
void bindDesktopTracker(StateContainer& state);
// The thread owner bound to the window's state, or none before binding.
TrackerWendo* desktopTrackerWendo(StateContainer& state);
// Its assistant actions ("ask_wendo", "mark_wendo_read", "decide_card"), or none before binding.
TrackerMainActions* desktopTrackerActions(StateContainer& state);

} // namespace tolvik
