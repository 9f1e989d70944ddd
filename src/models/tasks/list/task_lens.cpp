#include "models/tasks/list/task_lens.h"

#include "core/links/uri_encoding.h"
#include "utils/paths/url_parts.h"

namespace tolvik {

namespace {

const TaskLensConfig& tasksLensRow()
{
    static const TaskLensConfig row{
        TaskLens::tasks,
        QStringLiteral("/tasks"),
        TaskLensSource::tasks,
        {},
        {},
        {},
        {TaskLensSection::subtasks},
        QStringLiteral("New task"),
        QStringLiteral("No tasks yet"),
        QStringLiteral("Create one to get started."),
    };
    return row;
}

const TaskLensConfig& templatesLensRow()
{
    static const TaskLensConfig row{
        TaskLens::templates,
        QStringLiteral("/tasks/templates"),
        TaskLensSource::templates,
        {TaskFilterKey::assignee, TaskFilterKey::status, TaskFilterKey::cycle},
        {TaskGroupBy::status, TaskGroupBy::assignee},
        {TaskEditorControl::status, TaskEditorControl::dueDate, TaskEditorControl::timeTracking,
         TaskEditorControl::assignees, TaskEditorControl::discussion, TaskEditorControl::enrich},
        {TaskLensSection::subtasks, TaskLensSection::rewards},
        QStringLiteral("New template"),
        QStringLiteral("No templates yet"),
        QStringLiteral("A template is a quest saved once and reused \u2014 its recommended practices become "
                       "subtasks whenever you apply it."),
    };
    return row;
}

} // namespace

const TaskLensConfig& lensConfig(TaskLens lens)
{
    return lens == TaskLens::templates ? templatesLensRow() : tasksLensRow();
}

TaskFilters filtersForLens(const TaskFilters& filters, TaskLens lens)
{
    TaskFilters narrowed = filters;
    for (const TaskFilterKey key : lensConfig(lens).hiddenFilters) {
        switch (key) {
        case TaskFilterKey::assignee:
            narrowed.assignee = TaskAssigneeFilter::all;
            narrowed.assigneeUserId.reset();
            break;
        case TaskFilterKey::status: narrowed.status.reset(); break;
        case TaskFilterKey::priority: narrowed.priority.reset(); break;
        case TaskFilterKey::visibility: narrowed.visibility = TaskVisibilityFilter::all; break;
        case TaskFilterKey::cycle: narrowed.cycleId = QStringLiteral("all"); break;
        }
    }
    return narrowed;
}

int activeTaskFilterCount(const TaskFilters& filters, TaskLens lens)
{
    return filtersForLens(filters, lens).activeFilterCount();
}

std::optional<TaskLens> lensForPath(QStringView path)
{
    if (path == u"/tasks/templates")
        return TaskLens::templates;
    if (path == u"/tasks")
        return TaskLens::tasks;
    return std::nullopt;
}

bool isBoardLensPath(QStringView path)
{
    return path == u"/tasks/trash" || path.startsWith(u"/tasks/cycles") || isPipelineBoardPath(path)
           || path == u"/tasks/goals" || path.startsWith(u"/tasks/goals/");
}

bool isTaskDetailPath(QStringView path)
{
    static constexpr QStringView prefix = u"/tasks/";
    if (isBoardLensPath(path) || lensForPath(path) || !path.startsWith(prefix))
        return false;
    const QStringView segment = path.mid(prefix.size());
    return !segment.isEmpty() && !segment.contains(u'/');
}

bool isPipelineBoardPath(QStringView path)
{
    return path.startsWith(u"/tasks/boards/");
}

QString pipelineBoardLocation(const QString& boardKey, const std::optional<QString>& parentId)
{
    QString location = QStringLiteral("/tasks/boards/") + encodeRouteId(boardKey);
    if (parentId)
        location += QStringLiteral("?parent=") + encodeQueryComponent(*parentId);
    return location;
}

} // namespace tolvik
