#pragma once

namespace tolvik {

class Clock;
class StateContainer;
class TrackerMainActions;
class TrackerWendo;
class TrackerWindowHost;

// The main window's side of the desktop tracker: its assistant thread owner,
// made once per window state and loaded without waiting.
void bindDesktopTracker(StateContainer& state);
// Binds the tracker window's host to the window: the view it sends is built from this window's
// state and refreshed when the tracker changes. The actions wait for their handler (not ready).
void bindTrackerWindow(StateContainer& state, TrackerWindowHost& host, const Clock& clock);
// The thread owner bound to the window's state, or none before binding.
TrackerWendo* desktopTrackerWendo(StateContainer& state);
// Its assistant actions ("ask_wendo", "mark_wendo_read", "decide_card"), or none before binding.
TrackerMainActions* desktopTrackerActions(StateContainer& state);

} // namespace tolvik
