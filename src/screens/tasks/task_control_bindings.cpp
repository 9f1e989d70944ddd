#include "screens/tasks/task_control_bindings.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_status_controls.h"

#include <QPointer>

#include <memory>

namespace tolvik {

void bindTaskStatusMenu(TaskStatusMenu& menu, StateContainer& state)
{
    QPointer<TaskNotifier> store(&state.read(taskProvider));
    QObject::connect(&menu, &TaskStatusMenu::statusChangeRequested, &menu,
                     [store](const QString& taskId, TaskStatus status) {
                         if (store)
                             spawn(store->edits().updateTaskStatus(taskId, status), "change a task's status");
                     });
}

void bindTaskTrackingIndicator(TaskTrackingIndicator& mark, StateContainer& state)
{
    auto& gamification = state.read(isGamificationAvailableProvider);
    auto& tracking = state.read(timeTrackingProvider);
    QPointer<TaskTrackingIndicator> guard(&mark);
    QPointer<ComputedNotifier<bool>> allowed(&gamification);
    QPointer<TimeTrackingNotifier> timers(&tracking);
    const QString taskId = mark.taskId();
    auto render = [guard, allowed, timers, taskId] {
        if (guard)
            guard->setLive(allowed && timers && allowed->state() && timers->state().isLive(taskId));
    };
    listen(gamification, &mark, [render](bool) { render(); });
    listen(select(tracking, [taskId](const TimeTrackingState& s) { return s.isLive(taskId); }), &mark,
           [render](bool) { render(); });
    render();
}

} // namespace tolvik
