// The task store's deletes: the subtree leaves every list at once and comes back in place when the
// delete does not land or is undone; restores out of the trash, and the trash list.

#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "providers/tasks/store/task_state_changes.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskTrashLog()
{
    return logCategory("tasks.trash");
}

QString taskTrashText(const TaskLifecycleAnswer& answer, const char* fallback)
{
    if (answer.refusal)
        return *answer.refusal;
    if (answer.unavailable)
        return *answer.unavailable;
    return QString::fromUtf8(fallback);
}

} // namespace

TaskSubtreeSnapshot TaskSubtreeSnapshot::of(const TaskState& state, const QSet<QString>& ids)
{
    TaskSubtreeSnapshot snapshot;
    for (qsizetype i = 0; i < state.tasks.size(); ++i) {
        if (ids.contains(state.tasks[i]->id))
            snapshot.positions.insert(i, state.tasks[i]);
    }
    for (auto it = state.subtasksByParent.cbegin(); it != state.subtasksByParent.cend(); ++it) {
        if (ids.contains(it.key())) {
            snapshot.childLists.insert(it.key(), it.value());
            continue;
        }
        QMap<qsizetype, Task> removed;
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (ids.contains(it.value()[i]->id))
                removed.insert(i, it.value()[i]);
        }
        if (!removed.isEmpty())
            snapshot.childPositions.insert(it.key(), std::move(removed));
    }
    return snapshot;
}

TaskState TaskSubtreeSnapshot::restoredInto(TaskState state, const std::optional<Task>& fallbackSelection) const
{
    state.tasks = taskListWithReinserted(std::move(state.tasks), positions);
    QMap<QString, QList<Task>> children = state.subtasksByParent;
    for (auto it = childLists.cbegin(); it != childLists.cend(); ++it)
        children.insert(it.key(), it.value());
    for (auto it = childPositions.cbegin(); it != childPositions.cend(); ++it)
        children.insert(it.key(), taskListWithReinserted(children.value(it.key()), it.value()));
    state.subtasksByParent = std::move(children);
    if (!state.selectedTask)
        state.selectedTask = fallbackSelection;
    return state;
}

QList<Task> taskListWithReinserted(QList<Task> list, const QMap<qsizetype, Task>& positions)
{
    if (positions.isEmpty())
        return list;
    QSet<QString> held;
    for (const Task& task : std::as_const(list))
        held.insert(task->id);
    // QMap walks its keys in rising order.
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        if (held.contains(it.value()->id))
            continue;
        held.insert(it.value()->id);
        if (it.key() <= list.size())
            list.insert(it.key(), it.value());
        else
            list.append(it.value());
    }
    return list;
}

bool TaskNotifier::hasPendingDeletion(const QString& taskId) const
{
    const auto found = _pendingDeletions.constFind(taskId);
    return found != _pendingDeletions.cend() && !(_writes && _writes->isStale(found->scope));
}

void TaskNotifier::removeSubtree(const QSet<QString>& ids)
{
    TaskState next = state();
    next.tasks.removeIf([&ids](const Task& task) { return ids.contains(task->id); });
    QMap<QString, QList<Task>> children;
    for (auto it = next.subtasksByParent.cbegin(); it != next.subtasksByParent.cend(); ++it) {
        if (ids.contains(it.key()))
            continue;
        QList<Task> kept = it.value();
        kept.removeIf([&ids](const Task& task) { return ids.contains(task->id); });
        children.insert(it.key(), std::move(kept));
    }
    next.subtasksByParent = std::move(children);
    if (next.selectedTask && ids.contains((*next.selectedTask)->id))
        next.selectedTask.reset();
    setTaskState(std::move(next));
}

QCoro::Task<TaskLifecycleAnswer> TaskNotifier::sendLifecycle(std::function<QCoro::Task<bool>()> call)
{
    TaskLifecycleAnswer answer;
    try {
        answer.sent = co_await call();
    } catch (const TaskWriteRefusedException& refused) {
        answer.refusal = refused.refusal();
    } catch (const TaskMirrorUnavailableException& unavailable) {
        answer.unavailable = unavailable.reason();
    }
    co_return answer;
}

QCoro::Task<void> TaskNotifier::forgetCached(QSet<QString> ids)
{
    const std::optional<QString> userId = cacheUserId();
    if (!_cache || !userId)
        co_return;
    try {
        co_await _cache->deleteTasks(std::move(ids));
    } catch (...) {
        // The lists are right already; the next read replaces the cached copy.
        logCaughtFailure(taskTrashLog(), "removing deleted tasks from the cache", QtInfoMsg);
    }
}

QCoro::Task<bool> TaskNotifier::dequeueOfflineDelete(QString taskId)
{
    if (!_cache)
        co_return false;
    try {
        co_return co_await _cache->dequeueOfflineMutation(std::move(taskId));
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "taking a queued task delete back", QtInfoMsg);
        co_return false;
    }
}

void TaskNotifier::notifyDeleted(const QString& taskId)
{
    QPointer<TaskNotifier> self(this);
    TaskNotice message;
    message.text = QString::fromUtf8(task_trash_messages::deleted);
    message.durationMs = TaskNotice::kLongMs;
    message.retryOnRefusal = true;
    message.undo = [self, taskId]() -> QCoro::Task<std::optional<QString>> {
        if (!self || !self->isLive())
            co_return std::nullopt;
        co_return co_await self->undoDeleteTask(taskId);
    };
    notice(std::move(message));
}

QCoro::Task<bool> TaskNotifier::deleteTask(QString taskId, bool silent)
{
    // Signed out: nowhere to send or queue it.
    if (!_taskService)
        co_return false;
    const TaskState& current = state();
    PendingDeletion pending;
    pending.doomed = taskSubtreeIds(current, taskId);
    pending.snapshot = TaskSubtreeSnapshot::of(current, pending.doomed);
    pending.scope = writes().scope();
    const std::optional<Task> selected = current.selectedTask;
    removeSubtree(pending.doomed);

    if (queuesWritesFor(taskId))
        co_return co_await deleteOffline(std::move(taskId), std::move(pending), selected, silent);

    QPointer<TaskNotifier> self(this);
    auto job = [self, taskId, pending, selected, silent](const TaskWriteScope& scope) -> QCoro::Task<bool> {
        if (!self || !self->isLive())
            return []() -> QCoro::Task<bool> { co_return false; }();
        return self->runDelete(scope, taskId, pending, selected, silent);
    };
    co_return co_await writes().enqueue<bool>(taskId, std::move(job), false);
}

QCoro::Task<bool> TaskNotifier::deleteOffline(QString taskId, PendingDeletion pending, std::optional<Task> selected,
                                              bool silent)
{
    QPointer<TaskNotifier> self(this);
    bool queued = false;
    if (_cache) {
        try {
            // Built first: GCC 12 rejects a nested braced list inside a co_await expression.
            Json payload = Json::object();
            payload["id"] = taskId.toStdString();
            co_await _cache->queueOfflineMutation(taskId, QString::fromLatin1(task_queue_ops::delete_),
                                                  std::move(payload));
            queued = true;
        } catch (...) {
            logCaughtFailure(taskTrashLog(), "queueing an offline task delete");
        }
    }
    if (!self || !self->isLive())
        co_return queued;
    if (!queued) {
        // Kept nowhere: the tasks come back rather than look deleted.
        setTaskState(pending.snapshot.restoredInto(state(), selected));
        if (!silent)
            notify(QString::fromUtf8(task_trash_messages::deleteFailed));
        co_return false;
    }
    persist();
    _pendingDeletions.insert(taskId, std::move(pending));
    if (!silent)
        notifyDeleted(taskId);
    co_return true;
}

// One DELETE, journaled first under its idempotency key so that a process killed before the
// answer sends it again at the next start.
QCoro::Task<bool> TaskNotifier::runDelete(TaskWriteScope scope, QString taskId, PendingDeletion pending,
                                          std::optional<Task> selected, bool silent)
{
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    TaskCacheHelper* cache = _cache;
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<QString> journalRow;
    if (cache) {
        TaskJournaledWrite write;
        write.operation = QString::fromLatin1(task_queue_ops::delete_);
        write.taskId = taskId;
        write.payload = Json{{"id", taskId.toStdString()}};
        write.idempotencyKey = key;
        try {
            journalRow = co_await cache->journalWrite(std::move(write));
        } catch (...) {
            // Sent all the same; only a kill before the answer would lose it.
            logCaughtFailure(taskTrashLog(), "journaling a task delete");
        }
        if (!self || !self->isLive())
            co_return false;
    }
    TaskLifecycleAnswer answer;
    try {
        answer = co_await sendLifecycle([service, taskId, key] { return service->deleteTask(taskId, key); });
    } catch (...) {
        // Not sent as far as anyone knows: the tasks come back below.
        logCaughtFailure(taskTrashLog(), "deleting a task");
    }
    if (!self)
        co_return answer.sent;
    // Without any answer in a scope that went away the row stays for the next start's replay.
    const bool unsettled = !answer.sent && !answer.refusal && !answer.unavailable && writes().isStale(scope);
    if (journalRow && !unsettled) {
        try {
            static_cast<void>(co_await cache->removeJournaledWrite(*journalRow));
        } catch (...) {
            logCaughtFailure(taskTrashLog(), "removing a settled task delete from the journal");
        }
        if (!self)
            co_return answer.sent;
    }
    if (!self->isLive() || writes().isStale(scope))
        co_return answer.sent;

    if (answer.sent) {
        writes().forget(taskId);
        writes().failures().clear(taskId);
        co_await forgetCached(pending.doomed);
        if (!self || !self->isLive() || writes().isStale(scope))
            co_return true;
        _pendingDeletions.insert(taskId, std::move(pending));
        if (!silent)
            notifyDeleted(taskId);
        co_return true;
    }

    setTaskState(pending.snapshot.restoredInto(state(), selected));
    if (answer.refusal) {
        settleRefusal(taskId, *answer.refusal, silent);
        co_return false;
    }
    const QString message = taskTrashText(answer, task_trash_messages::deleteFailed);
    writes().failures().recordDeleteFailure(taskId, message);
    if (!silent)
        notify(message);
    co_return false;
}

QCoro::Task<std::optional<QString>> TaskNotifier::undoDeleteTask(QString taskId)
{
    const auto found = _pendingDeletions.find(taskId);
    if (found == _pendingDeletions.end())
        co_return std::nullopt;
    PendingDeletion pending = std::move(*found);
    _pendingDeletions.erase(found);
    // Made for another user or workspace: nothing of it belongs in these lists.
    if (!_taskService || writes().isStale(pending.scope))
        co_return std::nullopt;
    QPointer<TaskNotifier> self(this);
    setTaskState(pending.snapshot.restoredInto(state(), std::nullopt));

    if (co_await dequeueOfflineDelete(taskId)) {
        // The delete never reached the server.
        if (self && self->isLive())
            co_await persistNow();
        co_return std::nullopt;
    }
    if (!self || !self->isLive())
        co_return std::nullopt;

    auto job = [self, taskId, pending](const TaskWriteScope& scope) -> QCoro::Task<TaskLifecycleAnswer> {
        if (!self || !self->isLive())
            return []() -> QCoro::Task<TaskLifecycleAnswer> { co_return TaskLifecycleAnswer{}; }();
        return self->runUndoRestore(scope, taskId, pending);
    };
    const TaskLifecycleAnswer answer =
        co_await writes().enqueue<TaskLifecycleAnswer>(taskId, std::move(job), TaskLifecycleAnswer{});
    if (!answer.sent)
        co_return taskTrashText(answer, task_trash_messages::restoreFailed);
    if (self && self->isLive())
        persist();
    co_return std::nullopt;
}

QCoro::Task<TaskLifecycleAnswer> TaskNotifier::runUndoRestore(TaskWriteScope scope, QString taskId,
                                                             PendingDeletion pending)
{
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    TaskLifecycleAnswer answer;
    try {
        answer = co_await sendLifecycle([service, taskId] { return service->restoreTask(taskId); });
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "restoring a deleted task");
    }
    if (self && self->isLive() && !writes().isStale(scope) && !answer.sent) {
        // Still deleted on the server: gone again here, and the undo may be tried again.
        removeSubtree(pending.doomed);
        _pendingDeletions.insert(taskId, std::move(pending));
    }
    co_return answer;
}

QCoro::Task<bool> TaskNotifier::restoreTask(QString taskId)
{
    if (!_taskService)
        co_return false;
    QPointer<TaskNotifier> self(this);
    // Trashed descendants come back with their ancestor: each trashed task all of whose parents
    // are restored joins, until none does.
    const QList<Task>& trash = state().trashedTasks;
    QSet<QString> restored{taskId};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Task& task : trash) {
            const QStringList& parents = task->parentLinkIds;
            if (parents.isEmpty() || restored.contains(task->id))
                continue;
            if (std::all_of(parents.begin(), parents.end(), [&restored](const QString& id) { return restored.contains(id); })) {
                restored.insert(task->id);
                grew = true;
            }
        }
    }
    QMap<qsizetype, Task> taken;
    QList<Task> kept;
    for (qsizetype i = 0; i < trash.size(); ++i) {
        if (restored.contains(trash[i]->id))
            taken.insert(i, trash[i]);
        else
            kept.append(trash[i]);
    }
    if (!taken.isEmpty())
        setTaskState(state().copyWith({.trashedTasks = std::move(kept)}));

    auto job = [self, taskId, taken](const TaskWriteScope& scope) -> QCoro::Task<TaskLifecycleAnswer> {
        if (!self || !self->isLive())
            return []() -> QCoro::Task<TaskLifecycleAnswer> { co_return TaskLifecycleAnswer{}; }();
        return self->runTrashRestore(scope, taskId, taken);
    };
    const TaskLifecycleAnswer answer =
        co_await writes().enqueue<TaskLifecycleAnswer>(taskId, std::move(job), TaskLifecycleAnswer{});
    if (!answer.sent || !self || !self->isLive())
        co_return answer.sent;

    const auto holds = [this, &taskId] {
        return std::any_of(state().tasks.cbegin(), state().tasks.cend(),
                           [&taskId](const Task& t) { return t->id == taskId; });
    };
    // Only the root comes back into the list; its descendants come with later reads.
    if (!holds()) {
        std::optional<Task> fetched;
        try {
            TaskService& service = *_taskService;
            fetched = co_await service.getTaskById(taskId);
        } catch (...) {
            // Restored all the same; the list catches up on its next read.
            logCaughtFailure(taskTrashLog(), "reading a restored task", QtInfoMsg);
        }
        if (!self || !self->isLive())
            co_return true;
        if (fetched && !(*fetched)->deletedAt && !holds())
            setTaskState(state().copyWith({.tasks = QList<Task>(state().tasks) << *fetched}));
    }
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        listener(QString::fromUtf8(task_trash_messages::restored));
    co_return true;
}

QCoro::Task<TaskLifecycleAnswer> TaskNotifier::runTrashRestore(TaskWriteScope scope, QString taskId,
                                                              QMap<qsizetype, Task> taken)
{
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    TaskLifecycleAnswer answer;
    try {
        answer = co_await sendLifecycle([service, taskId] { return service->restoreTask(taskId); });
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "restoring a task from the trash");
    }
    if (self && self->isLive() && !writes().isStale(scope) && !answer.sent) {
        setTaskState(state().copyWith({.trashedTasks = taskListWithReinserted(state().trashedTasks, taken)}));
        notify(taskTrashText(answer, task_trash_messages::restoreFailed));
    }
    co_return answer;
}

QCoro::Task<void> TaskNotifier::loadTrashedTasks()
{
    if (!_taskService)
        co_return;
    QPointer<TaskNotifier> self(this);
    const TaskWriteScope scope = writes().scope();
    setTaskState(state().copyWith({.isTrashLoading = true}));
    TaskService& service = *_taskService;
    try {
        QList<Task> trash = co_await service.getTrashedTasks();
        if (!self || !self->isLive())
            co_return;
        if (writes().isStale(scope)) {
            // Another user's or workspace's trash.
            setTaskState(state().copyWith({.isTrashLoading = false}));
            co_return;
        }
        TaskState next = state().copyWith({.trashedTasks = std::move(trash), .isTrashLoading = false});
        next.trashReadError.reset();
        setTaskState(std::move(next));
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        logCaughtFailure(taskTrashLog(), "reading the trash", QtInfoMsg);
        if (!self || !self->isLive())
            co_return;
        // The last list stays on show with the failure beside it.
        TaskState next = state().copyWith({.isTrashLoading = false});
        next.trashReadError = text;
        setTaskState(std::move(next));
    }
}

} // namespace tolvik
