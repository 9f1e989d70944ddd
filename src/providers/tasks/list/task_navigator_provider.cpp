#include "providers/tasks/list/task_navigator_provider.h"

#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/teams_list_notifier.h"

namespace tolvik {

bool subtreeMatches(const QString& taskId, const QString& query, const QMap<QString, QList<Task>>& children,
                    QSet<QString>& visited)
{
    if (visited.contains(taskId))
        return false;
    visited.insert(taskId);
    const auto entry = children.constFind(taskId);
    if (entry == children.constEnd())
        return false;
    for (const Task& child : *entry) {
        if (child->title.toLower().contains(query) || child->description.toLower().contains(query))
            return true;
        if (subtreeMatches(child->id, query, children, visited))
            return true;
    }
    return false;
}

QList<Task> taskNavigatorRoots(const QList<Task>& filtered, const QList<Task>& storeTasks,
                               const QMap<QString, QList<Task>>& subtasksByParent, const QString& search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return filtered;
    QSet<QString> direct;
    direct.reserve(filtered.size());
    for (const Task& task : filtered)
        direct.insert(task->id);
    QList<Task> roots = filtered;
    for (const Task& task : storeTasks) {
        if (direct.contains(task->id))
            continue;
        QSet<QString> visited;
        if (subtreeMatches(task->id, query, subtasksByParent, visited)) {
            roots.append(task);
            // Each ancestor once, whatever the store holds twice.
            direct.insert(task->id);
        }
    }
    return roots;
}

const Computed<QList<Task>> taskNavigatorRootsProvider{"taskNavigatorRootsProvider", [](Watch& w) {
    const QList<Task>& filtered = w.watch(filteredTasksProvider);
    const TaskState& store = w.watch(taskProvider);
    return taskNavigatorRoots(filtered, store.tasks, store.subtasksByParent, store.filters.search);
}};

const Computed<QList<TaskGroup>> taskNavigatorGroupsProvider{"taskNavigatorGroupsProvider", [](Watch& w) {
    const QList<Task>& roots = w.watch(taskNavigatorRootsProvider);
    const TaskGroupBy groupBy = w.watch(taskGroupByProvider);
    const TaskState& store = w.watch(taskProvider);
    GroupingContext context;
    context.teams = w.watch(myTeamsProvider).teams;
    context.currentUserId = store.currentUserId;
    context.tasks = store.tasks;
    context.parentMissionsByTask = store.parentMissionsByTask;
    return groupTasks(roots, groupBy, context);
}};

} // namespace tolvik
