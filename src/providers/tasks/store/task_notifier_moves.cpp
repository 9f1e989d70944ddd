// Hierarchy moves and sibling order of the task store.
#include "providers/tasks/store/task_notifier.h"

#include "models/tasks/list/task_grouping.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QSet>

#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskMovesLog()
{
    return logCategory("tasks.moves");
}

const QString& taskMovesCycleText()
{
    static const QString text = QStringLiteral("A task cannot be moved inside its own descendants");
    return text;
}

const QString& taskMovesFailureText()
{
    static const QString text = QStringLiteral("Could not move task");
    return text;
}

qsizetype taskMovesIndexOf(const QList<Task>& list, const QString& taskId)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i)->id == taskId)
            return i;
    }
    return -1;
}

// Puts `task` over every held copy of its id; only the lists that hold it are copied.
void taskMovesReplaceIn(QList<Task>& list, const Task& task)
{
    if (taskMovesIndexOf(list, task->id) < 0)
        return;
    for (Task& held : list) {
        if (held->id == task->id)
            held = task;
    }
}

} // namespace

QList<TaskParentLink> mergeParentLinks(const QStringList& parentIds, const QList<TaskParentLink>& serverLinks,
                                       const QList<TaskParentLink>& localLinks)
{
    const auto find = [](const QList<TaskParentLink>& links, const QString& parentId) -> const TaskParentLink* {
        for (const TaskParentLink& link : links) {
            if (link.parentId == parentId)
                return &link;
        }
        return nullptr;
    };
    QList<TaskParentLink> merged;
    merged.reserve(parentIds.size());
    for (const QString& parentId : parentIds) {
        const TaskParentLink* server = find(serverLinks, parentId);
        const TaskParentLink* local = find(localLinks, parentId);
        TaskParentLink link;
        link.parentId = parentId;
        link.parentTitle = server && server->parentTitle ? server->parentTitle
                                                         : (local ? local->parentTitle : std::nullopt);
        link.parentPlanningRole = server && server->parentPlanningRole
                                      ? server->parentPlanningRole
                                      : (local ? local->parentPlanningRole : std::nullopt);
        merged.append(std::move(link));
    }
    return merged;
}

bool taskMoveWouldCycle(const QList<Task>& tasks, const QHash<QString, QStringList>& parentMissionsByTask,
                        const QString& taskId, const QString& newParentId)
{
    if (taskId == newParentId)
        return true;
    // The new parent is a descendant exactly when the task is among its ancestors, so the walk
    // goes up from the new parent through the resolved parents. Only a task without an entry
    // there (a top-level one, mostly) needs its own links: a scan of the list finds it, and an
    // index is built only once a walk needs many of those, so a deep walk costs no 10,000-id map.
    QHash<QString, const Task*> byId;
    int scansLeft = 4;
    const auto ownParentsOf = [&](const QString& id) -> const QStringList* {
        if (byId.isEmpty() && scansLeft > 0) {
            --scansLeft;
            for (const Task& task : tasks) {
                if (task->id == id)
                    return &task->parentLinkIds;
            }
            return nullptr;
        }
        if (byId.isEmpty()) {
            byId.reserve(tasks.size());
            for (const Task& task : tasks) {
                if (!byId.contains(task->id))
                    byId.insert(task->id, &task);
            }
        }
        const auto held = byId.constFind(id);
        return held != byId.cend() ? &(*held.value())->parentLinkIds : nullptr;
    };
    const auto parentsOf = [&](const QString& id) -> const QStringList* {
        const auto linked = parentMissionsByTask.constFind(id);
        return linked != parentMissionsByTask.cend() ? &*linked : ownParentsOf(id);
    };
    // Up a single line of parents (the usual shape) no set of visited ids is needed: a loop in
    // the data only runs out the budget of one step per known task.
    const qsizetype budget = parentMissionsByTask.size() + tasks.size() + 1;
    QString current = newParentId;
    for (qsizetype steps = 0;; ++steps) {
        if (steps >= budget)
            return false;
        const QStringList* parents = parentsOf(current);
        if (!parents || parents->isEmpty())
            return false;
        if (parents->size() > 1)
            break;
        if (parents->first() == taskId)
            return true;
        current = parents->first();
    }
    // Where parents branch, each id is walked once.
    QSet<QString> visited{current};
    QStringList pending{current};
    while (!pending.isEmpty()) {
        const QStringList* parents = parentsOf(pending.takeLast());
        if (!parents)
            continue;
        for (const QString& parentId : *parents) {
            if (parentId == taskId)
                return true;
            const qsizetype seen = visited.size();
            visited.insert(parentId);
            if (visited.size() != seen)
                pending.append(parentId);
        }
    }
    return false;
}

QMap<QString, QList<Task>> reconcileTaskChildLists(QMap<QString, QList<Task>> lists, const Task& task,
                                                   const QStringList& parentIds,
                                                   const std::optional<QString>& beforeId,
                                                   const std::optional<QString>& targetParentId)
{
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        const qsizetype oldIndex = taskMovesIndexOf(it.value(), task->id);
        const bool isParent = parentIds.contains(it.key());
        const bool isTarget = targetParentId && it.key() == *targetParentId;
        // A list that neither holds the task nor gains it stays shared.
        if (oldIndex < 0 && !(isParent && isTarget))
            continue;
        QList<Task>& list = it.value();
        list.removeIf([&task](const Task& held) { return held->id == task->id; });
        if (!isParent)
            continue;
        if (isTarget) {
            const qsizetype before = beforeId ? taskMovesIndexOf(list, *beforeId) : -1;
            list.insert(before >= 0 ? before : list.size(), task);
        } else if (oldIndex >= 0) {
            list.insert(std::min(oldIndex, list.size()), task);
        }
    }
    return lists;
}

TaskMoves::TaskMoves(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

bool TaskMoves::holdsTask(const QString& taskId) const
{
    return _store.state().taskById(taskId).has_value();
}

bool TaskMoves::wouldCreateHierarchyCycle(const QString& taskId, const QString& newParentId) const
{
    return taskMoveWouldCycle(_store.state().tasks, _store.state().parentMissionsByTask, taskId, newParentId);
}

QList<TaskParentLink> TaskMoves::parentLinksFor(const Task& task, const QStringList& parentIds,
                                                const std::optional<TaskParentLink>& extraLink) const
{
    QHash<QString, TaskParentLink> byParent;
    for (const TaskParentLink& link : task->parentLinks)
        byParent.insert(link.parentId, link);
    if (extraLink)
        byParent.insert(extraLink->parentId, *extraLink);
    QList<TaskParentLink> links;
    links.reserve(parentIds.size());
    for (const QString& parentId : parentIds) {
        if (const auto found = byParent.constFind(parentId); found != byParent.cend()) {
            links.append(*found);
            continue;
        }
        TaskParentLink made;
        made.parentId = parentId;
        if (const std::optional<Task> parent = _store.state().taskById(parentId)) {
            made.parentTitle = (*parent)->title;
            made.parentPlanningRole = (*parent)->planningRole;
        }
        links.append(std::move(made));
    }
    return links;
}

QMap<QString, QList<Task>> TaskMoves::withFirstChild(QMap<QString, QList<Task>> lists,
                                                     const std::optional<QString>& targetParentId,
                                                     const Task& task) const
{
    if (!targetParentId || lists.contains(*targetParentId))
        return lists;
    const std::optional<Task> parent = _store.state().taskById(*targetParentId);
    if (!parent || (*parent)->subtaskCount.value_or(0) != 0)
        return lists;
    lists.insert(*targetParentId, QList<Task>{task});
    return lists;
}

void TaskMoves::setMovedTask(const Task& task, const QStringList& parents, QMap<QString, QList<Task>> lists)
{
    TaskState next = _store.state();
    if (parents.isEmpty())
        next.parentMissionsByTask.remove(task->id);
    else
        next.parentMissionsByTask.insert(task->id, parents);
    taskMovesReplaceIn(next.tasks, task);
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (taskMovesIndexOf(it.value(), task->id) >= 0)
            taskMovesReplaceIn(it.value(), task);
    }
    next.subtasksByParent = std::move(lists);
    if (next.selectedTask && (*next.selectedTask)->id == task->id)
        next.selectedTask = task;
    _steps.setTaskState(std::move(next));
}

QCoro::Task<bool> TaskMoves::moveHierarchy(QString taskId, std::optional<QString> sourceParentId,
                                           std::optional<QString> targetParentId, TaskMoveOptions options)
{
    QPointer<TaskNotifier> self(&_store);
    const std::optional<Task> start = _store.state().taskById(taskId);
    if (!start || !_steps.taskService() || (targetParentId && *targetParentId == taskId)
        || (options.add && !targetParentId))
        co_return false;
    if (targetParentId && wouldCreateHierarchyCycle(taskId, *targetParentId)) {
        if (!options.silent)
            _store.edits().notify(taskMovesCycleText());
        co_return false;
    }

    // What a move changes on a task: everything else stays as the current copy has it.
    const QStringList savedParentLinkIds = (*start)->parentLinkIds;
    const QList<TaskParentLink> savedParentLinks = (*start)->parentLinks;
    const std::optional<QStringList> savedParents = [&]() -> std::optional<QStringList> {
        const auto entry = _store.state().parentMissionsByTask.constFind(taskId);
        if (entry == _store.state().parentMissionsByTask.cend())
            return std::nullopt;
        return *entry;
    }();
    const QMap<QString, QList<Task>> savedLists = _store.state().subtasksByParent;

    QStringList parents = savedParents.value_or((*start)->parentLinkIds);
    if (!options.add && sourceParentId)
        parents.removeAll(*sourceParentId);
    // A removal only takes the source away, as the server does.
    if (targetParentId && !options.remove && !parents.contains(*targetParentId))
        parents.append(*targetParentId);
    if (!options.add && !sourceParentId && !targetParentId)
        parents.clear();

    Task moved = *start;
    {
        TaskData& data = moved.edit();
        data.parentLinkIds = parents;
        data.parentLinks = parentLinksFor(*start, parents, options.targetLink);
    }
    setMovedTask(moved, parents,
                 withFirstChild(reconcileTaskChildLists(_store.state().subtasksByParent, moved, parents,
                                                        options.beforeTaskId, targetParentId),
                                targetParentId, moved));
    _store.edits().markTaskSaving(taskId);

    std::optional<Task> answer;
    try {
        answer = co_await _steps.taskService()->updateHierarchy(taskId, sourceParentId, targetParentId, options.add,
                                                               options.remove, options.beforeTaskId);
        if (!answer)
            throw std::runtime_error("Hierarchy update was refused");
    } catch (...) {
        logCaughtFailure(taskMovesLog(), "moving a task", QtInfoMsg);
        answer.reset();
    }
    if (!self || !_store.isLive())
        co_return false;

    // Edits made while the move was on its way stay: only the hierarchy of the current copy
    // changes, and only this task's place in the parent map and child lists.
    const std::optional<Task> current = _store.state().taskById(taskId);
    if (!answer) {
        if (current) {
            Task restored = *current;
            TaskData& data = restored.edit();
            data.parentLinkIds = savedParentLinkIds;
            data.parentLinks = savedParentLinks;
            QMap<QString, QList<Task>> lists = _store.state().subtasksByParent;
            for (auto it = lists.begin(); it != lists.end();) {
                const auto saved = savedLists.constFind(it.key());
                const qsizetype savedIndex = saved != savedLists.cend() ? taskMovesIndexOf(*saved, taskId) : -1;
                if (taskMovesIndexOf(it.value(), taskId) >= 0 || savedIndex >= 0) {
                    it.value().removeIf([&taskId](const Task& held) { return held->id == taskId; });
                    if (savedIndex >= 0)
                        it.value().insert(std::min(savedIndex, it.value().size()), restored);
                }
                // A list the move made for a parent without children goes with it.
                if (saved == savedLists.cend() && it.value().isEmpty())
                    it = lists.erase(it);
                else
                    ++it;
            }
            setMovedTask(restored, savedParents.value_or(QStringList()), std::move(lists));
        }
        _store.edits().failTaskSave(taskId, taskMovesFailureText());
        if (!options.silent)
            _store.edits().notify(taskMovesFailureText());
        co_return false;
    }

    const QStringList serverParents = (*answer)->parentLinkIds;
    if (current) {
        Task settled = *current;
        TaskData& data = settled.edit();
        data.parentLinkIds = serverParents;
        data.parentLinks =
            mergeParentLinks(serverParents, (*answer)->parentLinks, parentLinksFor(moved, serverParents, std::nullopt));
        data.position = (*answer)->position;
        data.updatedAt = (*answer)->updatedAt;
        setMovedTask(settled, serverParents,
                     reconcileTaskChildLists(_store.state().subtasksByParent, settled, serverParents,
                                             options.beforeTaskId, targetParentId));
    }
    // The move is stored once answered: the list reads below only refresh what shows.
    _store.edits().markTaskSaved(taskId);

    // Both reads start before either is awaited.
    std::optional<QCoro::Task<bool>> sourceRead;
    std::optional<QCoro::Task<bool>> targetRead;
    if (sourceParentId && savedLists.contains(*sourceParentId))
        sourceRead.emplace(_store.loadSubtasks(*sourceParentId));
    if (targetParentId && targetParentId != sourceParentId && savedLists.contains(*targetParentId))
        targetRead.emplace(_store.loadSubtasks(*targetParentId));
    if (sourceRead)
        static_cast<void>(co_await std::move(*sourceRead));
    if (targetRead)
        static_cast<void>(co_await std::move(*targetRead));
    if (!self || !_store.isLive())
        co_return true;
    _store.edits().persist();
    co_return true;
}

QCoro::Task<bool> TaskMoves::reorderOccurrence(QString taskId, std::optional<QString> beforeTaskId,
                                               std::optional<QString> parentId, QList<Task> siblings)
{
    if (parentId) {
        TaskMoveOptions within;
        within.beforeTaskId = std::move(beforeTaskId);
        co_return co_await moveHierarchy(taskId, parentId, parentId, std::move(within));
    }
    co_await applyReorder(reorderWrites(siblings, taskId, beforeTaskId));
    co_return true;
}

QCoro::Task<void> TaskMoves::applyReorder(QList<PositionWrite> writes)
{
    if (writes.isEmpty())
        co_return;
    QPointer<TaskNotifier> self(&_store);
    QHash<QString, double> positions;
    QHash<QString, std::optional<double>> before;
    for (const PositionWrite& write : std::as_const(writes)) {
        positions.insert(write.taskId, write.position);
        const std::optional<Task> held = _store.state().taskById(write.taskId);
        before.insert(write.taskId, held ? (*held)->position : std::nullopt);
    }
    const auto placeAll = [&positions](QList<Task>& list) {
        bool touched = false;
        for (const Task& task : std::as_const(list))
            touched = touched || positions.contains(task->id);
        if (!touched)
            return;
        for (Task& task : list) {
            if (const auto found = positions.constFind(task->id); found != positions.cend())
                task.edit().position = *found;
        }
    };
    TaskState next = _store.state();
    placeAll(next.tasks);
    for (auto it = next.subtasksByParent.begin(); it != next.subtasksByParent.end(); ++it)
        placeAll(it.value());
    _steps.setTaskState(std::move(next));

    for (const PositionWrite& write : std::as_const(writes)) {
        const std::optional<double> old = before.value(write.taskId);
        // Built before the await: GCC cannot take a nested braced list inside a co_await expression.
        TaskPatchMap patch{{QStringLiteral("position"), Json(write.position)}};
        TaskPatchMap rollback{{QStringLiteral("position"), old ? Json(*old) : Json()}};
        const bool stored = co_await _store.edits().updateTask(write.taskId, std::move(patch), std::move(rollback));
        if (!self || !_store.isLive())
            co_return;
        // A null position in a patch leaves the field as it is, so a task that had none gets
        // its lack of one back here.
        if (!stored && !old) {
            std::optional<Task> held = _store.state().taskById(write.taskId);
            if (held && (*held)->position == write.position) {
                held->edit().position.reset();
                _steps.replaceTask(*held);
            }
        }
    }
}

} // namespace tolvik
