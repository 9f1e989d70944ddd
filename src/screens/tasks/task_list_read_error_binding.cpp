#include "screens/tasks/task_list_read_error_binding.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/list/task_list_read_error.h"

namespace tolvik {

namespace {

// Ends the line's busy state however the reload ends (a failure passes on to spawn's log).
struct TaskListRetryEnd
{
    QPointer<TaskListReadError> line;
    ~TaskListRetryEnd()
    {
        if (line)
            line->retryFinished();
    }
};

QCoro::Task<void> taskListForcedReload(QPointer<StateContainer> state, QPointer<TaskListReadError> line)
{
    const TaskListRetryEnd end{line};
    if (!state)
        co_return;
    co_await state->read(taskProvider).list().loadTasks(true);
}

} // namespace

TaskListReadErrorBinding::TaskListReadErrorBinding(StateContainer& state, TaskListReadError& line)
    : QObject(&line), _state(&state), _line(line)
{
    listen(select(state.read(taskProvider), [](const TaskState& s) { return s.listReadError; }), this,
           [this](const std::optional<QString>& error) { _line.setReadError(error); }, true);
    connect(&line, &TaskListReadError::retryRequested, this, &TaskListReadErrorBinding::retry);
}

void TaskListReadErrorBinding::retry()
{
    spawn(taskListForcedReload(_state, &_line), "task list retry");
}

} // namespace tolvik
