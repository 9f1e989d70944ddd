#pragma once

#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_view_state.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tolvik {

// What the task workspace lists: ordinary tasks or reusable templates.
enum class TaskLens { tasks, templates };
// Which list of the task store a lens shows.
enum class TaskLensSource { tasks, templates };
// A filter a lens can switch off.
enum class TaskFilterKey { assignee, status, priority, visibility, cycle };
// A control of the task page's property row and header a lens can hide.
enum class TaskEditorControl { status, dueDate, timeTracking, assignees, discussion, enrich };
// A section of the task page a lens shows even when it is empty.
enum class TaskLensSection { subtasks, rewards };

// One lens of the workspace: where its rows come from and what it offers.
struct TaskLensConfig
{
    TaskLens lens = TaskLens::tasks;
    QString route;
    TaskLensSource source = TaskLensSource::tasks;
    QList<TaskFilterKey> hiddenFilters;   // not offered, and reset by filtersForLens
    QList<TaskGroupBy> hiddenGroupings;   // grouping choices not offered
    QList<TaskEditorControl> hiddenControls;
    QList<TaskLensSection> sections;
    QString newItemLabel;
    QString emptyTitle;
    QString emptyMessage;
};

const TaskLensConfig& lensConfig(TaskLens lens);

// The filters the lens applies: each hidden filter back at its resting value.
// The stored filters stay as they are, so returning to the tasks lens brings
// the user's full filters back.
TaskFilters filtersForLens(const TaskFilters& filters, TaskLens lens);
// The count shown on the filters control for the lens.
int activeTaskFilterCount(const TaskFilters& filters, TaskLens lens);

// The lens whose root is exactly the path ("/tasks", "/tasks/templates").
std::optional<TaskLens> lensForPath(QStringView path);
// Pages inside the task workspace that are not lenses of rows: the trash,
// cycles, pipeline boards and goals.
bool isBoardLensPath(QStringView path);
// "/tasks/<one segment>" that is neither a lens root nor a board-like page.
bool isTaskDetailPath(QStringView path);
bool isPipelineBoardPath(QStringView path);
// "/tasks/boards/<key>", with "?parent=<id>" when a parent is given; both encoded.
QString pipelineBoardLocation(const QString& boardKey, const std::optional<QString>& parentId = std::nullopt);

} // namespace tolvik
