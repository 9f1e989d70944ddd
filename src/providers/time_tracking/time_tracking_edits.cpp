// The store's commands on stored entries: edits, logged blocks, pauses, deletes and moves with
// their undo. The server's answer to a move, a delete or a restore enters through applyReassign.

#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik {

namespace {

QStringList editTaskIdsOf(const std::vector<TimeEntry>& entries)
{
    QStringList ids;
    for (const TimeEntry& entry : entries)
        for (const QString& taskId : entry.taskIds())
            if (!ids.contains(taskId))
                ids.append(taskId);
    return ids;
}

QStringList editFirstSeen(const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids)
        if (!out.contains(id))
            out.append(id);
    return out;
}

} // namespace

QCoro::Task<TimeEntry> TimeTrackingNotifier::edit(TimeEntry entry, TimeEntryEdit change)
{
    TimeEntry shown = entry;
    if (change.taskNotes)
        for (TimeAllocation& allocation : shown.allocations) {
            const auto it = change.taskNotes->find(allocation.taskId);
            if (it != change.taskNotes->end())
                allocation.note = it->second;
        }
    if (change.startedAt)
        shown.startedAt = *change.startedAt;
    if (change.endedAt)
        shown.endedAt = *change.endedAt;
    if (change.note)
        shown.note = *change.note;
    if (change.clearNote)
        shown.note.reset();
    upsert(shown);
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<TimeEntry> stored;
    std::exception_ptr failure;
    try {
        stored = co_await service().edit(entry.id, std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->upsert(entry);
        std::rethrow_exception(failure);
    }
    if (self) {
        self->upsert(*stored);
        self->reloadEarnings(stored->taskIds());
    }
    co_return *stored;
}

QCoro::Task<TimeEntry> TimeTrackingNotifier::log(Instant startedAt, Instant endedAt, QString taskId,
                                                 std::optional<QString> teamId, std::optional<QString> note, QString key)
{
    const qint64 minutes = std::max<qint64>(0, (endedAt.micros() - startedAt.micros()) / 60'000'000);
    TimeEntry local;
    local.id = nextPendingId();
    local.userId = _userId.value_or(QString());
    local.teamId = teamId;
    local.startedAt = startedAt;
    local.endedAt = endedAt;
    local.minutes = minutes;
    local.running = false;
    local.note = note;
    local.source = QStringLiteral("manual");
    local.allocations.push_back(TimeAllocation{taskId, minutes, std::nullopt, std::nullopt});
    upsert(local);
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<LogResult> answer;
    std::exception_ptr failure;
    try {
        QStringList taskIds{taskId};
        answer = co_await service().log(startedAt, endedAt, std::move(taskIds), note, teamId, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->removeEntry(local.id);
    if (failure)
        std::rethrow_exception(failure);
    if (self) {
        self->upsert(answer->entry);
        if (answer->replayed)
            spawn(self->loadTask(taskId), "time: reread a task");
        self->reloadEarnings({taskId});
    }
    co_return answer->entry;
}

QCoro::Task<void> TimeTrackingNotifier::editPause(QString entryId, Instant start, Instant end)
{
    QPointer<TimeTrackingNotifier> self(this);
    const std::vector<TimeEntry> changed = co_await service().editPause(entryId, start, end);
    if (self)
        self->rereadRun(editTaskIdsOf(changed));
}

QCoro::Task<void> TimeTrackingNotifier::deletePause(QString entryId)
{
    QPointer<TimeTrackingNotifier> self(this);
    const TimeEntry changed = co_await service().deletePause(entryId);
    if (self)
        self->rereadRun(changed.taskIds());
}

QCoro::Task<DeleteResult> TimeTrackingNotifier::deleteEntry(TimeEntry entry)
{
    // The whole run leaves the screen, so every piece of it goes in the one request: sending
    // only this id would bring the earlier pieces back at the next reload.
    const std::vector<TimeEntry> run = loadedRunOf(entry);
    QStringList ids;
    for (const TimeEntry& piece : run) {
        ids.append(piece.id);
        removeEntry(piece.id);
    }
    if (!ids.contains(entry.id))
        ids.prepend(entry.id);
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<DeleteResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service().deleteEntries(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            for (const TimeEntry& piece : run)
                self->upsert(piece);
        std::rethrow_exception(failure);
    }
    if (self)
        self->reloadEarnings(editTaskIdsOf(run));
    co_return *answer;
}

void TimeTrackingNotifier::refetchWeek(QPointer<WeekEntriesNotifier> week)
{
    if (week && !week->isDisposed())
        spawn(week->refetch(), "time: reread the week");
}

QCoro::Task<DeleteResult> TimeTrackingNotifier::deleteTracked(std::vector<TimeEntry> entries, QPointer<WeekEntriesNotifier> week,
                                                              std::optional<Pieces> pieces)
{
    QStringList ids;
    for (const TimeEntry& entry : entries)
        ids.append(entry.id);
    if (pieces)
        for (const auto& [entryId, spans] : *pieces)
            ids.append(entryId);
    ids = editFirstSeen(ids);
    if (!pieces && week) {
        const QStringList gone = ids;
        week->patch([gone](const std::vector<TimeEntry>& list) {
            std::vector<TimeEntry> kept;
            for (const TimeEntry& entry : list)
                if (!gone.contains(entry.id))
                    kept.push_back(entry);
            return kept;
        });
    }
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<DeleteResult> answer;
    std::exception_ptr failure;
    try {
        QStringList whole = pieces ? QStringList() : ids;
        answer = co_await service().deleteEntries(std::move(whole), pieces);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->refetchWeek(week);
        std::rethrow_exception(failure);
    }
    if (self) {
        self->applyReassign(ids + answer->entryIds, ReassignResult{answer->entries, {}}, week);
        self->reloadEarnings(editTaskIdsOf(entries));
    }
    co_return *answer;
}

bool TimeTrackingNotifier::actingUserStillHere(const QString& actingUserId) const
{
    if (isDisposed() || !_userId || actingUserId != *_userId)
        return false;
    return !_signedInUserId || _signedInUserId() == _userId;
}

QCoro::Task<void> TimeTrackingNotifier::undoDelete(QString token, QString actingUserId, QPointer<WeekEntriesNotifier> week)
{
    if (!actingUserStillHere(actingUserId))
        throw TimeUndoExpired();
    QPointer<TimeTrackingNotifier> self(this);
    const DeleteResult answer = co_await service().restoreDeleted(token);
    if (!self)
        co_return;
    self->applyReassign(answer.entryIds, ReassignResult{answer.entries, {}}, week);
    self->reloadEarnings(editTaskIdsOf(answer.entries));
}

TimeEntry TimeTrackingNotifier::placed(const TimeEntry& entry, bool notWork, const std::optional<QString>& taskId, Instant now)
{
    const qint64 minutes = entry.minutes < 1 && !entry.running ? entry.spanMinutes(now) : entry.minutes;
    TimeEntry out = entry;
    out.allocations.clear();
    if (taskId)
        out.allocations.push_back(TimeAllocation{*taskId, minutes, std::nullopt, std::nullopt});
    out.minutes = taskId ? minutes : 0;
    out.notWork = notWork;
    TrackerMatch match;
    match.reason = QStringLiteral("chosen");
    if (entry.match) {
        match.suggestions = entry.match->suggestions;
        match.appKind = entry.match->appKind;
    }
    out.match = match;
    return out;
}

QCoro::Task<ReassignResult> TimeTrackingNotifier::reassign(std::vector<TimeEntry> entries, bool notWork,
                                                           std::optional<QString> taskId, QPointer<WeekEntriesNotifier> week,
                                                           std::optional<QString> appId,
                                                           std::optional<std::vector<TimeSpan>> spans)
{
    QStringList ids;
    for (const TimeEntry& entry : entries)
        ids.append(entry.id);
    ids = editFirstSeen(ids);
    QStringList affected = editTaskIdsOf(entries);
    if (taskId && !affected.contains(*taskId))
        affected.append(*taskId);
    // Moving a part of an entry shows nothing before the answer.
    if (!appId && !spans && week) {
        const Instant at = now();
        week->patch([ids, notWork, taskId, at](const std::vector<TimeEntry>& list) {
            std::vector<TimeEntry> out;
            for (const TimeEntry& entry : list)
                out.push_back(ids.contains(entry.id) ? placed(entry, notWork, taskId, at) : entry);
            return out;
        });
    }
    TimeEntryReassign change;
    change.entryIds = ids;
    change.notWork = notWork;
    change.taskId = taskId;
    change.wholeRun = false;
    change.appId = appId;
    change.spans = spans;
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<ReassignResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service().reassign(std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->refetchWeek(week);
        std::rethrow_exception(failure);
    }
    if (self) {
        self->applyReassign(ids, *answer, week);
        self->reloadEarnings(affected);
    }
    co_return *answer;
}

QCoro::Task<void> TimeTrackingNotifier::undoReassign(std::vector<ReassignUndo> undos, QString actingUserId,
                                                     QPointer<WeekEntriesNotifier> week)
{
    if (!actingUserStillHere(actingUserId))
        throw TimeUndoExpired();
    QStringList ids;
    for (const ReassignUndo& undo : undos)
        ids += undo.entryIds;
    QPointer<TimeTrackingNotifier> self(this);
    std::optional<ReassignResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service().restore(std::move(undos));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->refetchWeek(week);
        std::rethrow_exception(failure);
    }
    if (self)
        self->applyReassign(ids, *answer, week);
}

QCoro::Task<void> TimeTrackingNotifier::resolveDraft(QString draftTaskId, bool keep, QPointer<WeekEntriesNotifier> week,
                                                     std::optional<QString> moveTo)
{
    QPointer<TimeTrackingNotifier> self(this);
    const std::optional<QString> target = keep ? std::nullopt : moveTo;
    std::vector<TimeEntry> changed = co_await service().resolveDraft(draftTaskId, keep, target);
    if (!self)
        co_return;
    QStringList ids;
    for (const TimeEntry& entry : changed)
        ids.append(entry.id);
    self->applyReassign(ids, ReassignResult{std::move(changed), {}}, week);
    QStringList reload{draftTaskId};
    if (target)
        reload.append(*target);
    self->reloadEarnings(reload);
}

void TimeTrackingNotifier::applyReassign(const QStringList& ids, const ReassignResult& result, QPointer<WeekEntriesNotifier> week)
{
    QStringList all = ids;
    for (const TimeEntry& entry : result.entries)
        all.append(entry.id);
    all = editFirstSeen(all);
    if (week) {
        const std::vector<TimeEntry> answered = result.entries;
        week->patch([all, answered](const std::vector<TimeEntry>& list) {
            std::vector<TimeEntry> out;
            for (const TimeEntry& entry : list)
                if (!all.contains(entry.id))
                    out.push_back(entry);
            out.insert(out.end(), answered.begin(), answered.end());
            std::stable_sort(out.begin(), out.end(),
                             [](const TimeEntry& a, const TimeEntry& b) { return a.startedAt > b.startedAt; });
            return out;
        });
    }
    if (!alive())
        return;
    for (const QString& id : std::as_const(all))
        removeEntry(id);
    for (const TimeEntry& entry : result.entries)
        upsert(entry);
    const bool runs = std::any_of(result.entries.begin(), result.entries.end(), [](const TimeEntry& e) { return e.running; });
    const bool tracked = std::any_of(state().tracking.begin(), state().tracking.end(),
                                     [&ids](const TimeEntry& e) { return ids.contains(e.id); });
    if (runs || tracked)
        spawn(refreshRunning(), "time: reread the live lists");
}

} // namespace tolvik
