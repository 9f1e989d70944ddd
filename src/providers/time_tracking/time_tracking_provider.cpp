#include "providers/time_tracking/time_tracking_provider.h"

#include "database/sqlite_error.h"
#include "models/time_tracking/time_run.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/listen.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/time_tracking/running_entries_notifier.h"
#include "providers/time_tracking/time_tracking_inputs.h"
#include "services/backend/failure_wording.h"
#include "services/backend/ledger_error_messages.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {

namespace {

bool timeStoreHasId(const std::vector<TimeEntry>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&id](const TimeEntry& entry) { return entry.id == id; });
}

template<typename Entries>
Json timeStoreConfirmed(const Entries& list)
{
    Json out = Json::array();
    for (const TimeEntry& entry : list)
        if (!entry.id.startsWith(QLatin1String("pending:")))
            out.push_back(entry.toJson());
    return out;
}

} // namespace

TimeChangeSource timeChangesOf(RewardEventsService* events)
{
    QPointer<RewardEventsService> guard(events);
    return [guard](std::function<void(TimeChanged)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        const QMetaObject::Connection link =
            QObject::connect(guard.data(), &RewardEventsService::timeChanges, guard.data(),
                             [sink = std::move(sink)](const TimeChanged& change) { sink(change); });
        return [link] { QObject::disconnect(link); };
    };
}

std::optional<TimeEntry> TimeTrackingState::runningFor(const QString& taskId) const
{
    for (const TimeEntry& entry : running)
        if (entry.covers(taskId))
            return entry;
    return std::nullopt;
}

std::optional<TimeEntry> TimeTrackingState::pausedFor(const QString& taskId, Instant now) const
{
    const Instant oldest = now.plusMicros(-kResumableSeconds * 1'000'000);
    for (const TimeEntry& entry : paused)
        if (entry.covers(taskId) && entry.paused && entry.endedAt && *entry.endedAt > oldest)
            return entry;
    return std::nullopt;
}

std::optional<TimeEntry> TimeTrackingState::trackingFor(const QString& taskId) const
{
    const TimeEntry* agent = nullptr;
    for (const TimeEntry& entry : tracking) {
        if (!entry.covers(taskId))
            continue;
        if (entry.source != QLatin1String("agent"))
            return entry;
        if (!agent)
            agent = &entry;
    }
    return agent ? std::optional<TimeEntry>(*agent) : std::nullopt;
}

bool TimeTrackingState::isLive(const QString& taskId) const
{
    if (taskId.isEmpty())
        return false;
    return runningFor(taskId) || trackingFor(taskId);
}

std::vector<TimeEntry> liveClocks(const std::vector<TimeEntry>& running, const std::vector<TimeEntry>& tracking)
{
    QSet<QString> covered;
    for (const TimeEntry& entry : running)
        for (const QString& id : entry.taskIds())
            covered.insert(id);
    std::vector<const TimeEntry*> ordered;
    for (const bool agents : {false, true})
        for (const TimeEntry& entry : tracking)
            if ((entry.source == QLatin1String("agent")) == agents)
                ordered.push_back(&entry);
    std::vector<TimeEntry> out = running;
    for (const TimeEntry* entry : ordered) {
        const QStringList ids = entry->taskIds();
        if (ids.isEmpty() || std::any_of(ids.begin(), ids.end(), [&covered](const QString& id) { return covered.contains(id); }))
            continue;
        for (const QString& id : ids)
            covered.insert(id);
        out.push_back(*entry);
    }
    return out;
}

bool entryInWorkspace(const TimeEntry& entry, const QString& workspaceId, const std::optional<QString>& personalTeamId)
{
    const bool ownSpace = !entry.teamId || (personalTeamId && *entry.teamId == *personalTeamId);
    return ownSpace ? workspaceId == QLatin1String("personal") : *entry.teamId == workspaceId;
}

TimeTrackingNotifier::TimeTrackingNotifier(TimeTrackingDeps deps)
    : StateNotifier(TimeTrackingState{}),
      _userId(std::move(deps.userId)),
      _service(deps.service),
      _cache(deps.cache),
      _signedInUserId(std::move(deps.signedInUserId))
{
    spawn(hydrateRunning(), "time: hydrate the live lists");
    QPointer<TimeTrackingNotifier> self(this);
    GatewayConnectHook onConnect = deps.onConnect;
    GatewayCatchUp<int>::Options options;
    options.minIntervalMs = deps.rereadIntervalMs;
    options.jitterMs = deps.jitterMs;
    options.random = deps.random;
    options.onConnect = [self, onConnect](std::function<void()> run) -> std::function<void()> {
        if (!onConnect)
            return [] {};
        return onConnect([self, run] {
            if (self && !self->isDisposed()) {
                self->_runningStale = true;
                for (const auto& [taskId, count] : self->_watchers)
                    self->_dirtyTasks.insert(taskId);
            }
            run();
        });
    };
    _live = std::make_unique<GatewayCatchUp<int>>(
        [](int) -> QCoro::Task<void> { co_return; },
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->reread();
        },
        GatewayCatchUp<int>::EventSource{}, std::move(options));
    if (deps.changes)
        _releaseChanges = deps.changes([self](TimeChanged change) {
            if (self && !self->isDisposed())
                self->onChanged(change);
        });
}

TimeTrackingNotifier::~TimeTrackingNotifier()
{
    onDispose();
}

void TimeTrackingNotifier::onDispose()
{
    if (_live)
        _live->dispose();
    if (auto release = std::exchange(_releaseChanges, nullptr))
        release();
}

QString TimeTrackingNotifier::errorSentence(const std::exception_ptr& failure)
{
    return ledgerErrorMessage(failure);
}

Instant TimeTrackingNotifier::now() const
{
    return Clock::instance().now();
}

TimeEntriesService& TimeTrackingNotifier::service() const
{
    return *_service;
}

int TimeTrackingNotifier::open(const QString& taskId)
{
    return ++_watchers[taskId];
}

void TimeTrackingNotifier::close(const QString& taskId)
{
    const auto it = _watchers.find(taskId);
    if (it == _watchers.end())
        return;
    if (it->second <= 1)
        _watchers.erase(it);
    else
        --it->second;
}

std::vector<TimeEntry> TimeTrackingNotifier::parseEntries(const Json& list)
{
    return timeEntriesFromJson(Json{{"items", list}}, "items");
}

QCoro::Task<void> TimeTrackingNotifier::hydrateRunning()
{
    QPointer<TimeTrackingNotifier> self(this);
    Completer<void> done = _hydrated;
    if (_userId && _cache) {
        try {
            const std::optional<Json> stored = co_await _cache->read(QString::fromLatin1(kRunningKey));
            if (self && self->alive() && stored) {
                TimeTrackingState next = self->state();
                if (stored->is_array()) {
                    next.running = parseEntries(*stored);
                } else if (stored->is_object()) {
                    next.running = timeEntriesFromJson(*stored, "running");
                    next.paused = timeEntriesFromJson(*stored, "paused");
                    next.tracking = timeEntriesFromJson(*stored, "tracking");
                }
                self->setState(std::move(next));
            }
        } catch (const std::exception& error) {
            // An unreadable snapshot only means nothing is shown before the server answers.
            (void)error;
        }
        // The notifier (and the cache it was given) may have gone while the first read waited.
        if (!self || !self->alive()) {
            done.complete();
            co_return;
        }
        std::optional<Json> starting;
        try {
            starting = co_await self->_cache->read(QString::fromLatin1(kStartingKey));
        } catch (const std::exception& error) {
            qCWarning(logCategory("time")).noquote() << "the starts in flight could not be read:" << error.what();
        }
        if (self && self->alive() && starting)
            self->recoverStarts(*starting);
    }
    done.complete();
}

void TimeTrackingNotifier::showLive(RunningEntries lists)
{
    TimeTrackingState next = state();
    // A start still waiting for its answer stays shown until the answer decides.
    for (const auto& item : _starting) {
        const QString& taskId = item.first;
        const QString& shownId = item.second.shownId;
        const auto shown = std::find_if(next.running.begin(), next.running.end(),
                                        [&](const TimeEntry& entry) { return entry.id == shownId; });
        const bool known = std::any_of(lists.running.begin(), lists.running.end(),
                                       [&](const TimeEntry& entry) { return entry.covers(taskId); });
        if (shown != next.running.end() && !known)
            lists.running.push_back(*shown);
    }
    next.running = std::move(lists.running);
    next.paused = std::move(lists.paused);
    next.tracking = std::move(lists.tracking);
    next.liveReadError.reset();
    setState(std::move(next));
}

QCoro::Task<void> TimeTrackingNotifier::refreshRunning()
{
    if (!_userId || !alive())
        co_return;
    QPointer<TimeTrackingNotifier> self(this);
    const quint64 writes = _liveWrites;
    std::optional<RunningEntries> lists;
    std::exception_ptr failure;
    try {
        lists = co_await service().running();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    if (failure) {
        TimeTrackingState next = self->state();
        next.liveReadError = ledgerErrorMessage(failure);
        self->setState(std::move(next));
        co_return;
    }
    if (self->_liveWrites != writes) {
        // A start, pause or stop went out or landed while this read was away: its answer may be
        // older than what that write left, and would bring back a timer just paused.
        spawn(self->refreshRunning(), "time: reread the live lists");
        co_return;
    }
    self->showLive(std::move(*lists));
    co_await self->writeRunning();
}

QCoro::Task<void> TimeTrackingNotifier::writeRunning()
{
    if (!_userId || !_cache)
        co_return;
    const TimeTrackingState& now = state();
    Json value{{"running", timeStoreConfirmed(now.running)},
               {"paused", timeStoreConfirmed(now.paused)},
               {"tracking", timeStoreConfirmed(now.tracking)}};
    SnapshotCache* cache = _cache;
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<QString> unkept;
    try {
        co_await cache->save(QString::fromLatin1(kRunningKey), std::move(value));
    } catch (const std::exception&) {
        // The server stays the truth, but the snapshot left behind shows the next start a timer
        // as it was before: the person hears of it.
        unkept = durableWriteFailureText(std::current_exception());
    }
    if (!self || !self->alive())
        co_return;
    self->noteKept(false, std::move(unkept));
}

void TimeTrackingNotifier::noteKept(bool starting, std::optional<QString> unkept)
{
    if (unkept)
        *unkept += QStringLiteral(" Your timers still reach the server; this computer may show them as they were until "
                                  "there is room.");
    (starting ? _startingUnkept : _runningUnkept) = unkept.has_value();
    const bool retryStarts = !starting && !unkept && _startingUnkept;
    std::optional<QString> told = unkept;
    if (!told && (_startingUnkept || _runningUnkept))
        told = state().unkeptOnDevice;
    if (state().unkeptOnDevice != told) {
        TimeTrackingState next = state();
        next.unkeptOnDevice = std::move(told);
        setState(std::move(next));
    }
    // Room again: the starts a failed write left as they were are written as they are now.
    if (retryStarts)
        spawn(writeStarting(), "time: write the starts in flight again");
}

void TimeTrackingNotifier::persistRunning()
{
    spawn(writeRunning(), "time: write the live lists");
}

QCoro::Task<void> TimeTrackingNotifier::loadTask(QString taskId)
{
    if (!_userId || !alive())
        co_return;
    QPointer<TimeTrackingNotifier> self(this);
    if (!state().entriesByTask.contains(taskId) && _cache) {
        try {
            const std::optional<Json> stored = co_await _cache->read(taskKey(taskId));
            if (self && self->alive() && stored && stored->is_object() && stored->contains("entries")
                && (*stored)["entries"].is_array() && !self->state().entriesByTask.contains(taskId)) {
                const bool partial = JsonRead::boolean(*stored, "partial").value_or(false);
                self->setTask(taskId, timeEntriesFromJson(*stored, "entries"), partial, false);
            }
        } catch (const std::exception& error) {
            (void)error; // a bad snapshot is replaced by the server's answer
        }
    }
    if (!self || !self->alive())
        co_return;
    {
        TimeTrackingState next = state();
        next.loadingTasks.insert(taskId);
        setState(std::move(next));
    }
    std::optional<TimeEntryPage> page;
    std::exception_ptr failure;
    try {
        page = co_await service().forTask(taskId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    if (page)
        self->setTask(taskId, std::move(page->entries), page->nextCursor.has_value(), true);
    TimeTrackingState next = self->state();
    next.loadingTasks.remove(taskId);
    const bool unanswered = failure && isConnectivityError(failure);
    if (failure && !unanswered)
        next.taskReadErrors[taskId] = ledgerErrorMessage(failure);
    else
        next.taskReadErrors.erase(taskId);
    if (unanswered)
        next.offlineTasks.insert(taskId);
    else
        next.offlineTasks.remove(taskId);
    self->setState(std::move(next));
}

QCoro::Task<void> TimeTrackingNotifier::loadEarnings(QString taskId)
{
    if (!alive())
        co_return;
    QPointer<TimeTrackingNotifier> self(this);
    try {
        TaskEarnings earnings = co_await service().earnings(taskId);
        if (!self || !self->alive())
            co_return;
        TimeTrackingState next = self->state();
        next.earningsByTask[taskId] = std::move(earnings);
        self->setState(std::move(next));
    } catch (const std::exception& error) {
        (void)error; // the earlier earnings stay until a read succeeds
    }
}

void TimeTrackingNotifier::setTask(const QString& taskId, std::vector<TimeEntry> entries, bool partial, bool persist)
{
    TimeTrackingState next = state();
    next.entriesByTask[taskId] = QList<TimeEntry>(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    if (partial)
        next.partialTasks.insert(taskId);
    else
        next.partialTasks.remove(taskId);
    setState(std::move(next));
    if (persist)
        persistTask(taskId);
}

void TimeTrackingNotifier::persistTask(const QString& taskId)
{
    const auto it = state().entriesByTask.find(taskId);
    if (!_userId || !_cache || it == state().entriesByTask.end())
        return;
    Json value{{"entries", timeStoreConfirmed(it->second)}, {"partial", state().partialTasks.contains(taskId)}};
    SnapshotCache* cache = _cache;
    spawn([](SnapshotCache* cache, QString key, Json value) -> QCoro::Task<void> {
        try {
            co_await cache->save(std::move(key), std::move(value));
        } catch (const std::exception& error) {
            (void)error; // the next load writes it again
        }
    }(cache, taskKey(taskId), std::move(value)),
          "time: write a task's entries");
}

void TimeTrackingNotifier::upsert(const TimeEntry& entry)
{
    if (!alive())
        return;
    TimeTrackingState next = state();
    const QStringList ids = entry.taskIds();
    for (const QString& taskId : ids) {
        QList<TimeEntry>& list = next.entriesByTask[taskId];
        list.removeIf([&entry](const TimeEntry& held) { return held.id == entry.id; });
        list.push_back(entry);
        std::stable_sort(list.begin(), list.end(),
                         [](const TimeEntry& a, const TimeEntry& b) { return a.startedAt > b.startedAt; });
    }
    setState(std::move(next));
    for (const QString& taskId : ids)
        persistTask(taskId);
}

void TimeTrackingNotifier::removeEntry(const QString& entryId)
{
    if (!alive())
        return;
    TimeTrackingState next = state();
    QStringList shorter;
    for (auto& [taskId, list] : next.entriesByTask)
        if (list.removeIf([&entryId](const TimeEntry& held) { return held.id == entryId; }) > 0)
            shorter.append(taskId);
    setState(std::move(next));
    for (const QString& taskId : std::as_const(shorter))
        persistTask(taskId);
}

std::vector<TimeEntry> TimeTrackingNotifier::loadedRunOf(const TimeEntry& entry) const
{
    std::vector<TimeEntry> loaded;
    QSet<QString> seen;
    for (const auto& [taskId, list] : state().entriesByTask)
        for (const TimeEntry& held : list)
            if (!seen.contains(held.id)) {
                seen.insert(held.id);
                loaded.push_back(held);
            }
    for (const TimeRun& run : groupTimeRuns(loaded)) {
        if (timeStoreHasId(run.entries(), entry.id))
            return run.entries();
    }
    return {entry};
}

QCoro::Task<void> TimeTrackingNotifier::reread()
{
    QPointer<TimeTrackingNotifier> self(this);
    co_await _hydrated.task();
    if (!self || !self->alive())
        co_return;
    for (const auto& [taskId, starting] : _starting)
        if (starting.owed && !starting.sending)
            spawn(resendStart(taskId), "time: send a start a crash left unanswered");
    const bool stale = std::exchange(_runningStale, false);
    QStringList tasks;
    for (const QString& taskId : std::as_const(_dirtyTasks))
        if (_watchers.contains(taskId))
            tasks.append(taskId);
    _dirtyTasks.clear();
    std::vector<QCoro::Task<void>> reads;
    if (stale)
        reads.push_back(refreshRunning());
    for (const QString& taskId : std::as_const(tasks)) {
        reads.push_back(loadTask(taskId));
        reads.push_back(loadEarnings(taskId));
    }
    for (QCoro::Task<void>& read : reads)
        co_await std::move(read);
}

void TimeTrackingNotifier::onChanged(const TimeChanged& change)
{
    QStringList watched;
    for (const QString& taskId : change.taskIds)
        if (_watchers.contains(taskId))
            watched.append(taskId);
    if (!change.ownTime && watched.isEmpty())
        return;
    if (change.ownTime)
        _runningStale = true;
    for (const QString& taskId : std::as_const(watched))
        _dirtyTasks.insert(taskId);
    _live->run(false);
}

QString TimeTrackingNotifier::nextPendingId()
{
    return QStringLiteral("pending:") + QString::number(_nextPending++);
}

void TimeTrackingNotifier::setBusy(const QString& taskId, bool busy)
{
    if (!alive())
        return;
    TimeTrackingState next = state();
    if (busy)
        next.busyTasks.insert(taskId);
    else
        next.busyTasks.remove(taskId);
    setState(std::move(next));
}

void TimeTrackingNotifier::rereadRun(const QStringList& taskIds)
{
    if (!alive())
        return;
    for (const QString& taskId : taskIds) {
        spawn(loadTask(taskId), "time: reread a task");
        spawn(loadEarnings(taskId), "time: reread a task's earnings");
    }
}

void TimeTrackingNotifier::reloadEarnings(const QStringList& taskIds)
{
    QSet<QString> seen;
    for (const QString& taskId : taskIds) {
        if (seen.contains(taskId) || !alive())
            continue;
        seen.insert(taskId);
        spawn(loadEarnings(taskId), "time: reread a task's earnings");
    }
}

const Provider<TimeTrackingNotifier> timeTrackingProvider{
    "timeTrackingProvider", [](StateContainer& container) {
        TimeTrackingInputs inputs = readTimeTrackingInputs(container);
        TimeTrackingDeps deps;
        deps.userId = inputs.userId;
        deps.service = inputs.service;
        deps.cache = inputs.cache;
        deps.changes = timeChangesOf(inputs.changes);
        deps.rereadIntervalMs = inputs.rereadIntervalMs;
        deps.onConnect = inputs.onConnect;
        deps.signedInUserId = inputs.signedInUserId;
        auto store = std::make_unique<TimeTrackingNotifier>(std::move(deps));
        rebuildOnInputChange(container, *store, [](StateContainer& owner) { owner.invalidate(timeTrackingProvider); });
        return store;
    }};

const Computed<std::optional<QString>> timeUnkeptProvider{
    "timeUnkeptProvider", [](Watch& w) -> std::optional<QString> {
        return w.watch(timeTrackingProvider).unkeptOnDevice;
    }};

const Provider<RunningEntriesNotifier> runningInWorkspaceProvider{
    "runningInWorkspaceProvider", [](StateContainer& container) {
        auto holder = std::make_unique<RunningEntriesNotifier>();
        auto& store = container.read(timeTrackingProvider);
        auto& workspace = container.read(workspaceProvider);
        auto& personal = container.read(personalTeamIdProvider);
        QPointer<RunningEntriesNotifier> guard(holder.get());
        QPointer<TimeTrackingNotifier> timers(&store);
        QPointer<WorkspaceNotifier> active(&workspace);
        QPointer<ComputedNotifier<std::optional<QString>>> own(&personal);
        auto feed = [guard, timers, active, own] {
            if (!guard || !timers || !active || !own || guard->isDisposed())
                return;
            std::vector<TimeEntry> shown;
            for (TimeEntry& entry : liveClocks(timers->state().running, timers->state().tracking))
                if (entryInWorkspace(entry, active->state(), own->state()))
                    shown.push_back(std::move(entry));
            guard->setRunning(std::move(shown));
        };
        listen(select(store, [](const TimeTrackingState& s) { return std::make_pair(s.running, s.tracking); }), holder.get(),
               [feed](const auto&) { feed(); });
        listen(workspace, holder.get(), [feed](const QString&) { feed(); });
        listen(personal, holder.get(), [feed](const std::optional<QString>&) { feed(); });
        feed();
        return holder;
    }};

} // namespace tolvik
