// The timer commands of the time tracking store: optimistic at once, settled by the answer,
// rolled back from the state current at the failure.

#include "providers/time_tracking/time_tracking_provider.h"

#include "database/sqlite_error.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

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
    if (!current && _userId && _cache) {
        // Kept before the request goes: a crash between the two leaves the start to send again.
        _starting[taskId] = Starting{TimeStartRecord{taskId, teamId, optimistic.startedAt}, optimistic.id, false};
        co_await writeStarting();
        if (!self || !self->alive())
            co_return;
    }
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
    self->startSettled(taskId);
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
    self->takeStartAnswer(next, optimistic.id, std::move(answer), resumed, carried);
    self->setState(std::move(next));
    self->persistRunning();
}

void TimeTrackingNotifier::takeStartAnswer(TimeTrackingState& next, const QString& optimisticId,
                                           std::vector<TimeEntry> answer, const std::optional<TimeEntry>& resumed,
                                           const std::optional<qint64>& carried) const
{
    next.running = timerListWithout(next.running, optimisticId);
    for (TimeEntry& entry : answer) {
        if (timerListHolds(next.running, entry.id))
            continue;
        if (resumed && carried && entry.resumedFromId == resumed->id)
            entry.runWorkedSeconds = carried;
        next.running.push_back(std::move(entry));
    }
    if (resumed)
        next.paused = timerListWithout(next.paused, resumed->id);
}

void TimeTrackingNotifier::startSettled(const QString& taskId)
{
    if (_starting.erase(taskId) > 0)
        spawn(writeStarting(), "time: write the starts in flight");
}

QCoro::Task<void> TimeTrackingNotifier::writeStarting()
{
    if (!_userId || !_cache)
        co_return;
    Json records = Json::array();
    for (const auto& [taskId, starting] : _starting)
        records.push_back(starting.record.toJson());
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<QString> unkept;
    try {
        co_await _cache->save(QString::fromLatin1(kStartingKey), std::move(records));
    } catch (const std::exception& error) {
        // The request still goes, but a crash before its answer would lose the start, and a start
        // answered meanwhile would stay kept: the person hears of it, and the next kept snapshot
        // writes the starts again.
        qCWarning(logCategory("time")).noquote() << "a start in flight was not kept:" << error.what();
        unkept = durableWriteFailureText(std::current_exception());
    }
    if (self && self->alive())
        self->noteKept(true, std::move(unkept));
}

void TimeTrackingNotifier::recoverStarts(const Json& stored)
{
    TimeTrackingState next = state();
    QStringList owed;
    for (TimeStartRecord& record : timeStartRecords(stored, now())) {
        if (_starting.contains(record.taskId) || next.busyTasks.contains(record.taskId))
            continue;
        TimeEntry shown = pendingTimer(record.taskId, record.teamId);
        shown.id = nextPendingId();
        const std::optional<Instant> keptAt = record.startedAt;
        if (keptAt)
            shown.startedAt = *keptAt;
        record.startedAt = shown.startedAt;
        if (!next.runningFor(record.taskId))
            next.running.push_back(shown);
        next.busyTasks.insert(record.taskId);
        const QString taskId = record.taskId;
        owed.append(taskId);
        _starting[taskId] = Starting{std::move(record), shown.id, true, false, keptAt};
    }
    if (owed.isEmpty())
        return;
    ++_liveWrites;
    setState(std::move(next));
    for (const QString& taskId : std::as_const(owed))
        spawn(resendStart(taskId), "time: send a start a crash left unanswered");
}

QCoro::Task<void> TimeTrackingNotifier::resendStart(QString taskId)
{
    const auto it = _starting.find(taskId);
    if (it == _starting.end() || !it->second.owed || it->second.sending)
        co_return;
    it->second.sending = true;
    const QString shownId = it->second.shownId;
    const std::optional<QString> teamId = it->second.record.teamId;
    const std::optional<Instant> keptAt = it->second.keptAt;
    QPointer<TimeTrackingNotifier> self(this);
    std::vector<TimeEntry> answer;
    std::exception_ptr failure;
    bool refused = false;
    // The start carries no key the server could know it by, and its record outlives its answer
    // when the disk would not let it go: the server's timers decide whether it goes. A read not
    // answered leaves the start owed; one the server refuses cannot decide, and the start goes.
    std::optional<std::vector<TimeEntry>> landed;
    try {
        landed = co_await landedStart(taskId, keptAt);
    } catch (const BackendApiException& error) {
        if (!error.status() || error.error().isRetryable() || error.kind() == BackendErrorKind::unauthorised)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    if (landed) {
        answer = std::move(*landed);
    } else if (!failure) {
        try {
            QStringList taskIds{taskId};
            answer = co_await self->service().start(std::move(taskIds), teamId, false);
        } catch (const BackendApiException& error) {
            failure = std::current_exception();
            // The server answered and will not start it; a sign-in to renew or a wait asked for is no refusal.
            refused = error.status().has_value() && !error.error().isRetryable()
                      && error.kind() != BackendErrorKind::unauthorised;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !self->alive())
            co_return;
    }
    ++self->_liveWrites;
    if (failure && !refused) {
        // Not answered: still shown and kept, sent again at the next reread.
        if (const auto still = self->_starting.find(taskId); still != self->_starting.end())
            still->second.sending = false;
        self->_runningStale = true;
        co_return;
    }
    self->startSettled(taskId);
    TimeTrackingState next = self->state();
    next.busyTasks.remove(taskId);
    if (failure)
        next.running = timerListWithout(next.running, shownId);
    else
        self->takeStartAnswer(next, shownId, std::move(answer), std::nullopt, std::nullopt);
    self->setState(std::move(next));
    self->persistRunning();
    // A start that had landed before the crash answers nothing new: the live lists show it.
    if (!failure)
        spawn(self->refreshRunning(), "time: read the live lists after a recovered start");
}

QCoro::Task<std::optional<std::vector<TimeEntry>>> TimeTrackingNotifier::landedStart(QString taskId,
                                                                                    std::optional<Instant> keptAt)
{
    QPointer<TimeTrackingNotifier> self(this);
    const RunningEntries lists = co_await service().running();
    std::vector<TimeEntry> running;
    for (const TimeEntry& entry : lists.running)
        if (entry.covers(taskId) && !entry.fromSession())
            running.push_back(entry);
    // A timer of the task runs: a start sent now would start nothing.
    if (!running.empty())
        co_return running;
    // Gone meanwhile: the caller sends nothing.
    if (!keptAt || !self || !self->alive())
        co_return std::nullopt;
    const TimeStartLanding landing = TimeStartLanding::around(*keptAt);
    const TimeEntryPage begun = co_await self->service().mine(std::nullopt, landing.since, landing.until);
    if (std::any_of(begun.entries.begin(), begun.entries.end(),
                    [&](const TimeEntry& entry) { return timeStartLandedAs(taskId, *keptAt, entry); }))
        co_return std::vector<TimeEntry>{};
    co_return std::nullopt;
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
