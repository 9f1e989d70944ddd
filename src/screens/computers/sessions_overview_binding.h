#pragma once

#include <QString>

namespace tolvik {

class SessionsOverview;
class StateContainer;

// "All sessions" bound to the window's task terminals and task list, for the viewer showing
// `currentExecutionId`: every terminal run of the user is read once it shows, and a tapped session
// replaces the current location with its task's terminal.
SessionsOverview* makeBoundSessionsOverview(StateContainer& state, const QString& currentExecutionId);

} // namespace tolvik
