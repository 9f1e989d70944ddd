#pragma once

#include "models/tasks/records/task.h"

#include <QList>


namespace tolvik {

// How many of a task's subtasks are done, out of how many.
struct SubtaskProgress
{
    qint64 done = 0;
    qint64 total = 0;

    bool operator==(const SubtaskProgress&) const = default;
};

// The server's counts win; else the loaded subtasks (rows pass them); else the
// subtask ids with none counted done (cards pass no subtasks).
SubtaskProgress subtaskProgressOf(const Task& task);
SubtaskProgress subtaskProgressOf(const Task& task, const QList<Task>& loadedSubtasks);

} // namespace tolvik
