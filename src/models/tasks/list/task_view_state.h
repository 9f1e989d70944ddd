#pragma once

#include "core/preferences/synced_preference.h"
#include "models/tasks/list/task_filters.h"
#include "utils/json/json_fwd.h"

#include <QSet>
#include <QString>

namespace tolvik {

// How the task workspace shows its list. Wire values "list", "tabs" (shown as
// "Split"), "kanban" (shown as "Board"), "graph".
enum class TaskViewMode { list, tabs, kanban, graph };
// What the task list is grouped by. Wire values "status", "priority",
// "project", "team", "assignee", "none".
enum class TaskGroupBy { status, priority, project, team, assignee, none };

QString wireValue(TaskViewMode mode);
QString wireValue(TaskGroupBy groupBy);
// "List", "Split", "Board", "Graph".
QString displayName(TaskViewMode mode);
// "Status", "Priority", ..., "None".
QString displayName(TaskGroupBy groupBy);

// Exact, case-sensitive matches; anything else reads as list / status.
TaskViewMode taskViewModeFromString(QStringView wire);
TaskGroupBy taskGroupByFromString(QStringView wire);

// The group keys collapsed until the user says otherwise.
QSet<QString> defaultCollapsedTaskGroupKeys();

// How the user last looked at tasks, kept per user across devices in the
// synced preference "tasks.view-state"; an immutable value.
struct TaskViewState
{
    TaskFilters filters;
    TaskGroupBy groupBy = TaskGroupBy::status;
    TaskGroupBy subgroupBy = TaskGroupBy::none;
    TaskViewMode viewMode = TaskViewMode::list;
    bool filtersOpen = false;
    QSet<QString> collapsedGroupKeys = defaultCollapsedTaskGroupKeys();

    bool operator==(const TaskViewState&) const = default;
};

size_t qHash(const TaskViewState& state, size_t seed = 0);

// Never fails: anything but an object is the default state, and each key falls
// back on its own. A stored project grouping is never restored.
TaskViewState taskViewStateFromJson(const Json& value);
// The object to store: `stored` with the state written over it. Keys this code
// does not know survive, in the object and in its "filters"; "assigneeUserId" goes.
Json mergeTaskViewState(const Json& stored, const TaskViewState& state);

// The synced preference "tasks.view-state": a JSON object, {} by default.
const SyncedPreference<Json>& taskViewStatePreference();

// The stored view-state object with "listCollapsed" set.
Json withTaskListCollapsed(const Json& stored, bool collapsed);
// True only when "listCollapsed" is the boolean true.
bool taskListCollapsedFromJson(const Json& value);

} // namespace tolvik
