#include "providers/tasks/store/task_notifier.h"

#include "providers/tasks/store/task_state_changes.h"

#include "database/tasks/task_cache_helper.h"
#include "providers/presence/account_switch.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/connectivity/connectivity_notifier.h"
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
    if (c.listNotLoadedOffline)
        next.listNotLoadedOffline = *c.listNotLoadedOffline;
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
           && listReadError == o.listReadError && listNotLoadedOffline == o.listNotLoadedOffline
           && trashedTasks.isSharedWith(o.trashedTasks)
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

QString taskConflictText(const TaskState& state, const QString& taskId)
{
    const std::optional<Task> held = state.taskById(taskId);
    const std::optional<TaskPlanningRole> role = held ? (*held)->planningRole : std::nullopt;
    return task_write_messages::conflictFor(role ? wireValue(*role) : QStringLiteral("task"));
}

QString taskGoneText(TaskNotifier& store, const QString& taskId, bool offline)
{
    if (const std::optional<QString> was = store.feed().leftReachAs(taskId))
        return offline ? OfflineTaskSyncService::unsharedText(*was) : task_write_messages::unsharedFor(*was);
    const std::optional<Task> held = store.state().taskById(taskId);
    const std::optional<TaskPlanningRole> role = held ? (*held)->planningRole : std::nullopt;
    const QString noun = role ? wireValue(*role) : QStringLiteral("task");
    return offline ? OfflineTaskSyncService::goneText(noun) : task_write_messages::goneFor(noun);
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
    _view.connectViewState(deps.syncedPreferences, deps.preferences);

    // Another area's write waiting in the queue is drained on the same steps as the tasks'.
    _offlineWrites.followKeptQueued();
    spawn(_list.hydrateTasksFromCache(), "tasks.hydrate");
    registerWithSyncRegistry();
    _feed.attach(deps.events, std::move(deps.onGatewayOpen));
    _feed._initializeRealtimeSync();
}

TaskNotifier::~TaskNotifier()
{
    _alive.invalidate();
    if (!isDisposed())
        dispose();
}

void TaskNotifier::onDispose()
{
    _list.stopRetries();
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
    _feed._stopRealtimeSync();
    _edits.stopSaveStatusTimers();
    _offlineWrites.stop();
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
        _writes = _edits.makeWriteChain();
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

QSet<QString> TaskNotifier::pendingDeletionIds() const
{
    return _trash.pendingIds();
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
    _edits.stopSaveStatusTimers();
    _trash.forgetPendingDeletions();
    _view.forgetReturnLocations();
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
        _list.noteArrived(task->id);
    }
    setTaskState(std::move(next));
}

void TaskNotifier::remove(const QString& taskId)
{
    _list.noteGone({taskId});
    TaskState next = state();
    next.tasks.removeIf([&taskId](const Task& task) { return task->id == taskId; });
    setTaskState(std::move(next));
}

void TaskNotifier::clear()
{
    setTaskState(TaskState{});
}

QCoro::Task<std::optional<Task>> TaskNotifier::loadTaskDetail(QString taskId)
{
    QPointer<TaskNotifier> self(this);
    TaskService* service = _taskService;
    if (!service)
        co_return std::nullopt;
    auto job = [self, taskId] { return self && !self->isDisposed() && self->mayBeCreating(taskId); };
    auto fetch = [service, taskId]() { return service->getTaskById(taskId); };
    std::optional<Task> read = co_await readDetailWithBackoff(_detailDelay, std::move(job), std::move(fetch));
    if (!read || !self || self->isDisposed())
        co_return read;
    if (const std::optional<Task> held = state().taskById(taskId)) {
        read = read->withCountsFrom(*held);
        replaceTask(*read);
    } else {
        list().noteArrived((*read)->id);
        setTaskState(state().copyWith({.tasks = QList<Task>(state().tasks) << *read}));
    }
    co_return read;
}

QCoro::Task<bool> TaskNotifier::loadSubtasks(QString parentId)
{
    QPointer<TaskNotifier> self(this);
    if (!_taskService)
        co_return false;
    bool unanswered = !isOnline();
    if (!unanswered) {
        try {
            // The children held here: the list read before, and tasks made under the parent since.
            const auto heldChildren = [this, parentId] {
                QList<Task> held = state().subtasksByParent.value(parentId);
                for (const Task& task : state().tasks)
                    if (task->parentLinkIds.contains(parentId)
                        && std::none_of(held.cbegin(), held.cend(), [&task](const Task& h) { return h->id == task->id; }))
                        held.append(task);
                return held;
            };
            QSet<QString> before;
            for (const Task& held : heldChildren())
                before.insert(held->id);
            const QSet<QString> creatingBefore = state().pendingCreates;
            QList<Task> children = co_await _taskService->getTasksByParentId(parentId);
            if (!self || self->isDisposed())
                co_return false;
            // A child made here that the answer may not know yet (made while the read was under
            // way, or its create not landed when the read began) stays, after those listed.
            QSet<QString> listed;
            for (const Task& child : children)
                listed.insert(child->id);
            for (const Task& held : heldChildren())
                if (!listed.contains(held->id) && !held->deletedAt
                    && (!before.contains(held->id) || creatingBefore.contains(held->id)
                        || state().pendingCreates.contains(held->id)))
                    children.append(held);
            setSubtasks(parentId, std::move(children));
            co_return true;
        } catch (const BackendApiException& error) {
            logCaughtFailure(taskNotifierLog(), "reading subtasks", QtInfoMsg);
            unanswered = isUnansweredTaskWrite(error);
        } catch (...) {
            logCaughtFailure(taskNotifierLog(), "reading subtasks", QtInfoMsg);
        }
        if (!self || self->isDisposed())
            co_return false;
    }
    if (!unanswered)
        co_return false;
    // Offline: the children last read, else those the cached list holds, stand as the list.
    if (!state().subtasksByParent.contains(parentId)) {
        QList<Task> held;
        for (const Task& task : state().tasks)
            if (task->parentLinkIds.contains(parentId) && !task->deletedAt)
                held.append(task);
        setSubtasks(parentId, std::move(held));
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

void TaskNotifier::clearState()
{
    if (isDisposed())
        return;
    if (_writes)
        _writes->bumpEpoch();
    if (_cache)
        spawn(taskStoreClearSyncedCache(_cache), "tasks.clear-cache");
    _list.forgetRetry();
    _trash.forgetPendingDeletions();
    _offlineWrites.forgetQueue();
    // The user who signed out leaves nothing in memory either.
    _list.forgetReads();
    _feed._stopRealtimeSync();
    setTaskState(TaskState{});
    _view._bindViewState();
}

void TaskNotifier::onConnectivityChanged(bool online)
{
    const bool returned = online && !_wasOnline;
    _wasOnline = online;
    if (returned && isLive())
        spawn(_offlineWrites.drainOfflineQueue(), "tasks.drain.online");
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
        _view._bindViewState();
    }
    if (before && !now)
        clearState();
    else if (!before && now && _feed.hasEvents())
        _feed._initializeRealtimeSync(); // its first catch-up reads the list
    else if (!before && now)
        spawn(_list.loadTasks(true), "tasks.signed-in");
}

void TaskNotifier::registerWithSyncRegistry()
{
    if (!_registry)
        return;
    QPointer<TaskNotifier> self(this);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->list().hydrateTasksFromCache();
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
        co_return co_await self->list().loadTasks(true);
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
    notifier->edits().setEditLinks(taskEditLinks(container));
    notifier->creates().setCreateLinks(taskCreateLinks(process.analytics));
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
