#include "models/tasks/list/subtask_progress.h"

#include <algorithm>

namespace tolvik {

namespace {

SubtaskProgress subtaskProgressFrom(const Task& task, const QList<Task>* loaded)
{
    SubtaskProgress progress;
    // The stored children are newer than the counts the server sent with the task.
    if (loaded) {
        progress.total = loaded->size();
        progress.done = std::count_if(loaded->begin(), loaded->end(),
                                      [](const Task& subtask) { return subtask->status == TaskStatus::done; });
        return progress;
    }
    if (task->subtaskCount)
        progress.total = *task->subtaskCount;
    else
        progress.total = task->subtaskIds.size();
    if (task->subtaskDoneCount)
        progress.done = *task->subtaskDoneCount;
    return progress;
}

} // namespace

SubtaskProgress subtaskProgressOf(const Task& task)
{
    return subtaskProgressFrom(task, nullptr);
}

SubtaskProgress subtaskProgressOf(const Task& task, const QList<Task>& loadedSubtasks)
{
    return subtaskProgressFrom(task, &loadedSubtasks);
}

} // namespace tolvik
