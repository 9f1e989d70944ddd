// The timer commands of the time tracking store: optimistic at once, settled by the answer,
// rolled back from the state current at the failure.

#include "providers/time_tracking/time_tracking_provider.h"

#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik {

namespace {

std::vector<TimeEntry> timerListWithout(std::vector<TimeEntry> list, const QString& id)
{
    std::erase_if(list, [&id](const TimeEntry& entry) { return entry.id == id; });
    return list;
}

bool timerListHolds(const std::vector<TimeEntry>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&id](const TimeEntry& entry) { return entry.id == id; });
}

} // namespace

TimeEntry TimeTrackingNotifier::pendingTimer(const QString& taskId, const std::optional<QString>& teamId) const
{
    TimeEntry entry;
    entry.userId = _userId.value_or(QString());
    entry.teamId = teamId;
    entry.startedAt = now();
    entry.minutes = 0;
    entry.running = true;
    entry.source = QStringLiteral("timer");
    entry.allocations.push_back(TimeAllocation{taskId, 0, std::nullopt, std::nullopt});
    return entry;
}

QCoro::Task<void> TimeTrackingNotifier::start(QString taskId, std::optional<QString> teamId)
{
    const TimeTrackingState& before = state();
    const std::optional<TimeEntry> current = before.runningFor(taskId);
    if (before.busyTasks.contains(taskId) || (current && !current->fromSession()))
        co_return;
    const std::optional<TimeEntry> resumed = current ? std::nullopt : before.pausedFor(taskId, now());
    std::optional<qint64> carried;
    if (resumed)
        carried = resumed->runWorkedSeconds.value_or(0) + resumed->spanSeconds(now());
    TimeEntry optimistic;
    if (current) {
        optimistic = *current;
        optimistic.source = QStringLiteral("timer");
    } else {
        optimistic = pendingTimer(taskId, teamId);
        optimistic.id = nextPendingId();
        optimistic.resumedFromId = resumed ? std::optional<QString>(resumed->id) : std::nullopt;
        optimistic.runWorkedSeconds = carried;
    }
    {
        TimeTrackingState next = before;
        next.running = timerListWithout(next.running, current ? current->id : optimistic.id);
        next.running.push_back(optimistic);
        if (resumed)
            next.paused = timerListWithout(next.paused, resumed->id);
        next.busyTasks.insert(taskId);
        ++_liveWrites;
        setState(std::move(next));
    }
    QPointer<TimeTrackingNotifier> self(this);
    std::vector<TimeEntry> answer;
    std::exception_ptr failure;
    try {
        QStringList taskIds{taskId};
        answer = co_await service().start(std::move(taskIds), teamId, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    TimeTrackingState next = self->state();
    next.busyTasks.remove(taskId);
    ++self->_liveWrites;
    if (failure) {
        next.running = timerListWithout(next.running, optimistic.id);
        if (current)
            next.running.push_back(*current);
        if (resumed) {
            next.paused = timerListWithout(next.paused, resumed->id);
            next.paused.push_back(*resumed);
        }
        self->setState(std::move(next));
        std::rethrow_exception(failure);
    }
    next.running = timerListWithout(next.running, optimistic.id);
    for (TimeEntry& entry : answer) {
        if (timerListHolds(next.running, entry.id))
            continue;
        if (resumed && carried && entry.resumedFromId == resumed->id)
            entry.runWorkedSeconds = carried;
        next.running.push_back(std::move(entry));
    }
    if (resumed)
        next.paused = timerListWithout(next.paused, resumed->id);
    self->setState(std::move(next));
    self->persistRunning();
}

QCoro::Task<void> TimeTrackingNotifier::pause(QString taskId)
{
    const TimeTrackingState& before = state();
    const std::optional<TimeEntry> current = before.runningFor(taskId);
    if (before.busyTasks.contains(taskId) || !current || current->source != QLatin1String("timer"))
        co_return;
    TimeEntry held = *current;
    held.endedAt = now();
    held.running = false;
    held.endReason = QStringLiteral("pause");
    held.paused = true;
    {
        TimeTrackingState next = before;
        next.running = timerListWithout(next.running, current->id);
        next.paused = timerListWithout(next.paused, current->id);
        next.paused.push_back(held);
        next.busyTasks.insert(taskId);
        ++_liveWrites;
        setState(std::move(next));
    }
    QPointer<TimeTrackingNotifier> self(this);
    StopResult answer;
    std::exception_ptr failure;
    try {
        answer = co_await service().stop(taskId, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    TimeTrackingState next = self->state();
    next.busyTasks.remove(taskId);
    ++self->_liveWrites;
    if (failure) {
        next.paused = timerListWithout(next.paused, current->id);
        if (!timerListHolds(next.running, current->id))
            next.running.push_back(*current);
        self->setState(std::move(next));
        std::rethrow_exception(failure);
    }
    if (!answer.entry) {
        next.paused = timerListWithout(next.paused, current->id);
        self->setState(std::move(next));
        spawn(self->refreshRunning(), "time: reread the live lists");
        co_return;
    }
    TimeEntry kept = *answer.entry;
    kept.endReason = QStringLiteral("pause");
    kept.paused = true;
    if (current->runWorkedSeconds)
        kept.runWorkedSeconds = current->runWorkedSeconds;
    next.running = timerListWithout(next.running, current->id);
    next.paused = timerListWithout(timerListWithout(next.paused, current->id), kept.id);
    next.paused.push_back(kept);
    self->setState(std::move(next));
    self->upsert(kept);
    self->persistRunning();
    spawn(self->loadEarnings(taskId), "time: reread a task's earnings");
}

QCoro::Task<StopResult> TimeTrackingNotifier::stop(QString taskId)
{
    const TimeTrackingState& before = state();
    if (before.busyTasks.contains(taskId))
        co_return StopResult{};
    const std::optional<TimeEntry> current = before.runningFor(taskId);
    const std::optional<TimeEntry> held = current ? std::nullopt : before.pausedFor(taskId, now());
    {
        TimeTrackingState next = before;
        std::erase_if(next.running, [&taskId](const TimeEntry& entry) { return entry.covers(taskId); });
        if (held)
            next.paused = timerListWithout(next.paused, held->id);
        next.busyTasks.insert(taskId);
        ++_liveWrites;
        setState(std::move(next));
    }
    QPointer<TimeTrackingNotifier> self(this);
    StopResult answer;
    std::exception_ptr failure;
    try {
        answer = co_await service().stop(taskId, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
    TimeTrackingState next = self->state();
    next.busyTasks.remove(taskId);
    ++self->_liveWrites;
    if (failure) {
        if (current)
            next.running.push_back(*current);
        if (held) {
            next.paused = timerListWithout(next.paused, held->id);
            next.paused.push_back(*held);
        }
        self->setState(std::move(next));
        std::rethrow_exception(failure);
    }
    self->setState(std::move(next));
    const std::optional<QString> oldId = current ? std::optional<QString>(current->id)
                                        : held   ? std::optional<QString>(held->id)
                                                 : std::nullopt;
    if (answer.entry && oldId && answer.entry->id != *oldId)
        self->removeEntry(*oldId);
    if (answer.entry)
        self->upsert(*answer.entry);
    if (answer.discarded && self->state().entriesByTask.contains(taskId))
        spawn(self->loadTask(taskId), "time: reread a task");
    self->persistRunning();
    spawn(self->loadEarnings(taskId), "time: reread a task's earnings");
    co_return answer;
}

QCoro::Task<void> TimeTrackingNotifier::switchToManual(QString taskId, std::optional<QString> teamId)
{
    const TimeTrackingState& before = state();
    const std::optional<TimeEntry> current = before.runningFor(taskId);
    std::optional<TimeEntry> activity;
    for (const TimeEntry& entry : before.tracking)
        if (entry.source == QLatin1String("activity") && entry.covers(taskId)) {
            activity = entry;
            break;
        }
    const std::optional<TimeEntry> base = current ? current : activity;
    if (before.busyTasks.contains(taskId) || !base
        || (current && (current->mode == QLatin1String("held") || current->fromSession())))
        co_return;
    TimeEntry optimistic;
    std::optional<qint64> worked;
    if (current && !current->isCandidate()) {
        optimistic = *current;
        optimistic.mode = QStringLiteral("held");
        worked = current->runWorkedSeconds;
    } else {
        qint64 seconds = activity ? activity->clockSeconds(now()) : 0;
        if (current) {
            std::vector<TimeEntry> known = before.paused;
            const auto loaded = before.entriesByTask.find(taskId);
            if (loaded != before.entriesByTask.end())
                known.insert(known.end(), loaded->second.begin(), loaded->second.end());
            seconds += runPaidSeconds(*current, known);
        }
        worked = seconds;
        optimistic = pendingTimer(taskId, teamId ? teamId : base->teamId);
        optimistic.id = nextPendingId();
        optimistic.mode = QStringLiteral("held");
        optimistic.resumedFromId = current ? std::optional<QString>(current->id) : std::nullopt;
        optimistic.runWorkedSeconds = worked;
    }
    {
        TimeTrackingState next = before;
        if (current)
            next.running = timerListWithout(next.running, current->id);
        next.running = timerListWithout(next.running, optimistic.id);
        next.running.push_back(optimistic);
        if (activity)
            next.tracking = timerListWithout(next.tracking, activity->id);
        next.busyTasks.insert(taskId);
        ++_liveWrites;
        setState(std::move(next));
    }
    QPointer<TimeTrackingNotifier> self(this);
    std::vector<TimeEntry> answer;
    std::exception_ptr failure;
    try {
        QStringList taskIds{taskId};
        answer = co_await service().start(std::move(taskIds), teamId, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    TimeTrackingState next = self->state();
    next.busyTasks.remove(taskId);
    ++self->_liveWrites;
    next.running = timerListWithout(next.running, optimistic.id);
    if (failure) {
        if (current)
            next.running.push_back(*current);
        if (activity && !timerListHolds(next.tracking, activity->id))
            next.tracking.push_back(*activity);
        self->setState(std::move(next));
        std::rethrow_exception(failure);
    }
    for (TimeEntry& entry : answer) {
        if (timerListHolds(next.running, entry.id))
            continue;
        if (!entry.runWorkedSeconds)
            entry.runWorkedSeconds = worked;
        next.running.push_back(std::move(entry));
    }
    self->setState(std::move(next));
    self->persistRunning();
    spawn(self->refreshRunning(), "time: reread the live lists");
}

} // namespace tolvik
