#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_lens.h"
#include "providers/tasks/store/task_notifier.h"

#include <algorithm>

namespace tolvik {

namespace {

const QStringList& derivedListParentsOf(const Task& task, const QHash<QString, QStringList>& parentLinksByTask)
{
    const auto linked = parentLinksByTask.constFind(task->id);
    return linked != parentLinksByTask.cend() ? *linked : task->parentLinkIds;
}

bool derivedListIsPlanningParent(const std::optional<TaskPlanningRole>& role)
{
    return role == TaskPlanningRole::goal || role == TaskPlanningRole::strategy
           || role == TaskPlanningRole::milestone;
}

} // namespace

bool isTasksRoot(const Task& task, const QHash<QString, QStringList>& parentLinksByTask)
{
    if (task->planningRole)
        return *task->planningRole == TaskPlanningRole::project;
    const QList<TaskParentLink>& links = task->parentLinks;
    for (const QString& parentId : derivedListParentsOf(task, parentLinksByTask)) {
        const bool underPlanning = std::any_of(links.cbegin(), links.cend(), [&](const TaskParentLink& link) {
            return link.parentId == parentId && derivedListIsPlanningParent(link.parentPlanningRole);
        });
        // A parent that is a task (or of no known role) puts the row under it.
        if (!underPlanning)
            return false;
    }
    return true;
}

QList<Task> TaskState::lensRows() const
{
    return lensConfig(lens).source == TaskLensSource::templates ? templates : tasks;
}

QList<Task> TaskState::_listRows() const
{
    QList<Task> rows = lensRows();
    const bool anyMilestone = std::any_of(rows.cbegin(), rows.cend(), [](const Task& task) {
        return task->skillTags.contains(kMilestoneSkillTag);
    });
    // Without milestones the list stays the shared one, so what compares it by identity holds.
    if (anyMilestone)
        rows.removeIf([](const Task& task) { return task->skillTags.contains(kMilestoneSkillTag); });
    return rows;
}

QList<Task> TaskState::_standingRows() const
{
    QList<Task> rows = _listRows();
    rows.removeIf([this](const Task& task) { return !isTasksRoot(task, parentMissionsByTask); });
    return rows;
}

qsizetype TaskState::standingTaskCount() const
{
    return _standingRows().size();
}

QList<Task> TaskState::flatFilteredTasks() const
{
    return tolvik::filteredTasks(_standingRows(), filtersForLens(filters, lens), currentUserId);
}

std::optional<MyIssuesTree<Task>> TaskState::myIssuesTree() const
{
    const TaskFilters lensFilters = filtersForLens(filters, lens);
    if (lensFilters.assignee != TaskAssigneeFilter::myIssues)
        return std::nullopt;
    const QList<Task> rows = _listRows();
    QSet<QString> matched;
    for (const Task& task : tolvik::filteredTasks(rows, lensFilters, currentUserId))
        matched.insert(task->id);
    return tolvik::myIssuesTree(
        rows, matched, [](const Task& task) { return task->id; },
        [this](const Task& task) -> const QStringList& { return derivedListParentsOf(task, parentMissionsByTask); });
}

QList<Task> TaskState::_sortedTreeRows(const MyIssuesTree<Task>& tree) const
{
    const TaskFilters lensFilters = filtersForLens(filters, lens);
    TaskFilters sortOnly;
    sortOnly.assignee = TaskAssigneeFilter::all;
    sortOnly.sortField = lensFilters.sortField;
    sortOnly.sortDirection = lensFilters.sortDirection;
    return tolvik::filteredTasks(tree.roots, sortOnly, currentUserId);
}

QList<Task> TaskState::filteredTasks() const
{
    const auto tree = myIssuesTree();
    return tree ? _sortedTreeRows(*tree) : flatFilteredTasks();
}

} // namespace tolvik
