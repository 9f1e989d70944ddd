#include "models/tasks/list/subtask_progress.h"

#include <algorithm>

namespace tolvik {

namespace {

SubtaskProgress subtaskProgressFrom(const Task& task, const QList<Task>* loaded)
{
    SubtaskProgress progress;
    if (task->subtaskCount)
        progress.total = *task->subtaskCount;
    else if (loaded)
        progress.total = loaded->size();
    else
        progress.total = task->subtaskIds.size();
    if (task->subtaskDoneCount)
        progress.done = *task->subtaskDoneCount;
    else if (loaded)
        progress.done = std::count_if(loaded->begin(), loaded->end(),
                                      [](const Task& subtask) { return subtask->status == TaskStatus::done; });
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
