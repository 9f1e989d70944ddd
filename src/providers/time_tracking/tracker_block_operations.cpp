#include "providers/time_tracking/tracker_block_operations.h"

#include "core/formatting/tracked_time_format.h"
#include "models/tasks/records/task.h"
#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "services/backend/ledger_error_messages.h"
#include "utils/async/async_errors.h"

#include <algorithm>

namespace tolvik {

namespace {

// This computer's spans of the held windows inside one entry; none when it has nothing to say.
QCoro::Task<std::optional<std::vector<TimeSpan>>> heldSpansOf(TrackerBlockTracker& tracker, TimeEntry entry,
                                                              std::vector<TrackerHeldWindow> held)
{
    if (!tracker.recordedHere(entry))
        co_return std::nullopt;
    std::vector<TrackerLocalWindow> considered;
    if (entry.running) {
        if (!entry.clientId)
            co_return std::nullopt;
        // The running block is cut (and uploaded) first, so its pieces exist on the server.
        const std::optional<Instant> cut = co_await tracker.cutOpenBlock(*entry.clientId);
        if (!cut)
            co_return std::nullopt;
        considered = tracker.windowsBetween(entry.startedAt, *cut);
    } else {
        considered = tracker.windowsOf({entry});
    }
    std::vector<TimeSpan> spans;
    for (const TrackerHeldWindow& h : held)
        for (const TrackerLocalWindow& window : considered)
            if (window.key == h.window.key) {
                const auto these = trackerWindowSpans(window, h.state);
                spans.insert(spans.end(), these.begin(), these.end());
            }
    co_return trackerMergedSpans(std::move(spans));
}

QStringList blockClientIds(const std::vector<TimeEntry>& entries)
{
    QStringList ids;
    for (const TimeEntry& entry : entries)
        if (entry.clientId)
            ids.append(*entry.clientId);
    return ids;
}

// An app is known by its id when it has one, else by its name, on both sides.
bool appMatches(const TrackerApp& candidate, const TrackerApp& app)
{
    return candidate.appId.value_or(candidate.name) == app.appId.value_or(app.name);
}

std::vector<TimeSpan> appSpansIn(const TimeEntry& entry, const std::function<bool(const TrackerApp&)>& take)
{
    std::vector<TimeSpan> spans;
    for (const TrackerApp& app : entry.apps)
        if (take(app))
            spans.insert(spans.end(), app.spans.begin(), app.spans.end());
    return trackerMergedSpans(std::move(spans));
}

QString movedTitleOf(const QList<Task>& tasks, const QString& taskId)
{
    for (const Task& task : tasks)
        if (task->id == taskId)
            return task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
    return QStringLiteral("the task");
}

QString movedLabel(const TrackerTaskChoice& choice, const QString& duration, const QList<Task>& tasks)
{
    if (choice.notWork)
        return QStringLiteral("Marked ") + duration + QStringLiteral(" not work");
    if (!choice.taskId)
        return QStringLiteral("Moved ") + duration + QStringLiteral(" back to Unsorted");
    return QStringLiteral("Moved ") + duration + QStringLiteral(" to ") + movedTitleOf(tasks, *choice.taskId);
}

std::vector<TrackerHeldWindow> heldWindowsOfApp(TrackerBlockTracker& tracker, const std::vector<TimeEntry>& rows,
                                                const QString& appName, bool withTimeOnly)
{
    std::vector<TrackerHeldWindow> held;
    for (TrackerLocalWindow& window : tracker.windowsOf(rows)) {
        if (window.appName != appName)
            continue;
        if (withTimeOnly && trackerSpanSeconds(trackerWindowSpans(window)) <= 0)
            continue;
        held.push_back({std::nullopt, std::move(window)});
    }
    return held;
}

// One request per entry, strictly in turn. A failure after something moved keeps what moved
// and its undo records; a failure before anything moved passes on.
struct SpanMoves
{
    std::vector<ReassignUndo> undo;
    qint64 seconds = 0;
    bool moved = false;
    std::exception_ptr failure;
};

QCoro::Task<bool> moveSpansOfEntry(SpanMoves& moves, TrackerBlockStore& store, const TimeEntry& entry,
                                   const TrackerTaskChoice& choice, std::vector<TimeSpan> spans)
{
    try {
        const qint64 seconds = trackerSpanSeconds(spans);
        std::vector<TimeEntry> entries{entry};
        ReassignResult result = co_await store.reassign(std::move(entries), choice.notWork, choice.taskId, std::nullopt, std::move(spans));
        moves.undo.insert(moves.undo.end(), result.undo.begin(), result.undo.end());
        moves.seconds += seconds;
        moves.moved = true;
        co_return true;
    } catch (...) {
        if (!moves.moved)
            throw;
        moves.failure = std::current_exception();
        co_return false;
    }
}

QCoro::Task<TrackerMoveOutcome> reassignHeldWindows(const std::vector<TimeEntry>& rows, std::vector<TrackerHeldWindow> held,
                                                    TrackerTaskChoice choice, const QList<Task>& tasks,
                                                    TrackerBlockStore& store, TrackerBlockTracker& tracker, Instant now)
{
    SpanMoves moves;
    for (const TimeEntry& row : rows) {
        std::optional<std::vector<TimeSpan>> spans = co_await heldSpansOf(tracker, row, held);
        if (!spans || spans->empty())
            continue;
        if (!co_await moveSpansOfEntry(moves, store, row, choice, std::move(*spans)))
            break;
    }
    for (const TrackerHeldWindow& h : held) {
        QStringList seen;
        for (const auto& state : h.window.states)
            seen.append(state.state);
        tracker.windowMoved(TrackerResource::ofKey(h.window.key, h.window.appName, h.window.label), now, choice.notWork,
                            choice.taskId, h.state, seen);
    }
    co_return TrackerMoveOutcome{movedLabel(choice, formatTrackerSeconds(moves.seconds), tasks), std::move(moves.undo),
                                 moves.failure};
}

QCoro::Task<TrackerMoveOutcome> reassignAppSpans(const std::vector<TimeEntry>& rows, QString appName,
                                                 TrackerTaskChoice choice, const QList<Task>& tasks, TrackerBlockStore& store)
{
    SpanMoves moves;
    for (const TimeEntry& row : rows) {
        if (row.running)
            continue;
        std::vector<TimeSpan> spans = appSpansIn(row, [&](const TrackerApp& a) { return a.name == appName; });
        if (spans.empty())
            continue;
        if (!co_await moveSpansOfEntry(moves, store, row, choice, std::move(spans)))
            break;
    }
    if (moves.seconds == 0)
        throw TrackerBlockRefusal(QStringLiteral("Nothing of that app could be moved from here."));
    co_return TrackerMoveOutcome{movedLabel(choice, formatTrackerSeconds(moves.seconds), tasks), std::move(moves.undo),
                                 moves.failure};
}

// The ended entry in which the app has the most minutes, else the last entry.
const TimeEntry& blockForApp(const std::vector<TimeEntry>& rows, const TrackerApp& app)
{
    const TimeEntry* best = nullptr;
    qint64 bestMinutes = -1;
    for (const TimeEntry& row : rows) {
        if (row.running)
            continue;
        for (const TrackerApp& candidate : row.apps)
            if (appMatches(candidate, app) && candidate.minutes > bestMinutes) {
                best = &row;
                bestMinutes = candidate.minutes;
            }
    }
    return best ? *best : rows.back();
}

} // namespace

QCoro::Task<void> undoTrackerMove(TrackerBlockStore& store, std::vector<ReassignUndo> undo,
                                  std::function<void(const QString&)> showMessage)
{
    try {
        co_await store.undoReassign(std::move(undo));
    } catch (...) {
        showMessage(ledgerErrorMessage(std::current_exception()));
    }
}

QCoro::Task<TrackerDeleteOutcome> deleteTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                                    std::optional<TrackerHeldWindow> window, TrackerBlockStore& store,
                                                    TrackerBlockTracker& tracker)
{
    const std::vector<TimeEntry> rows = block.rows();
    DeleteResult result;
    if (!app && !window) {
        for (const TimeEntry& row : rows)
            if (row.running && !tracker.recordedHere(row))
                throw TrackerBlockRefusal(kTrackerOtherComputerRecording);
        co_await tracker.endActivitiesOf(blockClientIds(rows));
        std::vector<TimeEntry> doomed = rows;
        for (const TimeEntry& agent : block.agents)
            if (!agent.running)
                doomed.push_back(agent);
        result = co_await store.deleteTracked(std::move(doomed), std::nullopt);
    } else {
        std::vector<TrackerHeldWindow> held;
        if (window)
            held.push_back(*window);
        else
            held = heldWindowsOfApp(tracker, rows, app->name, false);
        TrackerBlockStore::Pieces pieces;
        std::vector<TimeEntry> touched;
        for (const TimeEntry& row : rows) {
            std::vector<TimeSpan> spans;
            if (!held.empty()) {
                if (auto got = co_await heldSpansOf(tracker, row, held))
                    spans = std::move(*got);
            } else if (!row.running) {
                spans = appSpansIn(row, [&](const TrackerApp& a) {
                    return (app->appId && a.appId == app->appId) || a.name == app->name;
                });
            }
            if (spans.empty())
                continue;
            pieces.emplace_back(row.id, std::move(spans));
            touched.push_back(row);
        }
        if (pieces.empty())
            throw TrackerBlockRefusal(kTrackerNothingToDeleteHere);
        result = co_await store.deleteTracked(std::move(touched), std::move(pieces));
    }
    co_return TrackerDeleteOutcome{QStringLiteral("Deleted ") + formatTrackerSeconds(result.deletedSeconds), result.undo};
}

QCoro::Task<TrackerMoveOutcome> reassignTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                                    std::optional<TrackerHeldWindow> window, TrackerTaskChoice choice,
                                                    QList<Task> tasks, TrackerBlockStore& store,
                                                    TrackerBlockTracker& tracker, Instant now)
{
    const std::vector<TimeEntry> rows = block.rows();
    if (app && !window) {
        std::vector<TrackerHeldWindow> held = heldWindowsOfApp(tracker, rows, app->name, true);
        if (!held.empty())
            co_return co_await reassignHeldWindows(rows, std::move(held), choice, tasks, store, tracker, now);
        const bool alone = std::all_of(rows.begin(), rows.end(), [&](const TimeEntry& row) {
            return std::all_of(row.apps.begin(), row.apps.end(), [&](const TrackerApp& a) { return a.name == app->name; });
        });
        if (alone)
            app.reset();
    }
    if (window) {
        std::vector<TrackerHeldWindow> held{*window};
        co_return co_await reassignHeldWindows(rows, std::move(held), choice, tasks, store, tracker, now);
    }
    if (app) {
        QSet<QString> ids;
        for (const TimeEntry& row : rows)
            for (const TrackerApp& a : row.apps)
                if (a.name == app->name)
                    ids.insert(a.appId ? QStringLiteral("id:") + *a.appId : QStringLiteral("name:") + a.name);
        if (ids.size() >= 2)
            co_return co_await reassignAppSpans(rows, app->name, choice, tasks, store);
    }

    ReassignResult result;
    if (app) {
        std::vector<TimeEntry> entries{blockForApp(rows, *app)};
        result = co_await store.reassign(std::move(entries), choice.notWork, choice.taskId, app->appId, std::nullopt);
    } else
        result = co_await store.reassign(rows, choice.notWork, choice.taskId, std::nullopt, std::nullopt);
    if (!app)
        tracker.runMoved(rows, choice.notWork, choice.taskId);
    if (choice.notWork)
        co_await tracker.notedNotWork(block.entry);

    const qint64 minutes = app ? app->minutes
                               : (block.entry.minutes > 0 ? block.entry.minutes : block.entry.spanMinutes(now));
    co_return TrackerMoveOutcome{movedLabel(choice, formatTrackedDuration(minutes), tasks), std::move(result.undo), {}};
}

QCoro::Task<bool> moveTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                  std::optional<TrackerHeldWindow> window, bool notWork, bool unsort, TrackerMoveHooks hooks,
                                  TrackerBlockStore& store, TrackerBlockTracker& tracker)
{
    TrackerTaskChoice choice{notWork, std::nullopt};
    if (!notWork && !unsort) {
        const std::optional<TrackerTaskChoice> picked = co_await hooks.pick(block.entry);
        if (!picked)
            co_return false;
        choice = *picked;
    }
    // The agents move with the block.
    if (block.entries.empty())
        block.entries = {block.entry};
    block.entries.insert(block.entries.end(), block.agents.begin(), block.agents.end());
    block.agents.clear();
    try {
        QList<Task> tasks = hooks.tasks ? hooks.tasks() : QList<Task>{};
        TrackerMoveOutcome outcome = co_await reassignTrackerTime(block, std::move(app), std::move(window), choice,
                                                                  std::move(tasks), store, tracker, hooks.now());
        QString label = outcome.label;
        if (outcome.failure)
            label += QStringLiteral(". ") + ledgerErrorMessage(outcome.failure);
        hooks.showUndo(label, [&store, showMessage = hooks.showMessage, undo = std::move(outcome.undo)] {
            return undoTrackerMove(store, undo, showMessage);
        });
        co_return true;
    } catch (...) {
        hooks.showMessage(ledgerErrorMessage(std::current_exception()));
        co_return false;
    }
}

QString trackerBlockFailureText(const std::exception_ptr& failure)
{
    if (const auto* refusal = failureAs<TrackerBlockRefusal>(failure))
        return refusal->message();
    return ledgerErrorMessage(failure);
}

QString neverTrackedLine(TrackerLevel level, const QString& name)
{
    if (level == TrackerLevel::hide)
        return QStringLiteral("Hiding details of ") + name + QStringLiteral(". Its details for this block are gone.");
    return QStringLiteral("Never tracking ") + name + QStringLiteral(". Its details for this block are gone.");
}

QString draftResolvedLine(bool kept, std::optional<qint64> minutes, const std::optional<QString>& movedTo)
{
    if (kept)
        return QStringLiteral("Kept the task.");
    if (!movedTo)
        return QStringLiteral("Discarded the task; its time is back in Unsorted.");
    return QStringLiteral("Moved ") + (minutes ? formatTrackedDuration(*minutes) : QStringLiteral("its time"))
           + QStringLiteral(" to ") + *movedTo + QStringLiteral("; the draft is gone.");
}

// ---- the window's holders behind the operations ----

bool DesktopTrackerBlockTracker::recordedHere(const TimeEntry& entry) const
{
    return _tracker.recordedHere(entry);
}

std::vector<TrackerLocalWindow> DesktopTrackerBlockTracker::windowsOf(const std::vector<TimeEntry>& entries)
{
    return _tracker.windowsOf(entries);
}

std::vector<TrackerLocalWindow> DesktopTrackerBlockTracker::windowsBetween(std::optional<Instant> from, std::optional<Instant> to)
{
    return _tracker.windowsBetween(from, to);
}

QHash<QString, TrackerRole> DesktopTrackerBlockTracker::rolesOf(const std::vector<TimeEntry>& entries,
                                                                const std::vector<TrackerLocalWindow>& windows) const
{
    return _tracker.rolesOf(entries, windows);
}

TrackerRowDetails DesktopTrackerBlockTracker::rowDetails(const std::vector<TimeEntry>& entries)
{
    return _tracker.rowDetails(entries);
}

std::optional<QString> DesktopTrackerBlockTracker::localTitle(const QString& clientId) const
{
    const auto of = _tracker.localDetails(clientId);
    if (!of || of->titles.isEmpty())
        return std::nullopt;
    return of->titles.first();
}

QStringList DesktopTrackerBlockTracker::localDomains(const QString& clientId) const
{
    const auto of = _tracker.localDetails(clientId);
    return of ? of->domains : QStringList();
}

QCoro::Task<std::optional<Instant>> DesktopTrackerBlockTracker::cutOpenBlock(QString clientId)
{
    co_return co_await _tracker.cutOpenBlock(std::move(clientId));
}

QCoro::Task<void> DesktopTrackerBlockTracker::endActivitiesOf(QStringList clientIds)
{
    co_await _tracker.endActivitiesOf(std::move(clientIds));
}

void DesktopTrackerBlockTracker::runMoved(const std::vector<TimeEntry>& entries, bool notWork,
                                          const std::optional<QString>& taskId)
{
    _tracker.runMoved(entries, notWork, taskId);
}

QCoro::Task<void> DesktopTrackerBlockTracker::notedNotWork(TimeEntry entry)
{
    co_await _tracker.notedNotWork(entry);
}

void DesktopTrackerBlockTracker::windowMoved(const TrackerResource& resource, Instant at, bool notWork,
                                             const std::optional<QString>& taskId, const std::optional<QString>& state,
                                             const QStringList& seen)
{
    _tracker.windowMoved(resource, at, notWork, taskId, state, seen);
}

void DesktopTrackerBlockTracker::setWindowRole(const std::vector<TimeEntry>& entries, const TrackerLocalWindow& window,
                                               TrackerRole role)
{
    _tracker.setWindowRole(entries, window, role);
}

void DesktopTrackerBlockTracker::forgetTitles(const QStringList& clientIds, const QStringList& texts)
{
    _tracker.forgetTitles(clientIds, texts);
}

void DesktopTrackerBlockTracker::neverTrack(const std::optional<QString>& appId, const QString& name,
                                            const std::optional<QString>& domain, TrackerLevel level,
                                            const std::optional<QString>& platform)
{
    _tracker.neverTrack(appId, name, domain, level, platform);
}

TimeTrackingBlockStore::TimeTrackingBlockStore(TimeTrackingNotifier& store, WeekEntriesNotifier* week, QString actingUserId)
    : _store(store), _week(week), _actingUserId(std::move(actingUserId))
{
}

QCoro::Task<DeleteResult> TimeTrackingBlockStore::deleteTracked(std::vector<TimeEntry> entries, std::optional<Pieces> pieces)
{
    co_return co_await _store.deleteTracked(std::move(entries), _week, std::move(pieces));
}

QCoro::Task<ReassignResult> TimeTrackingBlockStore::reassign(std::vector<TimeEntry> entries, bool notWork,
                                                             std::optional<QString> taskId, std::optional<QString> appId,
                                                             std::optional<std::vector<TimeSpan>> spans)
{
    co_return co_await _store.reassign(std::move(entries), notWork, std::move(taskId), _week, std::move(appId),
                                       std::move(spans));
}

QCoro::Task<void> TimeTrackingBlockStore::undoDelete(QString token)
{
    co_await _store.undoDelete(std::move(token), _actingUserId, _week);
}

QCoro::Task<void> TimeTrackingBlockStore::undoReassign(std::vector<ReassignUndo> undo)
{
    co_await _store.undoReassign(std::move(undo), _actingUserId, _week);
}

QCoro::Task<void> TimeTrackingBlockStore::resolveDraft(QString draftTaskId, bool keep)
{
    co_await _store.resolveDraft(std::move(draftTaskId), keep, _week);
}

} // namespace tolvik
