#pragma once

namespace tolvik {

class StateContainer;

// Installs the task page where other features show a task: over a conversation (a task link
// tapped in chat) and as the item of a room's linked column, where it is marked as a column
// item (its header takes the icon forms, "Close" and "Open full page" stand in its bar).
void installTaskEditorViews(StateContainer& state);

} // namespace tolvik
