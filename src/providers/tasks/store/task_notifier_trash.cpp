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

TaskTrash::TaskTrash(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

QSet<QString> TaskTrash::pendingIds() const
{
    QSet<QString> ids;
    for (const PendingDeletion& pending : _pendingDeletions)
        ids.unite(pending.doomed);
    for (const QSet<QString>& doomed : _deletesInFlight)
        ids.unite(doomed);
    return ids;
}

void TaskTrash::forgetPendingDeletions()
{
    _pendingDeletions.clear();
    _deletesInFlight.clear();
}

bool TaskTrash::hasPendingDeletion(const QString& taskId) const
{
    const auto found = _pendingDeletions.constFind(taskId);
    return found != _pendingDeletions.cend() && !(_steps.madeWrites() && _steps.madeWrites()->isStale(found->scope));
}

void TaskTrash::removeSubtree(const QSet<QString>& ids)
{
    TaskState next = _store.state();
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
    _steps.setTaskState(std::move(next));
}

QCoro::Task<TaskLifecycleAnswer> TaskTrash::sendLifecycle(std::function<QCoro::Task<bool>()> call)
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

QCoro::Task<void> TaskTrash::forgetCached(QSet<QString> ids)
{
    const std::optional<QString> userId = _steps.cacheUserId();
    if (!_steps.cache() || !userId)
        co_return;
    try {
        co_await _steps.cache()->deleteTasks(std::move(ids));
    } catch (...) {
        // The lists are right already; the next read replaces the cached copy.
        logCaughtFailure(taskTrashLog(), "removing deleted tasks from the cache", QtInfoMsg);
    }
}

QCoro::Task<bool> TaskTrash::dequeueOfflineDelete(QString taskId)
{
    if (!_steps.cache())
        co_return false;
    try {
        co_return co_await _steps.cache()->dequeueOfflineMutation(std::move(taskId));
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "taking a queued task delete back", QtInfoMsg);
        co_return false;
    }
}

QCoro::Task<bool> TaskTrash::takeBackQueuedDelete(QString rowId)
{
    if (!_steps.cache())
        co_return false;
    try {
        co_return co_await _steps.cache()->removeJournaledWrite(std::move(rowId));
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "taking a queued task delete back", QtInfoMsg);
        co_return false;
    }
}

void TaskTrash::notifyDeleted(const QString& taskId)
{
    QPointer<TaskNotifier> self(&_store);
    TaskNotice message;
    message.text = QString::fromUtf8(task_trash_messages::deleted);
    message.durationMs = TaskNotice::kLongMs;
    message.retryOnRefusal = true;
    message.undo = [self, taskId]() -> QCoro::Task<std::optional<QString>> {
        if (!self || !self->isLive())
            co_return std::nullopt;
        co_return co_await self->trash().undoDeleteTask(taskId);
    };
    _store.edits().notice(std::move(message));
}

QCoro::Task<bool> TaskTrash::deleteTask(QString taskId, bool silent)
{
    // Signed out: nowhere to send or queue it.
    if (!_steps.taskService())
        co_return false;
    const TaskState& current = _store.state();
    PendingDeletion pending;
    pending.doomed = taskSubtreeIds(current, taskId);
    pending.snapshot = TaskSubtreeSnapshot::of(current, pending.doomed);
    pending.scope = _store.writes().scope();
    const std::optional<Task> selected = current.selectedTask;
    removeSubtree(pending.doomed);
    const quint64 token = ++_nextDeleteToken;
    _deletesInFlight.insert(token, pending.doomed);

    QPointer<TaskNotifier> self(&_store);
    bool deleted = false;
    if (_store.offlineWrites().queuesWritesFor(taskId)) {
        deleted = co_await deleteOffline(std::move(taskId), std::move(pending), selected, silent);
    } else {
        auto job = [self, taskId, pending, selected, silent](const TaskWriteScope& scope) -> QCoro::Task<bool> {
            if (!self || !self->isLive())
                return []() -> QCoro::Task<bool> { co_return false; }();
            return self->trash().runDelete(scope, taskId, pending, selected, silent);
        };
        deleted = co_await _store.writes().enqueue<bool>(taskId, std::move(job), false);
    }
    if (self)
        self->trash()._deletesInFlight.remove(token);
    co_return deleted;
}

QCoro::Task<bool> TaskTrash::deleteOffline(QString taskId, PendingDeletion pending, std::optional<Task> selected,
                                           bool silent)
{
    QPointer<TaskNotifier> self(&_store);
    bool queued = false;
    if (_steps.cache()) {
        try {
            // Built first: GCC 12 rejects a nested braced list inside a co_await expression.
            Json payload = Json::object();
            payload["id"] = taskId.toStdString();
            co_await _steps.cache()->queueOfflineMutation(taskId, QString::fromLatin1(task_queue_ops::delete_),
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
        _steps.setTaskState(pending.snapshot.restoredInto(_store.state(), selected));
        if (!silent)
            _store.edits().notify(QString::fromUtf8(task_trash_messages::deleteFailed));
        co_return false;
    }
    _store.edits().persist();
    _pendingDeletions.insert(taskId, std::move(pending));
    if (!silent)
        notifyDeleted(taskId);
    co_return true;
}

// One DELETE, journaled first under its idempotency key so that a process killed before the
// answer sends it again at the next start.
QCoro::Task<bool> TaskTrash::runDelete(TaskWriteScope scope, QString taskId, PendingDeletion pending,
                                       std::optional<Task> selected, bool silent)
{
    QPointer<TaskNotifier> self(&_store);
    TaskService* service = _steps.taskService();
    TaskCacheHelper* cache = _steps.cache();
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
    bool unanswered = false;
    try {
        auto work = [service, taskId, key] { return service->deleteTask(taskId, key); };
        answer = co_await sendLifecycle(std::move(work));
    } catch (const BackendApiException& error) {
        logCaughtFailure(taskTrashLog(), "deleting a task", QtInfoMsg);
        unanswered = isUnansweredTaskWrite(error);
    } catch (...) {
        // Not sent as far as anyone knows: the tasks come back below.
        logCaughtFailure(taskTrashLog(), "deleting a task");
    }
    if (!self)
        co_return answer.sent;
    if (unanswered && journalRow && self->isLive() && !_store.writes().isStale(scope)) {
        // It may have landed: the delete stays, queued with its key, and goes out again when
        // the backend answers; the task's later writes wait behind it.
        cache->releaseJournaledWrite(*journalRow);
        _store.offlineWrites().noteBackendAway();
        _store.offlineWrites().noteQueuedWrite(taskId);
        _store.edits().persist();
        pending.queuedRow = journalRow;
        _pendingDeletions.insert(taskId, std::move(pending));
        if (!silent)
            notifyDeleted(taskId);
        co_return true;
    }
    // Without any answer in a scope that went away the row stays for the next start's replay.
    const bool unsettled = !answer.sent && !answer.refusal && !answer.unavailable && _store.writes().isStale(scope);
    if (journalRow && !unsettled) {
        try {
            static_cast<void>(co_await cache->removeJournaledWrite(*journalRow));
        } catch (...) {
            logCaughtFailure(taskTrashLog(), "removing a settled task delete from the journal");
        }
        if (!self)
            co_return answer.sent;
    }
    if (!self->isLive() || _store.writes().isStale(scope))
        co_return answer.sent;

    if (answer.sent) {
        _store.writes().forget(taskId);
        _store.writes().failures().clear(taskId);
        co_await forgetCached(pending.doomed);
        if (!self || !self->isLive() || _store.writes().isStale(scope))
            co_return true;
        _pendingDeletions.insert(taskId, std::move(pending));
        if (!silent)
            notifyDeleted(taskId);
        co_return true;
    }

    _steps.setTaskState(pending.snapshot.restoredInto(_store.state(), selected));
    if (answer.refusal) {
        _store.edits().settleRefusal(taskId, *answer.refusal, silent);
        co_return false;
    }
    const QString message = taskTrashText(answer, task_trash_messages::deleteFailed);
    _store.writes().failures().recordDeleteFailure(taskId, message);
    if (!silent)
        _store.edits().notify(message);
    co_return false;
}

QCoro::Task<std::optional<QString>> TaskTrash::undoDeleteTask(QString taskId)
{
    const auto found = _pendingDeletions.find(taskId);
    if (found == _pendingDeletions.end())
        co_return std::nullopt;
    PendingDeletion pending = std::move(*found);
    _pendingDeletions.erase(found);
    // Made for another user or workspace: nothing of it belongs in these lists.
    if (!_steps.taskService() || _store.writes().isStale(pending.scope))
        co_return std::nullopt;
    QPointer<TaskNotifier> self(&_store);
    _steps.setTaskState(pending.snapshot.restoredInto(_store.state(), std::nullopt));

    if (co_await dequeueOfflineDelete(taskId)) {
        // The delete never reached the server.
        if (self && self->isLive())
            co_await _store.edits().persistNow();
        co_return std::nullopt;
    }
    if (!self || !self->isLive())
        co_return std::nullopt;
    if (pending.queuedRow && co_await takeBackQueuedDelete(*pending.queuedRow)) {
        if (!self || !self->isLive())
            co_return std::nullopt;
        // Still away: kept as shown. Had the delete landed, the restore that follows once the
        // backend answers is what brings the task back there.
        if (_store.offlineWrites().queuesWritesFor(taskId)) {
            co_await _store.edits().persistNow();
            co_return std::nullopt;
        }
    }
    if (!self || !self->isLive())
        co_return std::nullopt;

    auto job = [self, taskId, pending](const TaskWriteScope& scope) -> QCoro::Task<TaskLifecycleAnswer> {
        if (!self || !self->isLive())
            return []() -> QCoro::Task<TaskLifecycleAnswer> { co_return TaskLifecycleAnswer{}; }();
        return self->trash().runUndoRestore(scope, taskId, pending);
    };
    TaskLifecycleAnswer unsent;
    const TaskLifecycleAnswer answer =
        co_await _store.writes().enqueue<TaskLifecycleAnswer>(taskId, std::move(job), std::move(unsent));
    if (!answer.sent)
        co_return taskTrashText(answer, task_trash_messages::restoreFailed);
    if (self && self->isLive())
        _store.edits().persist();
    co_return std::nullopt;
}

QCoro::Task<TaskLifecycleAnswer> TaskTrash::runUndoRestore(TaskWriteScope scope, QString taskId,
                                                           PendingDeletion pending)
{
    QPointer<TaskNotifier> self(&_store);
    TaskService* service = _steps.taskService();
    TaskLifecycleAnswer answer;
    try {
        auto step = [service, taskId] { return service->restoreTask(taskId); };
        answer = co_await sendLifecycle(std::move(step));
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "restoring a deleted task");
    }
    if (self && self->isLive() && !_store.writes().isStale(scope) && !answer.sent) {
        // Still deleted on the server: gone again here, and the undo may be tried again.
        removeSubtree(pending.doomed);
        _pendingDeletions.insert(taskId, std::move(pending));
    }
    co_return answer;
}

QCoro::Task<bool> TaskTrash::restoreTask(QString taskId)
{
    if (!_steps.taskService())
        co_return false;
    QPointer<TaskNotifier> self(&_store);
    // Trashed descendants come back with their ancestor: each trashed task all of whose parents
    // are restored joins, until none does.
    const QList<Task>& trash = _store.state().trashedTasks;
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
        _steps.setTaskState(_store.state().copyWith({.trashedTasks = std::move(kept)}));

    auto job = [self, taskId, taken](const TaskWriteScope& scope) -> QCoro::Task<TaskLifecycleAnswer> {
        if (!self || !self->isLive())
            return []() -> QCoro::Task<TaskLifecycleAnswer> { co_return TaskLifecycleAnswer{}; }();
        return self->trash().runTrashRestore(scope, taskId, taken);
    };
    TaskLifecycleAnswer unsent;
    const TaskLifecycleAnswer answer =
        co_await _store.writes().enqueue<TaskLifecycleAnswer>(taskId, std::move(job), std::move(unsent));
    if (!answer.sent || !self || !self->isLive())
        co_return answer.sent;

    const auto holds = [this, &taskId] {
        return std::any_of(_store.state().tasks.cbegin(), _store.state().tasks.cend(),
                           [&taskId](const Task& t) { return t->id == taskId; });
    };
    // Only the root comes back into the list; its descendants come with later reads.
    if (!holds()) {
        std::optional<Task> fetched;
        try {
            TaskService& service = *_steps.taskService();
            fetched = co_await service.getTaskById(taskId);
        } catch (...) {
            // Restored all the same; the list catches up on its next read.
            logCaughtFailure(taskTrashLog(), "reading a restored task", QtInfoMsg);
        }
        if (!self || !self->isLive())
            co_return true;
        if (fetched && !(*fetched)->deletedAt && !holds())
            _steps.setTaskState(_store.state().copyWith({.tasks = QList<Task>(_store.state().tasks) << *fetched}));
    }
    _store.edits().announce(QString::fromUtf8(task_trash_messages::restored));
    co_return true;
}

QCoro::Task<TaskLifecycleAnswer> TaskTrash::runTrashRestore(TaskWriteScope scope, QString taskId,
                                                            QMap<qsizetype, Task> taken)
{
    QPointer<TaskNotifier> self(&_store);
    TaskService* service = _steps.taskService();
    TaskLifecycleAnswer answer;
    try {
        auto work = [service, taskId] { return service->restoreTask(taskId); };
        answer = co_await sendLifecycle(std::move(work));
    } catch (...) {
        logCaughtFailure(taskTrashLog(), "restoring a task from the trash");
    }
    if (self && self->isLive() && !_store.writes().isStale(scope) && !answer.sent) {
        _steps.setTaskState(
            _store.state().copyWith({.trashedTasks = taskListWithReinserted(_store.state().trashedTasks, taken)}));
        _store.edits().notify(taskTrashText(answer, task_trash_messages::restoreFailed));
    }
    co_return answer;
}

QCoro::Task<void> TaskTrash::loadTrashedTasks()
{
    if (!_steps.taskService())
        co_return;
    QPointer<TaskNotifier> self(&_store);
    const TaskWriteScope scope = _store.writes().scope();
    _steps.setTaskState(_store.state().copyWith({.isTrashLoading = true}));
    TaskService& service = *_steps.taskService();
    try {
        QList<Task> trash = co_await service.getTrashedTasks();
        if (!self || !self->isLive())
            co_return;
        if (_store.writes().isStale(scope)) {
            // Another user's or workspace's trash.
            _steps.setTaskState(_store.state().copyWith({.isTrashLoading = false}));
            co_return;
        }
        TaskState next = _store.state().copyWith({.trashedTasks = std::move(trash), .isTrashLoading = false});
        next.trashReadError.reset();
        _steps.setTaskState(std::move(next));
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        logCaughtFailure(taskTrashLog(), "reading the trash", QtInfoMsg);
        if (!self || !self->isLive())
            co_return;
        // The last list stays on show with the failure beside it.
        TaskState next = _store.state().copyWith({.isTrashLoading = false});
        next.trashReadError = text;
        _steps.setTaskState(std::move(next));
    }
}

} // namespace tolvik
