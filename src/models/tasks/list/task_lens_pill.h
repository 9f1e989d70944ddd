#pragma once

#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_lens.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvik {

// The pills that jump between the task lenses, in the order they are shown.
enum class TaskLensPill { all, mine, cycles, templates, trash };

// "All", "My issues", "Cycles", "Templates", "Trash".
QString taskLensPillLabel(TaskLensPill pill);

// The pill marked active for what the workspace shows; first match wins: a cycles page, the
// templates lens, the trash, no active filter (all), my issues even beside other filters.
// None when no pill describes the filters.
std::optional<TaskLensPill> activeTaskLensPill(const TaskFilters& filters, TaskLens lens, QStringView path);

} // namespace tolvik
