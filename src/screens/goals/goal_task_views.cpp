#include "screens/goals/goal_task_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const GoalTaskViews>>> goalTaskViewsProvider{
    "goalTaskViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const GoalTaskViews>>>(nullptr);
    }};

QWidget* goalTeamSection(StateContainer& state, const Task& task, bool canEdit)
{
    const std::shared_ptr<const GoalTaskViews>& views = state.read(goalTaskViewsProvider).state();
    return views && views->teamSection ? views->teamSection(state, task, canEdit) : nullptr;
}

} // namespace tolvik
