#include "providers/time_tracking/tracker_task_hooks.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<TrackerTaskHooksHolder> trackerTaskHooksProvider{
    "trackerTaskHooksProvider", [](StateContainer&) { return std::make_unique<TrackerTaskHooksHolder>(); }};

QList<Task> trackerWindowTasks(StateContainer& state)
{
    // A copy: the hooks may be installed again while it runs.
    const auto tasks = state.read(trackerTaskHooksProvider).hooks().tasks;
    return tasks ? tasks(state) : QList<Task>{};
}

} // namespace tolvik
