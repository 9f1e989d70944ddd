// The task store's list reads.
#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "models/tasks/list/task_permissions.h"
#include "providers/state/failed_read_retry.h"
#include "providers/tasks/store/task_state_changes.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <exception>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskListReadsLog()
{
    return logCategory("tasks.store");
}

// No answer came to a read: no connection, cut off or timed out.
bool taskNotifierIsUnanswered(const std::exception_ptr& failure)
{
    const auto* error = failureAs<BackendApiException>(failure);
    return error && isUnansweredTaskWrite(*error);
}

// Long lists are sorted into their parents on the pool, so a start from a large cache holds
// the frame no longer than the state change itself.
QCoro::Task<QMap<QString, QList<Task>>> taskStoreChildrenOf(QList<Task> tasks, QHash<QString, QStringList> links)
{
    if (tasks.size() <= TaskService::kRowsMappedInPlace)
        co_return taskChildrenFromParentLinks(tasks, links);
    // Started in a statement of its own: GCC 12 destroys a lambda temporary of a co_await twice,
    // which gave the caller's list back to the heap while the store still held it.
    auto sorted = runOnPool(
        [tasks = std::move(tasks), links = std::move(links)] { return taskChildrenFromParentLinks(tasks, links); });
    co_return co_await std::move(sorted);
}

QMap<QString, QStringList> taskStoreLinkMap(const QHash<QString, QStringList>& links)
{
    QMap<QString, QStringList> map;
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QHash<QString, QStringList> taskStoreLinkHash(const QMap<QString, QStringList>& links)
{
    QHash<QString, QStringList> hash;
    hash.reserve(links.size());
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        hash.insert(it.key(), it.value());
    return hash;
}

} // namespace

void TaskListReads::forgetReads()
{
    _lastListReadAt.reset();
    _listCursor.reset();
    _listCursorKey.reset();
    _lastServerTasks.clear();
}

TaskListReads::TaskListReads(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

TaskListReads::~TaskListReads() = default;

void TaskListReads::retryAfter(const std::exception_ptr& failure)
{
    if (_retriesStopped || _store.isDisposed())
        return;
    if (!_retry) {
        TaskNotifier* store = &_store;
        _retry = std::make_unique<FailedReadRetry>(
            _steps.scheduler(),
            [store](const QString&) { spawn(store->list().loadTasks(true), "reading the task list again"); },
            [store](const QString&) { return !store->isDisposed() && store->listenerCount() > 0; });
    }
    _retry->readFailed(QString(), failure);
}

void TaskListReads::forgetRetry()
{
    if (_retry)
        _retry->forget(QString());
}

void TaskListReads::stopRetries()
{
    _retriesStopped = true;
    if (_retry)
        _retry->stop();
}

bool TaskListReads::rereadPending() const
{
    return _retry && _retry->isPending(QString());
}

std::function<QStringList(const QString& taskId)> TaskListReads::pendingWriteFields(qint64 readFrom) const
{
    const TaskWriteChain* writes = _steps.madeWrites();
    return [writes, readFrom](const QString& taskId) {
        if (!writes)
            return QStringList();
        QStringList fields = writes->writers().fieldsOwned(taskId);
        for (const QString& field : writes->writers().fieldsWrittenSince(taskId, readFrom)) {
            if (!fields.contains(field))
                fields.append(field);
        }
        return fields;
    };
}

qint64 TaskListReads::beginListRead()
{
    ++_listReadsOut;
    return _steps.madeWrites() ? _steps.madeWrites()->writers().sequence() : 0;
}

void TaskListReads::endListRead()
{
    if (--_listReadsOut != 0)
        return;
    if (_steps.madeWrites())
        _steps.madeWrites()->writers().forgetWrittenUpTo(_steps.madeWrites()->writers().sequence());
    _arrivedAt.clear();
    _goneAt.clear();
}

void TaskListReads::noteArrived(const QString& taskId)
{
    if (_listReadsOut == 0)
        return;
    _arrivedAt.insert(taskId, ++_arrivalSequence);
    _goneAt.remove(taskId);
}

void TaskListReads::noteGone(const QSet<QString>& taskIds)
{
    if (_listReadsOut == 0)
        return;
    const qint64 stamp = ++_arrivalSequence;
    for (const QString& id : taskIds) {
        _goneAt.insert(id, stamp);
        _arrivedAt.remove(id);
    }
}

void TaskListReads::layArrivalsOverRead(QList<Task>& tasks, qint64 arrivalsFrom) const
{
    if (_arrivedAt.isEmpty() && _goneAt.isEmpty())
        return;
    QSet<QString> listed;
    for (qsizetype i = tasks.size() - 1; i >= 0; --i) {
        const QString& id = tasks.at(i)->id;
        if (_goneAt.value(id, 0) > arrivalsFrom)
            tasks.removeAt(i);
        else
            listed.insert(id);
    }
    // In the store's order, after the read's own.
    for (const Task& held : _store.state().tasks) {
        if (_arrivedAt.value(held->id, 0) > arrivalsFrom && !listed.contains(held->id))
            tasks.append(held);
    }
}

QCoro::Task<bool> TaskListReads::loadTasks(bool forceRefresh, bool full)
{
    if (!_steps.isOnline()) {
        co_await loadTasksOffline();
        co_return false;
    }
    const std::optional<QString> workspaceId = _steps.activeWorkspaceId();
    const std::optional<QString> userId = _steps.signedInUserId();
    const QString cursorKey =
        userId.value_or(QStringLiteral("null")) + QLatin1Char(':') + workspaceId.value_or(QStringLiteral("null"));
    // Fresh only for the same user and workspace: after a switch the held list is another one's.
    if (!forceRefresh && _lastListReadAt && _listCursorKey == cursorKey
        && _steps.clock().now().microsSince(*_lastListReadAt) < kListFreshSeconds * 1000000)
        co_return true;
    QPointer<TaskNotifier> self(&_store);
    TaskService* service = _steps.taskService();
    TaskCacheHelper* cache = _steps.cache();
    _steps.setTaskState(_store.state().copyWith({.isLoading = true}));

    QList<Task> visible;
    QHash<QString, QStringList> parentLinks;
    const qint64 readFrom = beginListRead();
    const qint64 arrivalsFrom = _arrivalSequence;
    std::optional<QString> unansweredText;
    struct ListReadEnd
    {
        QPointer<TaskNotifier> store;
        ~ListReadEnd()
        {
            if (store && !store->isDisposed())
                store->list().endListRead();
        }
    } readEnd{self};
    try {
        if (!service)
            throw std::logic_error("nobody is signed in");
        const std::optional<QString> cursor =
            !full && _listCursorKey == cursorKey ? _listCursor : std::optional<QString>();
        std::optional<ListRead> read;
        if (cursor && !_lastServerTasks.isEmpty())
            read = co_await readTaskListChanges(workspaceId, *cursor);
        if (!self || self->isDisposed())
            co_return false;
        if (!read) {
            TaskFullRead whole = co_await service->getAllTasksWithParentLinks(workspaceId);
            if (!self || self->isDisposed())
                co_return false;
            read = ListRead{std::move(whole.asOf), std::move(whole.parentLinks), std::move(whole.tasks)};
        }
        if (!workspaceId && userId) {
            const KnownTasks known(read->tasks);
            for (const Task& task : std::as_const(read->tasks)) {
                if (TaskPermissions::canViewTask(task, *userId, known))
                    visible.append(task);
            }
        } else {
            visible = read->tasks;
        }
        visible = _steps.withHeldBlockers(std::move(visible));
        parentLinks = read->parentLinks;
        QMap<QString, QList<Task>> children = co_await taskStoreChildrenOf(visible, parentLinks);
        if (!self || self->isDisposed())
            co_return false;

        _lastListReadAt = _steps.clock().now();
        _listCursorKey = cursorKey;
        _listCursor = read->asOf;
        _lastServerTasks = std::move(read->tasks);
        // Edits, creates and deletes made while the read was out are not in it yet.
        layLocalWritesOverRead(visible, children, _store.state(), pendingWriteFields(readFrom),
                               _steps.pendingDeletionIds());
        layArrivalsOverRead(visible, arrivalsFrom);
        _steps.setTaskState(_store.state().copyWith({.tasks = visible,
                                                     .subtasksByParent = std::move(children),
                                                     .isLoading = false,
                                                     .listNotLoadedOffline = false,
                                                     .parentMissionsByTask = parentLinks,
                                                     .clearError = true,
                                                     .clearListReadError = true}));
        forgetRetry();
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        logCaughtFailure(taskListReadsLog(), "reading the task list", QtInfoMsg);
        const bool unanswered = taskNotifierIsUnanswered(std::current_exception());
        if (self && !self->isDisposed())
            self->list().retryAfter(std::current_exception());
        if (self && !self->isDisposed())
            self->list()._steps.setTaskState(self->state().copyWith(
                {.isLoading = false,
                 .error = text,
                 .listReadError = text,
                 .listNotLoadedOffline = false,
                 .clearListReadError = unanswered}));
        if (!unanswered)
            co_return false;
        unansweredText = text;
    }
    if (unansweredText) {
        // No answer is being offline: the cached list stands without the error over it, and with
        // nothing cached the list is empty, as it is offline, not an error over a list never read.
        if (!self || self->isDisposed())
            co_return false;
        co_await loadTasksOffline();
        co_return false;
    }
    if (!userId || !cache)
        co_return false;
    try {
        QString scope = workspaceId && !workspaceId->isEmpty() ? *workspaceId
                                                               : QString::fromLatin1(TaskNotifier::kPersonalScope);
        co_await cache->replaceScope(visible, std::move(scope));
        // The session's cache goes with the session: none of it is touched once the store let go.
        if (!self || self->isDisposed())
            co_return false;
        co_await cache->saveParentLinks(taskStoreLinkMap(parentLinks));
    } catch (...) {
        // The list stands; only its copy for offline use is behind.
        logCaughtFailure(taskListReadsLog(), "caching the task list", QtInfoMsg);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> TaskListReads::loadTasksOffline()
{
    QPointer<TaskNotifier> self(&_store);
    // Offline the held list (or none) is the one there is: an earlier read's error is not over it.
    if (_store.state().listReadError)
        _steps.setTaskState(_store.state().copyWith({.clearListReadError = true}));
    if (!_store.state().tasks.isEmpty())
        co_return false;
    const std::optional<QString> userId = _steps.cacheUserId();
    if (userId && _steps.cache())
        co_await fillFromCache(_steps.cacheScope(), false);
    if (!self || self->isDisposed())
        co_return false;
    // An answered read, even an empty one, is the list; with none and nothing cached it is unknown.
    const std::optional<QString> workspaceId = self->list()._steps.activeWorkspaceId();
    const QString cursorKey = self->list()._steps.signedInUserId().value_or(QStringLiteral("null")) + QLatin1Char(':')
                              + workspaceId.value_or(QStringLiteral("null"));
    const bool answered = self->list()._lastListReadAt && self->list()._listCursorKey == cursorKey;
    self->list()._steps.setTaskState(self->state().copyWith(
        {.isLoading = false, .listNotLoadedOffline = !answered && self->state().tasks.isEmpty()}));
    co_return false;
}

QCoro::Task<bool> TaskListReads::fillFromCache(QString scope, bool onlyBeforeFirstRead)
{
    QPointer<TaskNotifier> self(&_store);
    TaskCacheHelper* cache = _steps.cache();
    if (!cache)
        co_return false;
    try {
        QList<Task> tasks = co_await cache->getTasks(scope);
        if (tasks.isEmpty() || !self || self->isDisposed())
            co_return false;
        QHash<QString, QStringList> links = taskStoreLinkHash(co_await cache->getParentLinks());
        if (!self || self->isDisposed())
            co_return false;
        QMap<QString, QList<Task>> children = co_await taskStoreChildrenOf(tasks, links);
        if (!self || self->isDisposed() || (onlyBeforeFirstRead && self->list()._lastListReadAt))
            co_return false;
        self->list()._steps.setTaskState(self->state().copyWith({.tasks = std::move(tasks),
                                                   .subtasksByParent = std::move(children),
                                                   .isLoading = false,
                                                   .parentMissionsByTask = std::move(links)}));
        co_return true;
    } catch (...) {
        logCaughtFailure(taskListReadsLog(), "reading the cached task list", QtInfoMsg);
        co_return false;
    }
}

QCoro::Task<void> TaskListReads::hydrateTasksFromCache()
{
    const std::optional<QString> userId = _steps.cacheUserId();
    if (!userId || !_steps.cache())
        co_return;
    co_await fillFromCache(_steps.cacheScope(), true);
}

QCoro::Task<std::optional<TaskListReads::ListRead>>
TaskListReads::readTaskListChanges(std::optional<QString> workspaceId, QString cursor)
{
    QPointer<TaskNotifier> self(&_store);
    TaskDeltaRead delta = co_await _steps.taskService()->getAllTasksChanges(std::move(cursor), std::move(workspaceId));
    if (!self || self->isDisposed())
        co_return std::nullopt;
    QHash<QString, Task> known;
    for (const Task& task : std::as_const(_lastServerTasks))
        known.insert(task->id, task);
    // The state's copy carries the local edits the last read did not.
    for (const Task& task : _store.state().tasks)
        known.insert(task->id, task);
    QHash<QString, qsizetype> changedAt;
    for (qsizetype i = 0; i < delta.changed.size(); ++i)
        changedAt.insert(delta.changed[i]->id, i);

    ListRead read;
    read.asOf = delta.asOf;
    read.tasks.reserve(delta.ids.size());
    const QHash<QString, QStringList>& held = _store.state().parentMissionsByTask;
    for (const QString& id : std::as_const(delta.ids)) {
        const auto changed = changedAt.constFind(id);
        const bool fromChanges = changed != changedAt.cend();
        Task task;
        if (fromChanges) {
            task = delta.changed[*changed];
        } else if (const auto found = known.constFind(id); found != known.cend()) {
            task = *found;
        } else {
            co_return std::nullopt;
        }
        const TaskSubtaskPair counts = delta.subtaskCounts.value(id);
        // Only a changed count copies the record: the rest stay shared with the last read.
        if (task->subtaskCount != counts.subtasks || task->subtaskDoneCount != counts.done) {
            TaskData& data = task.edit();
            data.subtaskCount = counts.subtasks;
            data.subtaskDoneCount = counts.done;
        }
        const QStringList links = fromChanges ? delta.parentLinks.value(id) : held.value(id);
        if (!links.isEmpty())
            read.parentLinks.insert(id, links);
        read.tasks.append(std::move(task));
    }
    co_return read;
}

} // namespace tolvik
