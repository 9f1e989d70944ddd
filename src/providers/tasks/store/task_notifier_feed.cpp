#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "models/tasks/records/task_event_plan.h"
#include "providers/tasks/store/task_state_changes.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

const QLoggingCategory& taskFeedLog()
{
    return logCategory("tasks.feed");
}

// A cache failure only costs a stale row the next read replaces.
QCoro::Task<void> taskFeedForgetCached(TaskCacheHelper* cache, QSet<QString> ids)
{
    try {
        co_await cache->deleteTasks(std::move(ids));
    } catch (...) {
        logCaughtFailure(taskFeedLog(), "removing tasks from the cache", QtInfoMsg);
    }
}

// What the held task is ("task", "goal", ...), as the notices name it.
QString taskFeedNounOf(const TaskState& state, const QString& taskId)
{
    const std::optional<Task> held = state.taskById(taskId);
    const std::optional<TaskPlanningRole> role = held ? (*held)->planningRole : std::nullopt;
    return role ? wireValue(*role) : QStringLiteral("task");
}

} // namespace

TaskFeed::TaskFeed(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

void TaskFeed::attach(TaskEventsService* events,
                      std::function<std::function<void()>(std::function<void()>)> onGatewayOpen)
{
    _taskEvents = events;
    _onGatewayOpen = std::move(onGatewayOpen);
}

void TaskFeed::_initializeRealtimeSync()
{
    if (!_store.isLive() || !_taskEvents)
        return;
    const std::optional<QString> userId = _steps.signedInUserId();
    if (!userId)
        return;
    _stopRealtimeSync();

    _stopTaskEvents = _taskEvents->start(*userId);

    QPointer<TaskNotifier> self(&_store);
    QPointer<TaskEventsService> events(_taskEvents);
    auto source = [events](std::function<void(TaskChangedEvent)> sink) -> std::function<void()> {
        if (!events)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(events, &TaskEventsService::taskChanged, events, std::move(sink));
        return [connection] { QObject::disconnect(connection); };
    };
    auto apply = [self](TaskChangedEvent event) -> QCoro::Task<void> {
        // Runs through without suspending: nothing is read after the lambda could be gone.
        if (self && self->isLive())
            self->feed()._queueTaskEvent(event);
        co_return;
    };
    GatewayCatchUp<TaskChangedEvent>::Options options;
    options.catchUpNow = true;
    options.minIntervalMs = kCatchUpMinIntervalMs;
    options.jitterMs = kCatchUpSpreadMs;
    options.onConnect = _onGatewayOpen;
    _catchUp = std::make_unique<GatewayCatchUp<TaskChangedEvent>>(
        std::move(apply), [self] { return catchUpRead(self); }, std::move(source), std::move(options));

    if (_onGatewayOpen) {
        // The offline queue goes out at every opening (and at once when the gateway is open).
        _releaseGatewayOpen = _onGatewayOpen([self] {
            if (self && self->isLive())
                spawn(self->offlineWrites().drainOfflineQueue(), "tasks.drain.gateway");
        });
    }
}

void TaskFeed::_stopRealtimeSync()
{
    _taskEventTimer.cancel();
    _taskEventTimer = TimerHandle();
    _pendingTaskEvents.clear();
    if (auto catchUp = std::exchange(_catchUp, nullptr))
        catchUp->dispose();
    if (auto release = std::exchange(_releaseGatewayOpen, nullptr))
        release();
    if (auto stop = std::exchange(_stopTaskEvents, nullptr))
        stop();
}

bool TaskFeed::isCatchingUp() const
{
    return _catchUp && (_catchUp->core().isDraining() || _catchUp->core().hasPendingTimer());
}

QCoro::Task<void> TaskFeed::catchUpRead(QPointer<TaskNotifier> self)
{
    if (!self || !self->isLive())
        co_return;
    const bool full = std::exchange(self->feed()._needsFullCatchUp, false);
    // A failed read sets the store's error itself and keeps the list.
    (void)co_await self->list().loadTasks(true, full);
}

void TaskFeed::_queueTaskEvent(const TaskChangedEvent& event)
{
    _pendingTaskEvents.append(event);
    if (_taskEventTimer.isActive())
        return;
    QPointer<TaskNotifier> self(&_store);
    _taskEventTimer = _steps.scheduler().singleShot(kTaskEventBatchMs, [self] {
        if (!self || !self->isLive())
            return;
        self->feed()._taskEventTimer = TimerHandle();
        QList<TaskChangedEvent> batch = std::exchange(self->feed()._pendingTaskEvents, {});
        spawn(self->feed()._applyTaskEvents(std::move(batch)), "tasks.feed.batch");
    });
}

QCoro::Task<void> TaskFeed::_applyTaskEvents(QList<TaskChangedEvent> events)
{
    ++_applying;
    const auto ended = qScopeGuard([owner = QPointer<TaskNotifier>(&_store)] {
        if (owner)
            --owner->feed()._applying;
    });
    // The local times are looked up in one index built on first need.
    std::optional<QHash<QString, Instant>> updatedAt;
    const TaskUpdatedAtLookup lookup = [this, &updatedAt](const QString& taskId) -> std::optional<Instant> {
        if (!updatedAt) {
            updatedAt.emplace();
            updatedAt->reserve(_store.state().tasks.size());
            for (const Task& task : _store.state().tasks)
                if (!updatedAt->contains(task->id))
                    updatedAt->insert(task->id, task->updatedAt);
        }
        const auto found = updatedAt->constFind(taskId);
        if (found == updatedAt->constEnd())
            return std::nullopt;
        return *found;
    };
    const TaskEventPlan plan = planTaskEventBatch(events, _store.state().currentUserId, lookup);
    // The parents the events name, and those the changed tasks had here (a move leaves one): each
    // the store holds follows another client's change of its children.
    QStringList parents;
    {
        QSet<QString> refetched(plan.refetchIds.cbegin(), plan.refetchIds.cend());
        for (const QString& id : plan.removeIds)
            refetched.insert(id);
        const auto note = [this, &parents](const QString& parentId) {
            if (!parentId.isEmpty() && !parents.contains(parentId) && _store.state().taskById(parentId))
                parents.append(parentId);
        };
        for (const TaskChangedEvent& event : std::as_const(events)) {
            if (!refetched.contains(event.taskId))
                continue;
            for (const QString& parentId : event.parentLinkIds)
                note(parentId);
            if (const std::optional<Task> held = _store.state().taskById(event.taskId))
                for (const QString& parentId : (*held)->parentLinkIds)
                    note(parentId);
        }
    }
    QPointer<TaskNotifier> owner(&_store);
    const auto refreshParents = [owner, parents] {
        for (const QString& parentId : parents)
            if (owner && owner->isLive())
                spawn(refreshParent(owner, parentId), "tasks.feed.parent");
    };

    for (const QString& taskId : plan.removeIds) {
        if (!_store.isLive())
            co_return;
        _outOfReach.remove(taskId);
        _deletedElsewhere.insert(taskId, taskFeedNounOf(_store.state(), taskId));
        _removeTaskSubtree(taskId);
    }

    if (plan.catchUp) {
        _needsFullCatchUp = true;
        if (_catchUp) {
            _catchUp->run();
        } else if (_store.isLive()) {
            _needsFullCatchUp = false;
            (void)co_await _store.list().loadTasks(true, true);
        }
        co_return;
    }
    if (plan.refetchIds.isEmpty() || !_store.isLive()) {
        refreshParents();
        co_return;
    }

    auto ids = std::make_shared<QStringList>(plan.refetchIds);
    auto next = std::make_shared<qsizetype>(0);
    auto deleted = std::make_shared<QSet<QString>>();
    for (const TaskChangedEvent& event : std::as_const(events))
        if (event.action == QLatin1String("deleted"))
            deleted->insert(event.taskId);
    const int readers = int(std::min<qsizetype>(kTaskEventReaders, ids->size()));
    QPointer<TaskNotifier> self(&_store);
    // Tasks start at once; awaiting them in turn ends the batch when the last reader ends.
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(readers);
    for (int i = 0; i < readers; ++i)
        workers.push_back(refetchWorker(self, ids, next, deleted));
    for (QCoro::Task<void>& worker : workers)
        co_await worker;
    refreshParents();
    // A task taken back from the trash brings its sub-tasks back too, which no event names and
    // whose rows did not change: only a full read finds them.
    const bool restored = std::any_of(events.cbegin(), events.cend(), [&plan](const TaskChangedEvent& event) {
        return event.action == QLatin1String("restored") && plan.refetchIds.contains(event.taskId);
    });
    if (restored && self && self->isLive())
        (void)co_await self->list().loadTasks(true, true);
}

QCoro::Task<void> TaskFeed::refreshParent(QPointer<TaskNotifier> self, QString parentId)
{
    if (!self || !self->isLive())
        co_return;
    const bool read = co_await self->loadSubtasks(parentId);
    if (!read || !self || !self->isLive())
        co_return;
    qint64 count = 0;
    qint64 done = 0;
    for (const Task& child : self->state().subtasksByParent.value(parentId)) {
        if (child->deletedAt)
            continue;
        ++count;
        if (child->status == TaskStatus::done)
            ++done;
    }
    QList<Task> tasks = self->state().tasks;
    bool changed = false;
    for (Task& task : tasks) {
        if (task->id != parentId || (task->subtaskCount == count && task->subtaskDoneCount == done))
            continue;
        TaskData& data = task.edit();
        data.subtaskCount = count;
        data.subtaskDoneCount = done;
        changed = true;
    }
    if (changed)
        self->feed()._steps.setTaskState(self->state().copyWith({.tasks = std::move(tasks)}));
}

QCoro::Task<void> TaskFeed::refetchWorker(QPointer<TaskNotifier> self, std::shared_ptr<QStringList> ids,
                                          std::shared_ptr<qsizetype> next, std::shared_ptr<const QSet<QString>> deleted)
{
    while (self && self->isLive() && *next < ids->size()) {
        const QString taskId = ids->at((*next)++);
        TaskService* service = self->feed()._steps.taskService();
        if (!service)
            co_return;
        const TaskSyncRead read = co_await service->fetchTaskForSync(taskId);
        if (!self || !self->isLive())
            co_return;
        if (read.gone) {
            // Changed, not deleted, and now unreadable: it went out of this account's reach.
            TaskFeed& feed = self->feed();
            const QString noun = taskFeedNounOf(self->state(), taskId);
            if (!read.trashed && !deleted->contains(taskId)) {
                feed._outOfReach.insert(taskId, noun);
                feed._deletedElsewhere.remove(taskId);
            } else {
                feed._outOfReach.remove(taskId);
                feed._deletedElsewhere.insert(taskId, noun);
            }
            feed._removeTaskSubtree(taskId);
        } else if (read.task)
            self->feed()._applyServerTask(*read.task);
    }
}

void TaskFeed::_removeTaskSubtree(const QString& taskId)
{
    const QSet<QString> ids = taskSubtreeIds(_store.state(), taskId);
    _store.list().noteGone(ids);
    TaskState next = taskStateWithoutSubtree(_store.state(), taskId);
    if (!(next == _store.state()))
        _steps.setTaskState(std::move(next));
    if (_steps.cache()) {
        if (_steps.cacheUserId())
            spawn(taskFeedForgetCached(_steps.cache(), ids), "tasks.feed.uncache");
    }
}

std::optional<QString> TaskFeed::leftReachAs(const QString& taskId) const
{
    const auto found = _outOfReach.constFind(taskId);
    return found == _outOfReach.cend() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> TaskFeed::deletedElsewhereAs(const QString& taskId) const
{
    const auto found = _deletedElsewhere.constFind(taskId);
    return found == _deletedElsewhere.cend() ? std::nullopt : std::optional<QString>(*found);
}

bool TaskFeed::isSettled() const
{
    // A catch-up read holds the live events back and applies them after it.
    return _applying == 0 && _pendingTaskEvents.isEmpty() && !_taskEventTimer.isActive()
           && !(_catchUp && (_catchUp->core().isDraining() || _catchUp->core().queuedEvents() > 0));
}

void TaskFeed::whenSettled(std::function<void()> then)
{
    if (!hasEvents()) {
        then();
        return;
    }
    // The events come by the gateway: while it is away they wait in the inbox and come at its
    // opening, so the grace starts there; the wait ends at a cap however it goes.
    struct Wait
    {
        bool graceStarted = false;
        bool done = false;
        qint64 looksLeft = kSettleCapMs / kTaskEventBatchMs;
        std::function<void()> release;
        std::function<void()> then;
    };
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    QPointer<TaskNotifier> self(&_store);
    // Timers are not cancelled with the store: each finds it gone.
    const auto end = [self, wait] {
        if (std::exchange(wait->done, true))
            return;
        if (auto release = std::exchange(wait->release, nullptr))
            release();
        if (self && self->isLive())
            wait->then();
    };
    // Looks again each batch window until the feed has applied what came.
    auto look = std::make_shared<std::function<void()>>();
    *look = [self, wait, end, weakLook = std::weak_ptr<std::function<void()>>(look)] {
        if (!self || wait->done)
            return;
        if (self->feed().isSettled() || --wait->looksLeft <= 0) {
            end();
            return;
        }
        if (const auto again = weakLook.lock())
            static_cast<void>(self->feed()._steps.scheduler().singleShot(kTaskEventBatchMs, [again] { (*again)(); }));
    };
    const auto startGrace = [self, wait, look] {
        if (!self || wait->done || std::exchange(wait->graceStarted, true))
            return;
        static_cast<void>(self->feed()._steps.scheduler().singleShot(kSettleGraceMs, [look] { (*look)(); }));
    };
    static_cast<void>(_steps.scheduler().singleShot(kSettleCapMs, end));
    if (!_onGatewayOpen) {
        startGrace();
        return;
    }
    // Runs at once when the gateway is open; released by the wait's end, never from within it.
    wait->release = _onGatewayOpen(startGrace);
}

void TaskFeed::_applyServerTask(const Task& serverTask)
{
    _outOfReach.remove(serverTask->id);
    _deletedElsewhere.remove(serverTask->id);
    const auto held = std::find_if(_store.state().tasks.cbegin(), _store.state().tasks.cend(),
                                   [&serverTask](const Task& task) { return task->id == serverTask->id; });
    const bool rewardsDue = held != _store.state().tasks.cend()
        && (*held)->confirmationState == QLatin1String("pending")
        && serverTask->confirmationState == QLatin1String("confirmed") && serverTask->teamId.has_value();
    const QStringList owned = _steps.madeWrites() ? _steps.madeWrites()->writers().fieldsOwned(serverTask->id) : QStringList();
    TaskState next = taskStateWithServerTask(_store.state(), serverTask, owned);
    if (next == _store.state())
        return;
    _store.list().noteArrived(serverTask->id);
    _steps.setTaskState(std::move(next));
    if (rewardsDue)
        _store.edits().fireDeferredCompleterRewards(serverTask);
}

} // namespace tolvik
