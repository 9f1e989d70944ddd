#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class StateContainer;
class Task;

// What a goal's pages show of the tasks feature, which sits above the goals and installs them
// (installTaskEditorViews); none: the pages leave that part out.
struct GoalTaskViews
{
    // The team section of the goal's task, bound to the window's holders.
    std::function<QWidget*(StateContainer& state, const Task& task, bool canEdit)> teamSection;
};

extern const Provider<ValueNotifier<std::shared_ptr<const GoalTaskViews>>> goalTaskViewsProvider;

// The goal task's team section from the installed views; nullptr when none are installed.
QWidget* goalTeamSection(StateContainer& state, const Task& task, bool canEdit);

} // namespace tolvik
