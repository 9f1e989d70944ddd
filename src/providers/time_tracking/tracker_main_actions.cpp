#include "providers/time_tracking/tracker_main_actions.h"

#include "models/agents/approval_outcome.h"
#include "models/tasks/records/task.h"
#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/agent_turns/approval_answers.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/ask_wendo/ask_wendo.h"
#include "core/features/preference_parsers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/time_tracking/tracker_task_hooks.h"
#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "providers/time_tracking/tracker_questions.h"
#include "providers/time_tracking/tracker_view_builder.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "providers/wallet/currency_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/ledger_error_messages.h"
#include "services/auth_http/api_error_message.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

const QString kTrackerActionsUnreachable = QStringLiteral("Couldn't reach Tolvik. Try again.");
const QString kTrackerRowChanged = QStringLiteral("That block has changed. Open My week to change it.");
const QString kTrackerWindowChanged = QStringLiteral("That window has changed. Open the row again to change it.");
const QString kTrackerSessionGone = QStringLiteral("That agent session is not here any more.");
const QString kTrackerUndoGone = QStringLiteral("That can no longer be undone.");
const QString kTrackerTryAgain = QStringLiteral("Couldn't do that. Try again.");
const QString kTrackerTaskNotCreated = QStringLiteral("Couldn't create the task.");

[[noreturn]] void refuseTrackerAction(const QString& message)
{
    throw TrackerActionFailed(message);
}

// The server says the undo was already made or its time is gone, or the account changed: a
// failure no later try mends. Any other (no answer, 408, 429, 5xx) leaves the undo in place.
bool trackerUndoSpent(const std::exception_ptr& failure)
{
    if (failureAs<TimeUndoExpired>(failure))
        return true;
    const auto* error = failureAs<BackendApiException>(failure);
    return error && (error->kind() == BackendErrorKind::notFound || error->kind() == BackendErrorKind::conflict);
}

bool trackerStartedOn(const TimeEntry& entry, const QDate& day)
{
    return QDateTime::fromSecsSinceEpoch(entry.startedAt.seconds()).date() == day;
}

// The title of a task by the task list, then the titles the held week's allocations carry.
QString trackerTaskTitleOf(const QString& taskId, const QList<Task>& tasks, const std::vector<TimeEntry>& week,
                           const QString& fallback)
{
    for (const Task& task : tasks)
        if (task->id == taskId)
            return task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
    std::optional<QString> allocated;
    for (const TimeEntry& entry : week)
        for (const TimeAllocation& allocation : entry.allocations)
            if (allocation.taskId == taskId && allocation.title)
                allocated = *allocation.title;
    if (allocated)
        return allocated->isEmpty() ? QStringLiteral("Untitled task") : *allocated;
    return fallback;
}

} // namespace

struct TrackerMainActions::Row
{
    TimeEntry entry;
    std::optional<TimeRun> run;
};

struct TrackerMainActions::Resolved
{
    Row row;
    TimeEntry rowEntry; // the run's row, or the entry without a run
    std::optional<TrackerAgentSession> session;
    std::optional<TrackerApp> app;
    std::optional<TrackerHeldWindow> window;
};

TrackerMainActions::TrackerMainActions(StateContainer& container, TrackerHeldWeek& week, TrackerWendo& wendo,
                                       TrackerMainActionsHost host)
    : QObject(&wendo), _container(&container), _week(&week), _wendo(&wendo), _host(std::move(host))
{
}

qint64 TrackerMainActions::dataBudget(qint64 refsBytes)
{
    return std::max(kDataBudgetBytes - refsBytes, kSmallDataBudgetBytes);
}

std::optional<QString> TrackerMainActions::actingUser() const
{
    return _container ? _container->read(walletUserIdProvider).state() : std::nullopt;
}

QStringList TrackerMainActions::undoKeys() const
{
    QStringList keys;
    for (const UndoSlot& slot : _undos)
        keys.append(slot.key);
    return keys;
}

namespace {

DesktopTrackerNotifier& trackerHolderOf(StateContainer* container)
{
    if (!container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    DesktopTrackerNotifier* tracker = container->read(desktopTrackerProvider).state();
    if (!tracker)
        refuseTrackerAction(kTrackerActionsUnreachable);
    return *tracker;
}

TimeTrackingNotifier& timeHolderOf(StateContainer* container)
{
    if (!container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    return container->read(timeTrackingProvider);
}

} // namespace

QCoro::Task<void> TrackerMainActions::pause()
{
    co_await trackerHolderOf(_container).pause();
}

QCoro::Task<void> TrackerMainActions::resume()
{
    co_await trackerHolderOf(_container).resume();
}

QCoro::Task<void> TrackerMainActions::turnOn()
{
    DesktopTrackerNotifier& tracker = trackerHolderOf(_container);
    const Json settings = _container->read(syncedPreferencesProvider).read(synced_prefs::timeTrackerSettings());
    if (settings.is_object() && settings.contains("reviewedAt") && settings["reviewedAt"].is_string()) {
        tracker.turnOn();
        co_return;
    }
    if (_host.showMainWindow)
        co_await _host.showMainWindow();
    if (!_host.turnOnFirstTime)
        refuseTrackerAction(QStringLiteral("Open Tolvik to turn the tracker on the first time."));
    co_await _host.turnOnFirstTime();
}

QCoro::Task<void> TrackerMainActions::chooseNow(bool notWork, std::optional<QString> taskId)
{
    trackerHolderOf(_container).chooseNow(notWork, taskId);
    co_return;
}

QCoro::Task<void> TrackerMainActions::answerAway(bool keep)
{
    trackerHolderOf(_container).answerAway(keep);
    co_return;
}

QCoro::Task<void> TrackerMainActions::answerExisting(bool yes)
{
    trackerHolderOf(_container).answerExisting(yes);
    co_return;
}

QCoro::Task<void> TrackerMainActions::answerNeverOffer(bool accept)
{
    trackerHolderOf(_container).answerNeverOffer(accept);
    co_return;
}

QCoro::Task<void> TrackerMainActions::grantAccessibility()
{
    co_await trackerHolderOf(_container).grantAccessibility();
}

QCoro::Task<void> TrackerMainActions::agentStillRunning(bool running)
{
    trackerHolderOf(_container).agentStillRunning(running);
    co_return;
}

QCoro::Task<void> TrackerMainActions::stopTimer(QString taskId)
{
    (void)co_await timeHolderOf(_container).stop(std::move(taskId));
}

QCoro::Task<void> TrackerMainActions::switchToManual(QString taskId)
{
    co_await timeHolderOf(_container).switchToManual(std::move(taskId), std::nullopt);
}

QCoro::Task<void> TrackerMainActions::markWendoRead(Instant upTo)
{
    if (_wendo)
        _wendo->markRead(upTo);
    co_return;
}

QCoro::Task<QString> TrackerMainActions::resolveDraft(QString taskId, bool keep, std::optional<QString> moveTo)
{
    if (!_container || !_week)
        refuseTrackerAction(kTrackerActionsUnreachable);
    QPointer<StateContainer> container = _container;
    TrackerStatusNotifier& status = container->read(trackerStatusProvider);
    std::optional<qint64> minutes;
    if (const std::optional<TrackerStatus>& read = status.state().value)
        for (const TrackerDraft& draft : read->drafts)
            if (draft.taskId == taskId)
                minutes = draft.minutes;
    QPointer<WeekEntriesNotifier> week = _week->notifier();
    try {
        co_await timeHolderOf(container).resolveDraft(taskId, keep, week, moveTo);
    } catch (const TrackerActionFailed&) {
        throw;
    } catch (...) {
        refuseTrackerAction(ledgerErrorMessage(std::current_exception()));
    }
    if (!container)
        co_return draftResolvedLine(keep, minutes, std::nullopt);
    if (!keep)
        if (DesktopTrackerNotifier* tracker = container->read(desktopTrackerProvider).state())
            tracker->draftRejected(taskId, moveTo);
    spawn(container->read(trackerStatusProvider).refetch(), "tracker: reread the status after a draft");
    std::optional<QString> movedTo;
    if (moveTo && !keep)
        movedTo = trackerTaskTitleOf(*moveTo, trackerWindowTasks(*container),
                                     _week ? _week->entries() : std::vector<TimeEntry>{}, QStringLiteral("the task"));
    co_return draftResolvedLine(keep, minutes, movedTo);
}

QCoro::Task<QString> TrackerMainActions::neverTrack(std::optional<QString> appId, std::optional<QString> domain,
                                                    TrackerLevel level, std::optional<QString> name)
{
    trackerHolderOf(_container).neverTrack(appId, name, domain, level);
    const QString what = name ? *name : appId ? *appId : domain ? *domain : QStringLiteral("it");
    co_return neverTrackedLine(level, what);
}

QCoro::Task<void> TrackerMainActions::openInApp(QString location)
{
    if (_host.showMainWindow)
        co_await _host.showMainWindow();
    if (_host.navigate)
        _host.navigate(location);
}

QCoro::Task<Json> TrackerMainActions::searchTasks(QString query, std::vector<TrackerSuggestion> suggestions,
                                                  std::optional<QString> current)
{
    if (!_host.searchTasks)
        co_return Json::array();
    co_return co_await _host.searchTasks(std::move(query), std::move(suggestions), std::move(current));
}

QCoro::Task<QString> TrackerMainActions::createTask(QString title)
{
    if (!_container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    const TrackerBlockWindow window = TrackerBlockWindow::of(*_container, nullptr);
    const std::function<QString(const std::exception_ptr&)> describe = _host.createTaskError;
    std::optional<QString> made;
    try {
        made = co_await window.createTask(std::move(title));
    } catch (...) {
        refuseTrackerAction(describe ? describe(std::current_exception()) : kTrackerTaskNotCreated);
    }
    if (!made)
        refuseTrackerAction(kTrackerTaskNotCreated);
    co_return *made;
}

TrackerMainActions::Row TrackerMainActions::rowOf(const QString& entryId) const
{
    const std::vector<TimeEntry> week = _week ? _week->entries() : std::vector<TimeEntry>{};
    std::optional<TimeEntry> entry;
    for (const TimeEntry& candidate : week)
        if (candidate.id == entryId)
            entry = candidate;
    if (!entry)
        refuseTrackerAction(kTrackerRowChanged);
    Row row{*entry, std::nullopt};
    const auto ownsEntry = [&](const TimeRun& run) {
        return std::any_of(run.entries().begin(), run.entries().end(), [&](const TimeEntry& e) { return e.id == entryId; });
    };
    // Today's runs first (without the candidates), as the window shows them.
    const QDate today = QDateTime::fromSecsSinceEpoch(windowClock(*_container).now().seconds()).date();
    std::vector<TimeEntry> shown;
    for (const TimeEntry& e : week)
        if (!e.isCandidate())
            shown.push_back(e);
    for (const TimeRun& run : groupTimeRuns(shown)) {
        const bool startedToday = std::any_of(run.entries().begin(), run.entries().end(),
                                              [&](const TimeEntry& e) { return trackerStartedOn(e, today); });
        if (startedToday && ownsEntry(run)) {
            row.run = run;
            return row;
        }
    }
    for (const TimeRun& run : groupTimeRuns(week))
        if (ownsEntry(run)) {
            row.run = run;
            return row;
        }
    return row;
}

TrackerMainActions::Resolved TrackerMainActions::resolve(const TrackerBlockTarget& target) const
{
    Resolved out;
    out.row = rowOf(target.entryId);
    out.rowEntry = out.row.run ? out.row.run->row() : out.row.entry;
    const std::vector<TimeEntry> ownEntries = out.row.run ? out.row.run->entries() : std::vector<TimeEntry>{out.row.entry};
    if (target.agentSession) {
        std::vector<TimeEntry> pool;
        if (out.row.entry.source == QLatin1String("agent"))
            pool = ownEntries;
        else if (out.row.run)
            pool = out.row.run->agents();
        for (const TrackerAgentSession& session : trackerAgentSessions(pool))
            if (session.id == *target.agentSession) {
                out.session = session;
                return out;
            }
        refuseTrackerAction(kTrackerSessionGone);
    }
    const std::vector<TrackerApp>& apps = out.rowEntry.apps;
    if (target.appId) {
        for (const TrackerApp& app : apps)
            if (app.appId == target.appId) {
                out.app = app;
                break;
            }
    } else if (target.appName) {
        for (const TrackerApp& app : apps)
            if (app.name == *target.appName) {
                out.app = app;
                break;
            }
        if (!out.app)
            out.app = TrackerApp{std::nullopt, *target.appName, 0, {}, {}};
    }
    if (target.windowKey) {
        DesktopTrackerNotifier* tracker = _container ? _container->read(desktopTrackerProvider).state() : nullptr;
        const std::vector<TrackerLocalWindow> windows = tracker ? tracker->windowsOf(ownEntries) : std::vector<TrackerLocalWindow>{};
        for (const TrackerLocalWindow& window : windows)
            if (window.key == *target.windowKey && (!target.appName || window.appName == *target.appName)) {
                out.window = TrackerHeldWindow{target.state, window};
                return out;
            }
        refuseTrackerAction(kTrackerWindowChanged);
    }
    return out;
}

QString TrackerMainActions::keepUndo(std::function<QCoro::Task<void>()> run)
{
    ++_undoCounter;
    const QString key = QString::number(_undoCounter);
    _undos.push_back(UndoSlot{key, actingUser().value_or(QString()), std::move(run), false});
    while (int(_undos.size()) > kMaxUndos)
        _undos.erase(_undos.begin());
    return key;
}

QCoro::Task<TrackerBlockChange> TrackerMainActions::moveBlock(TrackerBlockTarget target, bool notWork, std::optional<QString> taskId)
{
    if (!_container || !_week)
        refuseTrackerAction(kTrackerActionsUnreachable);
    const Resolved found = resolve(target);
    std::vector<TimeEntry> moved;
    if (found.session)
        moved = found.session->entries;
    else if (found.row.run) {
        moved = found.row.run->entries();
        if (!found.app && !found.window)
            moved.insert(moved.end(), found.row.run->agents().begin(), found.row.run->agents().end());
    }
    TrackerBlockRef block{found.session ? found.session->entries.back() : found.rowEntry, moved, {}};
    QPointer<TrackerMainActions> self(this);
    QPointer<WeekEntriesNotifier> week = _week->notifier();
    TrackerBlockWindow window = TrackerBlockWindow::of(*_container, week);
    const QList<Task> tasks = window.tasks ? window.tasks() : QList<Task>{};
    const Instant now = windowClock(*_container).now();
    TrackerMoveOutcome outcome;
    try {
        auto app = found.session ? std::nullopt : found.app;
        auto shown = found.session ? std::nullopt : found.window;
        TrackerTaskChoice choice{notWork, taskId};
        outcome = co_await reassignTrackerTime(block, std::move(app), std::move(shown), std::move(choice), tasks,
                                               *window.store, *window.tracker, now);
    } catch (const TrackerBlockRefusal& refusal) {
        refuseTrackerAction(refusal.message());
    } catch (...) {
        refuseTrackerAction(ledgerErrorMessage(std::current_exception()));
    }
    if (!self)
        co_return TrackerBlockChange{outcome.label, QString()};
    std::shared_ptr<TrackerBlockStore> store = window.store;
    std::vector<ReassignUndo> records = outcome.undo;
    QString key;
    if (!records.empty())
        key = keepUndo([store, records]() { return store->undoReassign(records); });
    if (outcome.failure)
        refuseTrackerAction(outcome.label.isEmpty() ? trackerBlockFailureText(outcome.failure) : outcome.label);
    co_return TrackerBlockChange{outcome.label, key};
}

QCoro::Task<TrackerBlockChange> TrackerMainActions::deleteTime(TrackerBlockTarget target)
{
    if (!_container || !_week)
        refuseTrackerAction(kTrackerActionsUnreachable);
    Resolved found = resolve(target);
    // A window deletion never also names an app.
    if (target.windowKey)
        found.app.reset();
    TrackerBlockRef block;
    block.entry = found.session ? found.session->entries.back() : found.rowEntry;
    if (found.session)
        block.entries = found.session->entries;
    else if (found.row.run) {
        block.entries = found.row.run->entries();
        block.agents = found.row.run->agents();
    }
    QPointer<TrackerMainActions> self(this);
    QPointer<WeekEntriesNotifier> week = _week->notifier();
    TrackerBlockWindow window = TrackerBlockWindow::of(*_container, week);
    TrackerDeleteOutcome outcome;
    try {
        auto app = found.session ? std::nullopt : found.app;
        auto shown = found.session ? std::nullopt : found.window;
        outcome = co_await deleteTrackerTime(block, std::move(app), std::move(shown), *window.store, *window.tracker);
    } catch (const TrackerBlockRefusal& refusal) {
        refuseTrackerAction(refusal.message());
    } catch (...) {
        refuseTrackerAction(ledgerErrorMessage(std::current_exception()));
    }
    if (!self || !outcome.undo)
        co_return TrackerBlockChange{outcome.label, QString()};
    std::shared_ptr<TrackerBlockStore> store = window.store;
    const QString token = *outcome.undo;
    const QString key = keepUndo([store, token]() { return store->undoDelete(token); });
    co_return TrackerBlockChange{outcome.label, key};
}

QCoro::Task<void> TrackerMainActions::undo(QString undoKey)
{
    const auto slotOf = [this, &undoKey] {
        return std::find_if(_undos.begin(), _undos.end(), [&](const UndoSlot& slot) { return slot.key == undoKey; });
    };
    auto found = slotOf();
    // An undo being run is out of reach: two undos of one key run it once.
    if (undoKey.isEmpty() || found == _undos.end() || found->running)
        refuseTrackerAction(kTrackerUndoGone);
    if (found->userId != actingUser().value_or(QString())) {
        _undos.erase(found);
        refuseTrackerAction(kTrackerUndoGone);
    }
    found->running = true;
    const std::function<QCoro::Task<void>()> run = found->run;
    QPointer<TrackerMainActions> self(this);
    std::exception_ptr failure;
    try {
        co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    found = slotOf();
    // A transient failure leaves the undo under its key for another try.
    const bool keep = failure && !trackerUndoSpent(failure);
    if (found != _undos.end()) {
        if (keep)
            found->running = false;
        else
            _undos.erase(found);
    }
    if (!failure)
        co_return;
    if (!keep)
        refuseTrackerAction(kTrackerUndoGone);
    refuseTrackerAction(ledgerErrorMessage(failure));
}

QCoro::Task<void> TrackerMainActions::setWindowRole(QString entryId, QString windowKey, TrackerRole role)
{
    if (!_container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    const Row row = rowOf(entryId);
    const std::vector<TimeEntry> entries = row.run ? row.run->entries() : std::vector<TimeEntry>{row.entry};
    DesktopTrackerNotifier& tracker = trackerHolderOf(_container);
    for (const TrackerLocalWindow& window : tracker.windowsOf(entries))
        if (window.key == windowKey) {
            tracker.setWindowRole(entries, window, role);
            co_return;
        }
    refuseTrackerAction(kTrackerWindowChanged);
}

QCoro::Task<void> TrackerMainActions::decideCard(QString approvalId, bool approve, QString messageId)
{
    if (!_container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    QPointer<StateContainer> container = _container;
    QPointer<TrackerWendo> wendo = _wendo;
    const ApprovalCalls calls = resolvedApprovalCalls(*container);
    QPointer<ApprovalDecisionsNotifier> decisions(&container->read(approvalDecisionsProvider));
    ApprovalOutcome outcome;
    std::exception_ptr failure;
    try {
        Json reply;
        if (approve)
            reply = co_await calls.approve(approvalId, std::nullopt, false);
        else
            reply = co_await calls.reject(approvalId);
        if (JsonRead::boolean(reply, "success") == false)
            refuseTrackerAction(kTrackerTryAgain);
        outcome = approvalOutcomeFrom(!approve, reply);
    } catch (const TrackerActionFailed&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!approvalIsSpent(approvalFailureText(failure)))
            refuseTrackerAction(apiErrorMessage(failure));
        outcome = ApprovalOutcome::alreadyHandled();
    }
    settleApproval(calls, decisions, messageId, approvalId, outcome, approve);
    if (wendo)
        wendo->decided(approvalId);
    if (outcome.failed)
        refuseTrackerAction(outcome.label);
}

QCoro::Task<QString> TrackerMainActions::forgetDetails(QStringList entryIds, QStringList titles)
{
    QStringList clientIds;
    const std::vector<TimeEntry> week = _week ? _week->entries() : std::vector<TimeEntry>{};
    for (const TimeEntry& entry : week)
        if (entryIds.contains(entry.id) && entry.clientId)
            clientIds.append(*entry.clientId);
    trackerHolderOf(_container).forgetTitles(clientIds, titles);
    if (titles.size() == 1)
        co_return QStringLiteral("Deleted that detail from this computer.");
    co_return QStringLiteral("Deleted %1 details from this computer.").arg(titles.size());
}

QCoro::Task<void> TrackerMainActions::askWendo(QString text, QList<TrackerChip> chips)
{
    if (!_wendo || !_container)
        refuseTrackerAction(kTrackerActionsUnreachable);
    const std::vector<TimeEntry> week = _week ? _week->entries() : std::vector<TimeEntry>{};
    DesktopTrackerNotifier* tracker = _container->read(desktopTrackerProvider).state();
    // Each identity's reference, a later chip of the same identity replacing the earlier one.
    QHash<QString, Json> byIdentity;
    QStringList order;
    for (const TrackerChip& chip : std::as_const(chips)) {
        Json ref = _host.chipRef ? _host.chipRef(chip) : trackerChipRef(chip, week, tracker);
        if (!byIdentity.contains(chip.identity()))
            order.append(chip.identity());
        byIdentity.insert(chip.identity(), std::move(ref));
    }
    Json refs = Json::array();
    for (const QString& identity : std::as_const(order))
        refs.push_back(byIdentity.value(identity));
    if (const std::optional<QString> refusal = trackerRefsRefusal(refs))
        refuseTrackerAction(*refusal);
    const qint64 budget = dataBudget(toJsonBytes(refs).size());
    Json data = Json::object();
    if (_host.trackerData)
        data = _host.trackerData(budget);
    else if (const std::optional<TrackerView> view = buildTrackerView(*_container, week, nullptr, windowClock(*_container).now()))
        data = trackerTurnContext(*view, TrackerChipSources::of(tracker), budget);
    QPointer<TrackerWendo> wendo = _wendo;
    std::function<Json(const TrackerChip&)> refOf = [byIdentity](const TrackerChip& chip) {
        return byIdentity.value(chip.identity());
    };
    try {
        co_await wendo->ask(text, chips, std::move(data), refOf);
    } catch (const TrackerWendoStateError& refused) {
        refuseTrackerAction(refused.message());
    } catch (const AskWendoFailure& refused) {
        refuseTrackerAction(refused.message());
    } catch (const AccountChangedException&) {
        refuseTrackerAction(AskWendoFailure::switchedAccounts());
    } catch (...) {
#ifndef NDEBUG
        qDebug().noquote() << "Ask Wendo from the tracker failed: " + approvalFailureText(std::current_exception());
#endif
        refuseTrackerAction(apiErrorMessage(std::current_exception()));
    }
}

Json TrackerMainActions::viewFields(const TrackerWendo& wendo)
{
    Json lines = Json::array();
    for (const TrackerWendoLine& line : wendo.lines())
        lines.push_back(line.toJson());
    Json fields = Json::object();
    fields["wendo"] = std::move(lines);
    fields["wendo_working"] = wendo.working();
    fields["wendo_thread_id"] = wendo.threadId() ? Json(wendo.threadId()->toStdString()) : Json();
    fields["wendo_read_at"] = wendo.readAt() ? Json(formatWireTime(*wendo.readAt()).toStdString()) : Json();
    return fields;
}

} // namespace tolvik
