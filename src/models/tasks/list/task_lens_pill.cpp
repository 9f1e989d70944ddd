#include "models/tasks/list/task_lens_pill.h"

namespace tolvik {

QString taskLensPillLabel(TaskLensPill pill)
{
    switch (pill) {
    case TaskLensPill::all: return QStringLiteral("All");
    case TaskLensPill::mine: return QStringLiteral("My issues");
    case TaskLensPill::cycles: return QStringLiteral("Cycles");
    case TaskLensPill::templates: return QStringLiteral("Templates");
    case TaskLensPill::trash: return QStringLiteral("Trash");
    }
    return {};
}

std::optional<TaskLensPill> activeTaskLensPill(const TaskFilters& filters, TaskLens lens, QStringView path)
{
    if (path.startsWith(u"/tasks/cycles"))
        return TaskLensPill::cycles;
    if (lens == TaskLens::templates)
        return TaskLensPill::templates;
    if (path == u"/tasks/trash")
        return TaskLensPill::trash;
    if (activeTaskFilterCount(filters, lens) == 0)
        return TaskLensPill::all;
    if (filters.assignee == TaskAssigneeFilter::myIssues)
        return TaskLensPill::mine;
    return std::nullopt;
}

} // namespace tolvik
