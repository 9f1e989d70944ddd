#include "providers/tasks/store/task_state_changes.h"

#include "models/tasks/records/task_patch.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// One held copy of a task that may join a subtree: how many of its distinct parents are
// not in the subtree yet.
struct SubtreeCandidate
{
    const Task* task;
    int missingParents;
};

void subtreeCollectCandidate(const Task& task, QList<SubtreeCandidate>& candidates,
                             QHash<QString, QList<qsizetype>>& byParent)
{
    if (task->parentLinkIds.isEmpty())
        return;
    const qsizetype index = candidates.size();
    int distinct = 0;
    for (qsizetype i = 0; i < task->parentLinkIds.size(); ++i) {
        const QString& parent = task->parentLinkIds.at(i);
        bool seen = false;
        for (qsizetype j = 0; j < i && !seen; ++j)
            seen = task->parentLinkIds.at(j) == parent;
        if (seen)
            continue;
        ++distinct;
        byParent[parent].append(index);
    }
    candidates.append({&task, distinct});
}

} // namespace

QSet<QString> taskSubtreeIds(const TaskState& state, const QString& rootId)
{
    // A worklist over a parent index instead of repeated passes: the same fixed point, but a
    // deep chain costs one visit per link rather than one pass per level.
    QList<SubtreeCandidate> candidates;
    QHash<QString, QList<qsizetype>> byParent;
    for (const Task& task : state.tasks)
        subtreeCollectCandidate(task, candidates, byParent);
    for (const QList<Task>& children : state.subtasksByParent)
        for (const Task& task : children)
            subtreeCollectCandidate(task, candidates, byParent);

    QSet<QString> subtree{rootId};
    QList<QString> joined{rootId};
    while (!joined.isEmpty()) {
        const QString parent = joined.takeLast();
        const auto found = byParent.constFind(parent);
        if (found == byParent.constEnd())
            continue;
        for (const qsizetype index : *found) {
            SubtreeCandidate& candidate = candidates[index];
            if (--candidate.missingParents != 0)
                continue;
            const QString& id = (*candidate.task)->id;
            if (!subtree.contains(id)) {
                subtree.insert(id);
                joined.append(id);
            }
        }
    }
    return subtree;
}

TaskState taskStateWithoutSubtree(const TaskState& state, const QString& rootId)
{
    const QSet<QString> subtree = taskSubtreeIds(state, rootId);
    const auto outside = [&subtree](const Task& task) { return !subtree.contains(task->id); };

    QList<Task> tasks;
    tasks.reserve(state.tasks.size());
    for (const Task& task : state.tasks)
        if (outside(task))
            tasks.append(task);

    bool childrenChanged = false;
    QMap<QString, QList<Task>> children;
    for (auto it = state.subtasksByParent.cbegin(); it != state.subtasksByParent.cend(); ++it) {
        if (subtree.contains(it.key())) {
            childrenChanged = true;
            continue;
        }
        QList<Task> kept;
        for (const Task& child : it.value())
            if (outside(child))
                kept.append(child);
        if (kept.size() != it.value().size()) {
            childrenChanged = true;
            children.insert(it.key(), std::move(kept));
        } else {
            children.insert(it.key(), it.value());
        }
    }

    const bool selectionGoes = state.selectedTask && subtree.contains((*state.selectedTask)->id);
    const bool tasksChanged = tasks.size() != state.tasks.size();
    if (!tasksChanged && !childrenChanged && !selectionGoes)
        return state;

    TaskState next = state;
    if (tasksChanged)
        next.tasks = std::move(tasks);
    if (childrenChanged)
        next.subtasksByParent = std::move(children);
    if (selectionGoes)
        next.selectedTask.reset();
    return next;
}

Task _keepUnsent(const Task& serverTask, const Task& localTask, const QStringList& fields)
{
    if (fields.isEmpty())
        return serverTask;
    TaskPatchMap local;
    for (const QString& field : fields)
        local.set(field, taskFieldValue(localTask, field));
    return applyTaskPatch(serverTask, local);
}

TaskState taskStateWithServerTask(const TaskState& state, const Task& serverTask, const QStringList& ownedFields)
{
    const QString& id = serverTask->id;
    const auto holds = [&id](const QList<Task>& list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i)->id == id)
                return i;
        return qsizetype(-1);
    };
    const bool asTemplate =
        holds(state.templates) >= 0 || (serverTask->isTemplate && serverTask->parentLinkIds.isEmpty());
    const auto merged = [&](const Task& held) {
        return _keepUnsent(serverTask.withCountsFrom(held), held, ownedFields);
    };

    TaskState next = state;
    QList<Task>& list = asTemplate ? next.templates : next.tasks;
    const qsizetype at = holds(list);
    Task result = serverTask;
    if (at >= 0) {
        result = merged(list.at(at));
        list[at] = result;
    } else if (asTemplate) {
        list.prepend(serverTask);
    } else {
        list.append(serverTask);
    }

    // Child lists hold their own copies; each is merged over what it held.
    QList<std::pair<QString, qsizetype>> heldAsChild;
    for (auto it = state.subtasksByParent.cbegin(); it != state.subtasksByParent.cend(); ++it)
        if (const qsizetype child = holds(it.value()); child >= 0)
            heldAsChild.append({it.key(), child});
    for (const auto& [parent, child] : heldAsChild) {
        QList<Task>& children = next.subtasksByParent[parent];
        children[child] = merged(children.at(child));
    }

    if (next.selectedTask && (*next.selectedTask)->id == id)
        next.selectedTask = at >= 0 ? result : merged(*next.selectedTask);
    return next;
}

void layLocalWritesOverRead(QList<Task>& tasks, QMap<QString, QList<Task>>& children, const TaskState& held,
                            const std::function<QStringList(const QString& taskId)>& ownedFields,
                            const QSet<QString>& deleting)
{
    QHash<QString, Task> heldById;
    const auto note = [&heldById](const QList<Task>& list) {
        for (const Task& task : list)
            heldById.insert(task->id, task);
    };
    note(held.tasks);
    for (auto it = held.subtasksByParent.cbegin(); it != held.subtasksByParent.cend(); ++it)
        note(it.value());

    const auto relay = [&](QList<Task>& list) {
        QSet<QString> present;
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const QString id = list.at(i)->id;
            if (deleting.contains(id)) {
                list.removeAt(i);
                continue;
            }
            present.insert(id);
            const auto local = heldById.constFind(id);
            if (local == heldById.cend())
                continue;
            const QStringList fields = ownedFields ? ownedFields(id) : QStringList();
            if (!fields.isEmpty())
                list[i] = _keepUnsent(list.at(i), *local, fields);
        }
        return present;
    };

    const QSet<QString> inTop = relay(tasks);
    for (const Task& task : held.tasks) {
        if (held.pendingCreates.contains(task->id) && !inTop.contains(task->id) && !deleting.contains(task->id))
            tasks.append(task);
    }
    for (auto it = children.begin(); it != children.end(); ++it)
        relay(it.value());
    for (auto it = held.subtasksByParent.cbegin(); it != held.subtasksByParent.cend(); ++it) {
        for (const Task& task : it.value()) {
            if (!held.pendingCreates.contains(task->id) || deleting.contains(task->id))
                continue;
            QList<Task>& list = children[it.key()];
            const bool listed = std::any_of(list.cbegin(), list.cend(),
                                            [&task](const Task& child) { return child->id == task->id; });
            if (!listed)
                list.append(task);
        }
    }
}

} // namespace tolvik
