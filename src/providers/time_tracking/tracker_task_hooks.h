#pragma once

#include "models/tasks/records/new_task.h"
#include "models/tasks/records/task.h"
#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// What the tracker takes of the window's task list, which the tasks feature (ranked above the
// tracker) installs: installTrackerTaskHooks. Unset, the tracker knows no task and makes none.
struct TrackerTaskHooks
{
    std::function<QList<Task>(StateContainer& state)> tasks;
    // The made task; none when it was not made.
    std::function<QCoro::Task<std::optional<Task>>(StateContainer& state, NewTaskRequest request)> createTask;
};

using TrackerTaskHooksHolder = HooksHolder<TrackerTaskHooks>;

extern const Provider<TrackerTaskHooksHolder> trackerTaskHooksProvider;

// The window's tasks through the installed hook; none installed: no task.
QList<Task> trackerWindowTasks(StateContainer& state);

} // namespace tolvik
