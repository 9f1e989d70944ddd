#include "providers/tasks/store/tracker_task_install.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/tracker_task_hooks.h"

namespace tolvik {

void installTrackerTaskHooks(StateContainer& state)
{
    TrackerTaskHooks hooks;
    hooks.tasks = [](StateContainer& at) { return at.read(taskProvider).state().tasks; };
    hooks.createTask = [](StateContainer& at, NewTaskRequest request) -> QCoro::Task<std::optional<Task>> {
        return at.read(taskProvider).creates().createTask(std::move(request));
    };
    state.read(trackerTaskHooksProvider).install(std::move(hooks));
}

} // namespace tolvik
