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

} // namespace

void TaskNotifier::_initializeRealtimeSync()
{
    if (!isLive() || !_taskEvents)
        return;
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        return;
    _stopRealtimeSync();

    _stopTaskEvents = _taskEvents->start(*userId);

    QPointer<TaskNotifier> self(this);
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
            self->_queueTaskEvent(event);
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
                spawn(self->drainOfflineQueue(), "tasks.drain.gateway");
        });
    }
}

void TaskNotifier::_stopRealtimeSync()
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

bool TaskNotifier::isCatchingUp() const
{
    return _catchUp && (_catchUp->core().isDraining() || _catchUp->core().hasPendingTimer());
}

QCoro::Task<void> TaskNotifier::catchUpRead(QPointer<TaskNotifier> self)
{
    if (!self || !self->isLive())
        co_return;
    const bool full = std::exchange(self->_needsFullCatchUp, false);
    // A failed read sets the store's error itself and keeps the list.
    (void)co_await self->loadTasks(true, full);
}

void TaskNotifier::_queueTaskEvent(const TaskChangedEvent& event)
{
    _pendingTaskEvents.append(event);
    if (_taskEventTimer.isActive())
        return;
    QPointer<TaskNotifier> self(this);
    _taskEventTimer = _scheduler->singleShot(kTaskEventBatchMs, [self] {
        if (!self || !self->isLive())
            return;
        self->_taskEventTimer = TimerHandle();
        QList<TaskChangedEvent> batch = std::exchange(self->_pendingTaskEvents, {});
        spawn(self->_applyTaskEvents(std::move(batch)), "tasks.feed.batch");
    });
}

QCoro::Task<void> TaskNotifier::_applyTaskEvents(QList<TaskChangedEvent> events)
{
    // The local times are looked up in one index built on first need.
    std::optional<QHash<QString, Instant>> updatedAt;
    const TaskUpdatedAtLookup lookup = [this, &updatedAt](const QString& taskId) -> std::optional<Instant> {
        if (!updatedAt) {
            updatedAt.emplace();
            updatedAt->reserve(state().tasks.size());
            for (const Task& task : state().tasks)
                if (!updatedAt->contains(task->id))
                    updatedAt->insert(task->id, task->updatedAt);
        }
        const auto found = updatedAt->constFind(taskId);
        if (found == updatedAt->constEnd())
            return std::nullopt;
        return *found;
    };
    const TaskEventPlan plan = planTaskEventBatch(events, state().currentUserId, lookup);

    for (const QString& taskId : plan.removeIds) {
        if (!isLive())
            co_return;
        _removeTaskSubtree(taskId);
    }

    if (plan.catchUp) {
        _needsFullCatchUp = true;
        if (_catchUp) {
            _catchUp->run();
        } else if (isLive()) {
            _needsFullCatchUp = false;
            (void)co_await loadTasks(true, true);
        }
        co_return;
    }
    if (plan.refetchIds.isEmpty() || !isLive())
        co_return;

    auto ids = std::make_shared<QStringList>(plan.refetchIds);
    auto next = std::make_shared<qsizetype>(0);
    const int readers = int(std::min<qsizetype>(kTaskEventReaders, ids->size()));
    QPointer<TaskNotifier> self(this);
    // Tasks start at once; awaiting them in turn ends the batch when the last reader ends.
    std::vector<QCoro::Task<void>> workers;
    workers.reserve(readers);
    for (int i = 0; i < readers; ++i)
        workers.push_back(refetchWorker(self, ids, next));
    for (QCoro::Task<void>& worker : workers)
        co_await worker;
}

QCoro::Task<void> TaskNotifier::refetchWorker(QPointer<TaskNotifier> self, std::shared_ptr<QStringList> ids,
                                              std::shared_ptr<qsizetype> next)
{
    while (self && self->isLive() && *next < ids->size()) {
        const QString taskId = ids->at((*next)++);
        TaskService* service = self->_taskService;
        if (!service)
            co_return;
        const TaskSyncRead read = co_await service->fetchTaskForSync(taskId);
        if (!self || !self->isLive())
            co_return;
        if (read.gone)
            self->_removeTaskSubtree(taskId);
        else if (read.task)
            self->_applyServerTask(*read.task);
    }
}

void TaskNotifier::_removeTaskSubtree(const QString& taskId)
{
    const QSet<QString> ids = taskSubtreeIds(state(), taskId);
    TaskState next = taskStateWithoutSubtree(state(), taskId);
    if (!(next == state()))
        setTaskState(std::move(next));
    if (_cache) {
        if (cacheUserId())
            spawn(taskFeedForgetCached(_cache, ids), "tasks.feed.uncache");
    }
}

void TaskNotifier::_applyServerTask(const Task& serverTask)
{
    const auto held = std::find_if(state().tasks.cbegin(), state().tasks.cend(),
                                   [&serverTask](const Task& task) { return task->id == serverTask->id; });
    const bool rewardsDue = held != state().tasks.cend() && (*held)->confirmationState == QLatin1String("pending")
                            && serverTask->confirmationState == QLatin1String("confirmed")
                            && serverTask->teamId.has_value();
    const QStringList owned = _writes ? _writes->writers().fieldsOwned(serverTask->id) : QStringList();
    TaskState next = taskStateWithServerTask(state(), serverTask, owned);
    if (next == state())
        return;
    setTaskState(std::move(next));
    if (rewardsDue)
        fireDeferredCompleterRewards(serverTask);
}

} // namespace tolvik
