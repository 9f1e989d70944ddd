#include "providers/tasks/store/task_notifier.h"

#include "providers/tasks/store/task_state_changes.h"

#include "database/tasks/task_cache_helper.h"
#include "providers/presence/account_switch.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/sync/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/auth/supabase_auth_service.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_service.h"
#include "models/tasks/list/task_permissions.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/newest_first.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskNotifierLog()
{
    return logCategory("tasks.store");
}

// Older first, ties by id.
bool taskNotifierByCreation(const Task& a, const Task& b)
{
    if (a->createdAt != b->createdAt)
        return a->createdAt < b->createdAt;
    return a->id < b->id;
}

template<typename T>
size_t taskNotifierHashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

namespace {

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

QCoro::Task<void> taskStoreClearSyncedCache(TaskCacheHelper* cache)
{
    try {
        co_await cache->clearSyncedCache();
    } catch (...) {
        logCaughtFailure(taskNotifierLog(), "emptying the task cache");
    }
}

} // namespace

TaskFilters initialTaskStoreFilters()
{
    TaskFilters filters;
    filters.assignee = TaskAssigneeFilter::all;
    return filters;
}

TaskState TaskState::copyWith(const TaskStateChanges& c) const
{
    TaskState next = *this;
    if (c.tasks)
        next.tasks = *c.tasks;
    if (c.lens)
        next.lens = *c.lens;
    if (c.templates)
        next.templates = *c.templates;
    if (c.isTemplatesLoading)
        next.isTemplatesLoading = *c.isTemplatesLoading;
    if (c.clearSelectedTask)
        next.selectedTask.reset();
    else if (c.selectedTask)
        next.selectedTask = c.selectedTask;
    if (c.viewMode)
        next.viewMode = *c.viewMode;
    if (c.filters)
        next.filters = *c.filters;
    if (c.groupBy)
        next.groupBy = *c.groupBy;
    if (c.subgroupBy)
        next.subgroupBy = *c.subgroupBy;
    if (c.filtersOpen)
        next.filtersOpen = *c.filtersOpen;
    if (c.filtersSheetOpen)
        next.filtersSheetOpen = *c.filtersSheetOpen;
    if (c.subtasksByParent)
        next.subtasksByParent = *c.subtasksByParent;
    if (c.collapsedGroupKeys)
        next.collapsedGroupKeys = *c.collapsedGroupKeys;
    if (c.expandedTaskIds)
        next.expandedTaskIds = *c.expandedTaskIds;
    if (c.isLoading)
        next.isLoading = *c.isLoading;
    if (c.clearError)
        next.error.reset();
    else if (c.error)
        next.error = c.error;
    if (c.clearListReadError)
        next.listReadError.reset();
    else if (c.listReadError)
        next.listReadError = c.listReadError;
    if (c.trashedTasks)
        next.trashedTasks = *c.trashedTasks;
    if (c.isTrashLoading)
        next.isTrashLoading = *c.isTrashLoading;
    if (c.parentMissionsByTask)
        next.parentMissionsByTask = *c.parentMissionsByTask;
    if (c.currentUserId)
        next.currentUserId = c.currentUserId;
    if (c.taskSaveStatuses)
        next.taskSaveStatuses = *c.taskSaveStatuses;
    if (c.taskSyncFailures)
        next.taskSyncFailures = *c.taskSyncFailures;
    if (c.pendingCreates)
        next.pendingCreates = *c.pendingCreates;
    return next;
}

std::optional<Task> TaskState::taskById(const QString& taskId) const
{
    const auto find = [&taskId](const QList<Task>& list) -> const Task* {
        for (const Task& task : list) {
            if (task->id == taskId)
                return &task;
        }
        return nullptr;
    };
    if (const Task* task = find(tasks))
        return *task;
    for (const QList<Task>& children : subtasksByParent) {
        if (const Task* task = find(children))
            return *task;
    }
    if (selectedTask && (*selectedTask)->id == taskId)
        return selectedTask;
    if (const Task* task = find(trashedTasks))
        return *task;
    return std::nullopt;
}

bool TaskState::isOnServer(const QString& taskId) const
{
    if (pendingCreates.contains(taskId))
        return false;
    const auto failure = taskSyncFailures.constFind(taskId);
    return failure == taskSyncFailures.cend() || failure->kind != TaskSyncFailureKind::create;
}

QList<Task> TaskState::recentLive(const QString& teamId, int count) const
{
    return newestFirst(
        tasks, [&teamId](const Task& task) { return task->teamId == teamId && !task->deletedAt && !task->isTemplate; },
        [](const Task& task) { return std::optional<Instant>(task->updatedAt); }, count);
}

bool TaskState::operator==(const TaskState& o) const
{
    // A state that differs only in a list or map the holder replaced must still count as a
    // change, or setState would drop it: every field takes part, collections by identity.
    return tasks.isSharedWith(o.tasks) && lens == o.lens && templates.isSharedWith(o.templates)
           && isTemplatesLoading == o.isTemplatesLoading && selectedTask == o.selectedTask && viewMode == o.viewMode
           && filters == o.filters && groupBy == o.groupBy && subgroupBy == o.subgroupBy
           && filtersOpen == o.filtersOpen && filtersSheetOpen == o.filtersSheetOpen
           && subtasksByParent.isSharedWith(o.subtasksByParent) && collapsedGroupKeys == o.collapsedGroupKeys
           && expandedTaskIds == o.expandedTaskIds && isLoading == o.isLoading && error == o.error
           && listReadError == o.listReadError && trashedTasks.isSharedWith(o.trashedTasks)
           && isTrashLoading == o.isTrashLoading && parentMissionsByTask.isSharedWith(o.parentMissionsByTask)
           && currentUserId == o.currentUserId && taskSaveStatuses.isSharedWith(o.taskSaveStatuses)
           && taskSyncFailures.isSharedWith(o.taskSyncFailures) && pendingCreates == o.pendingCreates
           && trashReadError == o.trashReadError;
}

size_t qHash(const TaskState& state, size_t seed)
{
    seed = qHashMulti(seed, quintptr(state.tasks.constData()), state.tasks.size(), int(state.lens),
                      quintptr(state.templates.constData()), state.templates.size(), int(state.viewMode),
                      int(state.groupBy), int(state.subgroupBy), state.isLoading);
    seed = qHash(state.filters, seed);
    seed = taskNotifierHashOptional(state.selectedTask, seed);
    seed = taskNotifierHashOptional(state.error, seed);
    return taskNotifierHashOptional(state.listReadError, seed);
}

QMap<QString, QList<Task>> taskChildrenFromParentLinks(const QList<Task>& tasks,
                                                       const QHash<QString, QStringList>& parentLinks)
{
    QMap<QString, QList<Task>> children;
    for (const Task& task : tasks) {
        const auto linked = parentLinks.constFind(task->id);
        const QStringList& parents = linked != parentLinks.cend() ? *linked : task->parentLinkIds;
        for (const QString& parentId : parents)
            children[parentId].append(task);
    }
    for (QList<Task>& list : children) {
        std::sort(list.begin(), list.end(), taskNotifierByCreation);
        std::stable_sort(list.begin(), list.end(), [](const Task& a, const Task& b) {
            if (a->position.has_value() != b->position.has_value())
                return a->position.has_value();
            if (!a->position)
                return false;
            if (*a->position != *b->position)
                return *a->position < *b->position;
            return a->id < b->id;
        });
    }
    return children;
}

TaskNotifier::TaskNotifier(TaskNotifierDeps deps)
    : StateNotifier<TaskState>(TaskState{})
    , _clock(deps.clock)
    , _scheduler(deps.scheduler)
    , _slots(deps.slots)
    , _taskService(deps.service)
    , _cache(deps.cache)
    , _offline(deps.offline)
    , _registry(deps.registry)
    , _workspaceId(std::move(deps.workspaceId))
    , _signedInUserId(std::move(deps.signedInUserId))
    , _isOnline(std::move(deps.isOnline))
{
    Q_ASSERT(_clock && _scheduler && _slots);
    _detailDelay = taskSchedulerDelay(*_scheduler);
    _retryDelay = taskSchedulerDelay(*_scheduler);

    QPointer<TaskNotifier> self(this);
    _removeReset = _slots->add(AccountSlot::UserCacheClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->clearState();
        co_return;
    });

    if (const std::optional<QString> userId = signedInUserId())
        setTaskState(state().copyWith({.currentUserId = userId}));
    _lastWorkspaceId = activeWorkspaceId();
    _wasOnline = isOnline();
    if (_taskService)
        writes().setScopeKey(writeCacheKey(state().currentUserId));
    connectViewState(deps.syncedPreferences, deps.preferences);

    spawn(hydrateTasksFromCache(), "tasks.hydrate");
    registerWithSyncRegistry();
    _taskEvents = deps.events;
    _onGatewayOpen = std::move(deps.onGatewayOpen);
    _initializeRealtimeSync();
}

TaskNotifier::~TaskNotifier()
{
    *_alive = false;
    if (!isDisposed())
        dispose();
}

void TaskNotifier::onDispose()
{
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
    _stopRealtimeSync();
    for (TimerHandle& timer : _saveStatusTimers)
        timer.cancel();
    _saveStatusTimers.clear();
    _drainRetryTimer.cancel();
    if (_writes)
        _writes->dispose();
}

std::optional<QString> TaskNotifier::activeWorkspaceId() const
{
    return _workspaceId ? _workspaceId() : std::nullopt;
}

std::optional<QString> TaskNotifier::signedInUserId() const
{
    return _signedInUserId ? _signedInUserId() : std::nullopt;
}

bool TaskNotifier::isOnline() const
{
    return !_isOnline || _isOnline();
}

QString TaskNotifier::cacheScope() const
{
    const std::optional<QString> workspace = activeWorkspaceId();
    return workspace && !workspace->isEmpty() ? *workspace : QString::fromLatin1(kPersonalScope);
}

std::optional<QString> TaskNotifier::cacheUserId() const
{
    if (state().currentUserId)
        return state().currentUserId;
    return signedInUserId();
}

std::optional<QString> TaskNotifier::writeCacheKey(const std::optional<QString>& userId) const
{
    if (!userId)
        return std::nullopt;
    const std::optional<QString> workspace = activeWorkspaceId();
    return *userId + QLatin1Char(':') + (workspace ? *workspace : QStringLiteral("personal"));
}

TaskWriteChain& TaskNotifier::writes()
{
    if (!_writes) {
        _writes = makeWriteChain();
        QPointer<TaskNotifier> self(this);
        _writes->failures().setOnChanged([self] {
            if (self && !self->isDisposed())
                self->publishSyncFailures();
        });
    }
    return *_writes;
}

void TaskNotifier::setTaskState(TaskState next)
{
    setState(withoutStaleExpansions(std::move(next)));
}

TaskState TaskNotifier::withoutStaleExpansions(TaskState next) const
{
    const TaskState& current = state();
    if (next.expandedTaskIds.isEmpty()
        || (next.tasks.isSharedWith(current.tasks) && next.subtasksByParent.isSharedWith(current.subtasksByParent)
            && next.trashedTasks.isSharedWith(current.trashedTasks)))
        return next;
    QSet<QString> held;
    const auto hold = [&held](const QList<Task>& list) {
        for (const Task& task : list)
            held.insert(task->id);
    };
    hold(next.tasks);
    for (const QList<Task>& children : std::as_const(next.subtasksByParent))
        hold(children);
    hold(next.trashedTasks);
    QSet<QString> kept;
    for (const QString& id : std::as_const(next.expandedTaskIds)) {
        if (held.contains(id))
            kept.insert(id);
    }
    if (kept.size() != next.expandedTaskIds.size())
        next.expandedTaskIds = std::move(kept);
    return next;
}

void TaskNotifier::replaceTask(const Task& task)
{
    TaskState next = state();
    bool changed = false;
    for (Task& held : next.tasks) {
        if (held->id == task->id) {
            held = task;
            changed = true;
        }
    }
    for (QList<Task>& children : next.subtasksByParent) {
        for (Task& held : children) {
            if (held->id == task->id) {
                held = task;
                changed = true;
            }
        }
    }
    if (next.selectedTask && (*next.selectedTask)->id == task->id) {
        next.selectedTask = task;
        changed = true;
    }
    if (changed)
        setTaskState(std::move(next));
}

std::function<QStringList(const QString& taskId)> TaskNotifier::pendingWriteFields(qint64 readFrom) const
{
    const TaskWriteChain* writes = _writes.get();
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

qint64 TaskNotifier::beginListRead()
{
    ++_listReadsOut;
    return _writes ? _writes->writers().sequence() : 0;
}

void TaskNotifier::endListRead()
{
    if (--_listReadsOut == 0 && _writes)
        _writes->writers().forgetWrittenUpTo(_writes->writers().sequence());
}

QSet<QString> TaskNotifier::pendingDeletionIds() const
{
    QSet<QString> ids;
    for (const PendingDeletion& pending : _pendingDeletions)
        ids.unite(pending.doomed);
    return ids;
}

void TaskNotifier::publishSyncFailures()
{
    if (!_writes || !isLive())
        return;
    QHash<QString, TaskSyncFailure> failures;
    for (const TaskSyncFailure& failure : _writes->failures().entries())
        failures.insert(failure.taskId, failure);
    setTaskState(state().copyWith({.taskSyncFailures = std::move(failures)}));
}

void TaskNotifier::rescopeWrites(const std::optional<QString>& userId)
{
    const std::optional<QString> key = writeCacheKey(userId);
    if (_writes && _writes->scopeKey() == key)
        return;
    resetWriteState(key);
}

void TaskNotifier::resetWriteState(const std::optional<QString>& key)
{
    TaskWriteChain& chain = writes();
    chain.bumpEpoch();
    chain.setScopeKey(key);
    for (TimerHandle& timer : _saveStatusTimers)
        timer.cancel();
    _saveStatusTimers.clear();
    // An undo after a switch would put another scope's tasks into this one's lists.
    _pendingDeletions.clear();
    _returnLocations.clear();
    setTaskState(state().copyWith(
        {.taskSaveStatuses = QHash<QString, SaveState>{}, .taskSyncFailures = QHash<QString, TaskSyncFailure>{},
         .pendingCreates = QSet<QString>{}}));
}

bool TaskNotifier::mayBeCreating(const QString& taskId) const
{
    const TaskState& current = state();
    if (current.pendingCreates.contains(taskId))
        return true;
    if (std::any_of(current.tasks.cbegin(), current.tasks.cend(),
                    [&taskId](const Task& task) { return task->id == taskId; }))
        return true;
    const auto failure = current.taskSyncFailures.constFind(taskId);
    return failure != current.taskSyncFailures.cend() && failure->kind == TaskSyncFailureKind::create;
}

QList<Task> TaskNotifier::withHeldBlockers(QList<Task> tasks) const
{
    QHash<QString, const Task*> held;
    for (const Task& task : state().tasks) {
        if (task->blockers)
            held.insert(task->id, &task);
    }
    if (held.isEmpty())
        return tasks;
    for (Task& task : tasks) {
        if (task->blockers)
            continue;
        const auto found = held.constFind(task->id);
        if (found == held.cend())
            continue;
        task.edit().blockers = task->isBlocked ? (*(*found))->blockers : QList<Blocker>{};
    }
    return tasks;
}

void TaskNotifier::put(const QList<Task>& tasks)
{
    TaskState next = state();
    for (const Task& task : tasks) {
        const auto same = std::find_if(next.tasks.begin(), next.tasks.end(),
                                       [&task](const Task& held) { return held->id == task->id; });
        if (same != next.tasks.end())
            *same = task;
        else
            next.tasks.append(task);
    }
    setTaskState(std::move(next));
}

void TaskNotifier::remove(const QString& taskId)
{
    TaskState next = state();
    next.tasks.removeIf([&taskId](const Task& task) { return task->id == taskId; });
    setTaskState(std::move(next));
}

void TaskNotifier::clear()
{
    setTaskState(TaskState{});
}

std::function<void()> TaskNotifier::listenAnnouncements(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextListener++;
    _listeners.insert(id, std::move(listener));
    return [this, id, alive = std::weak_ptr<bool>(_alive)] {
        const auto live = alive.lock();
        if (live && *live)
            _listeners.remove(id);
    };
}

namespace {

// No answer came to a read: no connection, cut off or timed out.
bool taskNotifierIsUnanswered(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendApiException& error) {
        return isUnansweredTaskWrite(error);
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<bool> TaskNotifier::loadTasks(bool forceRefresh, bool full)
{
    if (!isOnline()) {
        co_await loadTasksOffline();
        co_return false;
    }
    const std::optional<QString> workspaceId = activeWorkspaceId();
    const std::optional<QString> userId = signedInUserId();
    const QString cursorKey =
        userId.value_or(QStringLiteral("null")) + QLatin1Char(':') + workspaceId.value_or(QStringLiteral("null"));
    // Fresh only for the same user and workspace: after a switch the held list is another one's.
    if (!forceRefresh && _lastListReadAt && _listCursorKey == cursorKey
        && _clock->now().microsSince(*_lastListReadAt) < kListFreshSeconds * 1000000)
        co_return true;
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    TaskCacheHelper* cache = _cache;
    setTaskState(state().copyWith({.isLoading = true}));

    QList<Task> visible;
    QHash<QString, QStringList> parentLinks;
    const qint64 readFrom = beginListRead();
    std::optional<QString> unansweredText;
    struct ListReadEnd
    {
        QPointer<TaskNotifier> store;
        ~ListReadEnd()
        {
            if (store && !store->isDisposed())
                store->endListRead();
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
        visible = withHeldBlockers(std::move(visible));
        parentLinks = read->parentLinks;
        QMap<QString, QList<Task>> children = co_await taskStoreChildrenOf(visible, parentLinks);
        if (!self || self->isDisposed())
            co_return false;

        _lastListReadAt = _clock->now();
        _listCursorKey = cursorKey;
        _listCursor = read->asOf;
        _lastServerTasks = std::move(read->tasks);
        // Edits, creates and deletes made while the read was out are not in it yet.
        layLocalWritesOverRead(visible, children, state(), pendingWriteFields(readFrom), pendingDeletionIds());
        setTaskState(state().copyWith({.tasks = visible,
                                       .subtasksByParent = std::move(children),
                                       .isLoading = false,
                                       .parentMissionsByTask = parentLinks,
                                       .clearError = true,
                                       .clearListReadError = true}));
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        logCaughtFailure(taskNotifierLog(), "reading the task list", QtInfoMsg);
        const bool unanswered = taskNotifierIsUnanswered(std::current_exception());
        if (self && !self->isDisposed())
            self->setTaskState(self->state().copyWith(
                {.isLoading = false, .error = text, .listReadError = text, .clearListReadError = unanswered}));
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
        co_await cache->replaceScope(visible,
                                    workspaceId && !workspaceId->isEmpty() ? *workspaceId
                                                                           : QString::fromLatin1(kPersonalScope));
        // The session's cache goes with the session: none of it is touched once the store let go.
        if (!self || self->isDisposed())
            co_return false;
        co_await cache->saveParentLinks(taskStoreLinkMap(parentLinks));
    } catch (...) {
        // The list stands; only its copy for offline use is behind.
        logCaughtFailure(taskNotifierLog(), "caching the task list", QtInfoMsg);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> TaskNotifier::loadTasksOffline()
{
    QPointer<TaskNotifier> self(this);
    // Offline the held list (or none) is the one there is: an earlier read's error is not over it.
    if (state().listReadError)
        setTaskState(state().copyWith({.clearListReadError = true}));
    if (!state().tasks.isEmpty())
        co_return false;
    const std::optional<QString> userId = cacheUserId();
    if (!userId || !_cache) {
        setTaskState(state().copyWith({.isLoading = false}));
        co_return false;
    }
    co_await fillFromCache(cacheScope(), false);
    if (self && !self->isDisposed())
        self->setTaskState(self->state().copyWith({.isLoading = false}));
    co_return false;
}

QCoro::Task<bool> TaskNotifier::fillFromCache(QString scope, bool onlyBeforeFirstRead)
{
    QPointer<TaskNotifier> self(this);
    TaskCacheHelper* cache = _cache;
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
        if (!self || self->isDisposed() || (onlyBeforeFirstRead && self->_lastListReadAt))
            co_return false;
        self->setTaskState(self->state().copyWith({.tasks = std::move(tasks),
                                                   .subtasksByParent = std::move(children),
                                                   .isLoading = false,
                                                   .parentMissionsByTask = std::move(links)}));
        co_return true;
    } catch (...) {
        logCaughtFailure(taskNotifierLog(), "reading the cached task list", QtInfoMsg);
        co_return false;
    }
}

QCoro::Task<void> TaskNotifier::hydrateTasksFromCache()
{
    const std::optional<QString> userId = cacheUserId();
    if (!userId || !_cache)
        co_return;
    co_await fillFromCache(cacheScope(), true);
}

QCoro::Task<std::optional<TaskNotifier::ListRead>> TaskNotifier::readTaskListChanges(
    std::optional<QString> workspaceId, QString cursor)
{
    QPointer<TaskNotifier> self(this);
    TaskDeltaRead delta = co_await _taskService->getAllTasksChanges(std::move(cursor), std::move(workspaceId));
    if (!self || self->isDisposed())
        co_return std::nullopt;
    QHash<QString, Task> known;
    for (const Task& task : std::as_const(_lastServerTasks))
        known.insert(task->id, task);
    // The state's copy carries the local edits the last read did not.
    for (const Task& task : state().tasks)
        known.insert(task->id, task);
    QHash<QString, qsizetype> changedAt;
    for (qsizetype i = 0; i < delta.changed.size(); ++i)
        changedAt.insert(delta.changed[i]->id, i);

    ListRead read;
    read.asOf = delta.asOf;
    read.tasks.reserve(delta.ids.size());
    const QHash<QString, QStringList>& held = state().parentMissionsByTask;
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

QCoro::Task<std::optional<Task>> TaskNotifier::loadTaskDetail(QString taskId)
{
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    if (!service)
        co_return std::nullopt;
    std::optional<Task> read = co_await readDetailWithBackoff(
        _detailDelay, [self, taskId] { return self && !self->isDisposed() && self->mayBeCreating(taskId); },
        [service, taskId]() { return service->getTaskById(taskId); });
    if (!read || !self || self->isDisposed())
        co_return read;
    if (const std::optional<Task> held = state().taskById(taskId)) {
        read = read->withCountsFrom(*held);
        replaceTask(*read);
    } else {
        setTaskState(state().copyWith({.tasks = QList<Task>(state().tasks) << *read}));
    }
    co_return read;
}

QCoro::Task<bool> TaskNotifier::loadSubtasks(QString parentId)
{
    QPointer<TaskNotifier> self(this);
    if (!_taskService)
        co_return false;
    try {
        QList<Task> children = co_await _taskService->getTasksByParentId(parentId);
        if (!self || self->isDisposed())
            co_return false;
        setSubtasks(parentId, std::move(children));
    } catch (...) {
        logCaughtFailure(taskNotifierLog(), "reading subtasks", QtInfoMsg);
        co_return false;
    }
    co_return true;
}

void TaskNotifier::setSubtasks(const QString& parentId, QList<Task> subtasks)
{
    QMap<QString, QList<Task>> children = state().subtasksByParent;
    children.insert(parentId, std::move(subtasks));
    setTaskState(state().copyWith({.subtasksByParent = std::move(children)}));
}

QCoro::Task<void> TaskNotifier::refreshBlockers(QString taskId)
{
    QPointer<TaskNotifier> self(this);
    if (!_taskService)
        co_return;
    const std::optional<Task> read = co_await _taskService->getTaskById(taskId);
    if (!read || !(*read)->blockers || !self || self->isDisposed())
        co_return;
    std::optional<Task> held = state().taskById(taskId);
    if (!held)
        co_return;
    TaskData& data = held->edit();
    data.blockers = (*read)->blockers;
    data.isBlocked = (*read)->isBlocked;
    replaceTask(*held);
}

void TaskNotifier::selectTask(std::optional<Task> task)
{
    if (task)
        setTaskState(state().copyWith({.selectedTask = std::move(task)}));
    else
        setTaskState(state().copyWith({.clearSelectedTask = true}));
}

QCoro::Task<void> TaskNotifier::drainOfflineQueue()
{
    QPointer<TaskNotifier> self(this);
    if (!_offline || !_taskService)
        co_return;
    // One replay at a time; a trigger meanwhile (the gateway back, a queued edit) runs one more
    // right after it, so nothing queued waits for a trigger that was dropped.
    if (_draining) {
        _drainAgain = true;
        co_return;
    }
    _draining = true;
    do {
        _drainAgain = false;
        co_await drainOnce();
    } while (self && !self->isDisposed() && self->_drainAgain);
    if (self)
        self->_draining = false;
}

QCoro::Task<void> TaskNotifier::drainOnce()
{
    QPointer<TaskNotifier> self(this);
    OfflineTaskSyncService* offline = _offline;
    if (!offline || !_taskService || isDisposed())
        co_return;
    if (TaskCacheHelper* cache = _cache) {
        // Text a killed page left unsaved goes out with this replay; this run's pages keep theirs.
        QSet<QString> live;
        for (auto it = _unsavedText.cbegin(); it != _unsavedText.cend(); ++it)
            live.insert(it.key());
        for (auto it = _unsavedWrites.cbegin(); it != _unsavedWrites.cend(); ++it)
            live.insert(it.key());
        try {
            static_cast<void>(co_await cache->promoteUnsavedTexts(std::move(live)));
        } catch (...) {
            logCaughtFailure(taskNotifierLog(), "sending the task page's text left unsaved");
        }
        if (!self || self->isDisposed())
            co_return;
    }
    if (!_unkeptEdits.isEmpty()) {
        co_await queueUnkeptEdits();
        if (!self || self->isDisposed())
            co_return;
    }
    const quint64 turnAtStart = _queueTurn;
    const OfflineReplayReport report = co_await offline->syncPendingTasks(signedInUserId());
    if (!self || self->isDisposed())
        co_return;
    if (report.skipped) {
        // Signed out, or a replay of this account under way elsewhere: try again shortly.
        if (signedInUserId())
            scheduleDrainRetry();
        co_return;
    }
    _backendAway = report.unreachable;
    // Tasks whose every write went out: their headers say so; the ones still queued keep waiting.
    QSet<QString> settled = report.sentTaskIds;
    for (const OfflineReplayIssue& issue : report.issues) {
        if (issue.kind != OfflineReplayIssueKind::parked)
            settled.insert(issue.failure.taskId);
    }
    for (const QString& taskId : std::as_const(settled)) {
        if (report.waitingTaskIds.contains(taskId))
            continue;
        const auto queued = _queuedTasks.constFind(taskId);
        if (queued != _queuedTasks.constEnd() && *queued > turnAtStart)
            continue; // queued again while the replay ran
        _queuedTasks.remove(taskId);
        if (std::optional<Task> held = state().taskById(taskId); held && (*held)->isOfflinePending) {
            held->edit().isOfflinePending = false;
            replaceTask(*held);
        }
        const auto shown = state().taskSaveStatuses.constFind(taskId);
        if (report.sentTaskIds.contains(taskId) && shown != state().taskSaveStatuses.constEnd()
            && shown->status == SaveStatus::waiting)
            setSaveStatus(taskId, SaveState::saved());
    }
    for (const QString& taskId : report.waitingTaskIds)
        _queuedTasks.insert(taskId, std::max(_queuedTasks.value(taskId), turnAtStart));
    recordReplayIssues(report.issues);
    // Offline, the connectivity coming back starts the next drain.
    // Edits a full disk held back are tried again on the same steps, online or not.
    if ((isOnline() && (report.unreachable || (!report.waitingTaskIds.isEmpty() && report.sent > 0)))
        || !_unkeptEdits.isEmpty())
        scheduleDrainRetry();
    else
        _drainRetryStep = 0;
    // Every view takes the stored value: what was sent, and what a refused or stale row left.
    bool tellsOfDrop = false;
    for (const OfflineReplayIssue& issue : report.issues)
        tellsOfDrop = tellsOfDrop || issue.kind != OfflineReplayIssueKind::parked;
    if (report.sent > 0 || tellsOfDrop)
        static_cast<void>(co_await loadTasks(true));
}

void TaskNotifier::scheduleDrainRetry()
{
    if (isDisposed() || _drainRetryTimer.isActive())
        return;
    static constexpr qint64 kSteps[] = {1000, 2000, 4000, 5000};
    const qint64 delay = kSteps[std::min(_drainRetryStep, 3)];
    _drainRetryStep = std::min(_drainRetryStep + 1, 3);
    QPointer<TaskNotifier> self(this);
    _drainRetryTimer = _scheduler->singleShot(delay, [self] {
        if (!self || !self->isLive())
            return;
        self->_drainRetryTimer = TimerHandle();
        spawn(self->drainOfflineQueue(), "tasks.drain.retry");
    });
}

bool TaskNotifier::queuesWritesFor(const QString& taskId) const
{
    if (!isOnline() || _backendAway || _queuedTasks.contains(taskId) || _unkeptEdits.contains(taskId))
        return true;
    const std::optional<Task> held = state().taskById(taskId);
    return held && (*held)->isOfflinePending;
}

void TaskNotifier::noteQueuedWrite(const QString& taskId)
{
    _queuedTasks.insert(taskId, ++_queueTurn);
    if (std::optional<Task> held = state().taskById(taskId); held && !(*held)->isOfflinePending) {
        held->edit().isOfflinePending = true;
        replaceTask(*held);
    }
    setSaveStatus(taskId, SaveState::waiting());
    if (isOnline())
        scheduleDrainRetry();
}

void TaskNotifier::recordReplayIssues(const QList<OfflineReplayIssue>& issues)
{
    if (issues.isEmpty())
        return;
    TaskSyncFailures& failures = writes().failures();
    for (const OfflineReplayIssue& issue : issues) {
        const TaskSyncFailure& failure = issue.failure;
        // A dropped row is told once, as it is dropped; a parked one stays on the task's record.
        if (issue.kind != OfflineReplayIssueKind::parked && !failure.message.isEmpty())
            notify(failure.message);
        if (issue.kind != OfflineReplayIssueKind::parked)
            setSaveStatus(failure.taskId, SaveState::idle());
        if (failure.kind == TaskSyncFailureKind::update) {
            // A change made elsewhere: the user reapplies; retrying the same fields would fail again.
            failures.recordUpdateFailure(failure.taskId, failure.fields, failure.message, false);
        } else {
            failures.recordSaveError(failure.taskId, failure.message, true);
        }
        if (issue.canDiscard())
            _discardableRows.insert(failure.taskId, issue.rowId);
        else
            _discardableRows.remove(failure.taskId);
    }
}

bool TaskNotifier::canDiscardSyncFailure(const QString& taskId) const
{
    return _discardableRows.contains(taskId);
}

QCoro::Task<bool> TaskNotifier::discardSyncFailure(QString taskId)
{
    QPointer<TaskNotifier> self(this);
    const auto row = _discardableRows.constFind(taskId);
    if (row == _discardableRows.cend() || !_offline)
        co_return false;
    const QString rowId = *row;
    try {
        co_await _offline->discardQueuedRow(rowId);
    } catch (...) {
        logCaughtFailure(taskNotifierLog(), "discarding a queued task write");
        co_return false;
    }
    if (self && !self->isDisposed() && self->_discardableRows.value(taskId) == rowId) {
        self->_discardableRows.remove(taskId);
        self->writes().failures().clear(taskId);
    }
    co_return true;
}

void TaskNotifier::clearState()
{
    if (isDisposed())
        return;
    if (_writes)
        _writes->bumpEpoch();
    if (_cache)
        spawn(taskStoreClearSyncedCache(_cache), "tasks.clear-cache");
    _pendingDeletions.clear();
    _discardableRows.clear();
    _queuedTasks.clear();
    _unkeptEdits.clear();
    _unkeptReasons.clear();
    _backendAway = false;
    _drainRetryTimer.cancel();
    _drainRetryTimer = TimerHandle();
    _drainRetryStep = 0;
    // The user who signed out leaves nothing in memory either: the next user's first read is a
    // full one, and no fresh-read skip can hand them an empty list.
    _lastListReadAt.reset();
    _listCursor.reset();
    _listCursorKey.reset();
    _lastServerTasks.clear();
    _stopRealtimeSync();
    setTaskState(TaskState{});
    _bindViewState();
}

void TaskNotifier::onConnectivityChanged(bool online)
{
    const bool returned = online && !_wasOnline;
    _wasOnline = online;
    if (returned && isLive())
        spawn(drainOfflineQueue(), "tasks.drain.online");
}

void TaskNotifier::onWorkspaceChanged()
{
    const std::optional<QString> workspace = activeWorkspaceId();
    if (workspace == _lastWorkspaceId || !isLive())
        return;
    _lastWorkspaceId = workspace;
    const TaskFilters unscoped = state().filters.withoutWorkspaceScope();
    if (!(unscoped == state().filters))
        setTaskState(state().copyWith({.filters = unscoped}));
    rescopeWrites(state().currentUserId);
}

void TaskNotifier::onSignedInUserChanged(const std::optional<QString>& before, const std::optional<QString>& now)
{
    if (!isLive())
        return;
    if (now && now != state().currentUserId) {
        setTaskState(state().copyWith({.currentUserId = now}));
        rescopeWrites(now);
        _bindViewState();
    }
    if (before && !now)
        clearState();
    else if (!before && now && _taskEvents)
        _initializeRealtimeSync(); // its first catch-up reads the list
    else if (!before && now)
        spawn(loadTasks(true), "tasks.signed-in");
}

void TaskNotifier::registerWithSyncRegistry()
{
    if (!_registry)
        return;
    QPointer<TaskNotifier> self(this);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->hydrateTasksFromCache();
    };
    auto scopes = [self]() -> QCoro::Task<QList<SyncScope>> {
        QList<SyncScope> listed;
        if (self && !self->isDisposed()) {
            if (const std::optional<QString> workspace = self->activeWorkspaceId())
                listed.append(SyncScope{QString::fromLatin1(kSyncDomain), QStringLiteral("team:") + *workspace});
        }
        co_return listed;
    };
    auto refresh = [self](SyncScope) -> QCoro::Task<bool> {
        if (!self || self->isDisposed())
            co_return false;
        co_return co_await self->loadTasks(true);
    };
    DomainSync domain = DomainSync::refreshing(QString::fromLatin1(kSyncDomain), SyncPriority::high, false,
                                               std::move(hydrate), std::move(scopes), std::move(refresh));
    domain.hydrateTimeoutMs = 3000;
    _registry->unregister(domain.name);
    _registry->registerDomain(std::move(domain));
}

const Provider<TaskNotifier> taskProvider{"taskProvider", [](StateContainer& container) {
    // Over the window's account: a switch makes the next account's store.
    AccountSession* session = sessionOf(container);
    AccountSession* owner = sessionOrNoAccount(container);
    ProcessContext& process = owner->process();
    auto& connectivity = container.read(connectivityProvider);
    auto& workspace = container.read(activeWorkspaceTeamIdProvider);
    auto& ownUser = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> connectivityGuard(&connectivity);
    QPointer<StateNotifierBase> workspaceGuard(&workspace);
    QPointer<StateNotifierBase> userGuard(&ownUser);

    TaskNotifierDeps deps;
    deps.clock = &process.clock;
    deps.scheduler = &process.scheduler;
    deps.slots = &process.slots;
    deps.service = &TaskService::of(*owner);
    deps.cache = &owner->taskCache();
    deps.workspaceId = [workspaceGuard, &workspace]() -> std::optional<QString> {
        if (!workspaceGuard || workspaceGuard->isDisposed())
            return std::nullopt;
        return workspace.state();
    };
    const std::optional<QString> sessionUser =
        session ? std::optional<QString>(session->userId()) : std::optional<QString>();
    deps.signedInUserId = [userGuard, &ownUser, sessionUser]() -> std::optional<QString> {
        if (userGuard && !userGuard->isDisposed() && ownUser.state())
            return ownUser.state();
        return sessionUser;
    };
    deps.isOnline = [connectivityGuard, &connectivity] {
        return !connectivityGuard || connectivityGuard->isDisposed() || connectivity.state();
    };
    if (session) {
        deps.offline = &OfflineTaskSyncService::of(*session);
        deps.registry = &session->syncRegistry();
        deps.onGatewayOpen = gatewayOpenings(session->gateway());
        deps.events = &TaskEventsService::of(*session);
    }
    deps.syncedPreferences = &container.read(syncedPreferencesProvider);
    deps.preferences = &process.preferences;
    auto notifier = std::make_unique<TaskNotifier>(std::move(deps));
    notifier->setEditLinks(taskEditLinks(container));
    notifier->setCreateLinks(taskCreateLinks(process.analytics));
    TaskNotifier* raw = notifier.get();
    QObject::connect(&connectivity, &StateNotifierBase::changed, raw, [raw, connectivityGuard, &connectivity] {
        if (connectivityGuard && !connectivityGuard->isDisposed())
            raw->onConnectivityChanged(connectivity.state());
    });
    QObject::connect(&workspace, &StateNotifierBase::changed, raw, [raw] { raw->onWorkspaceChanged(); });
    followSignedInUser(container, raw, [raw](const std::optional<QString>& before, const std::optional<QString>& now) {
        raw->onSignedInUserChanged(before, now);
    });
    return notifier;
}};

} // namespace tolvik
