#pragma once

class QWidget;

namespace tolvik {

class StateContainer;
class TaskDuplicatesSection;

// The duplicates card over the window's task store: its groups follow duplicateTaskGroupsProvider,
// and a group's delete removes every other copy quietly through the store, all at once.
TaskDuplicatesSection* makeBoundDuplicatesSection(StateContainer& state, QWidget* parent = nullptr);

} // namespace tolvik
