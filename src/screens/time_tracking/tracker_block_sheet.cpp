#include "screens/time_tracking/tracker_block_sheet.h"

#include "models/tasks/records/task.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/tasks/links/change_task_picker.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

QCoro::Task<void> sheetUndoDelete(std::shared_ptr<TrackerBlockStore> store, QString token,
                                  std::function<void(const QString&)> showMessage)
{
    try {
        co_await store->undoDelete(std::move(token));
    } catch (...) {
        showMessage(trackerBlockFailureText(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> sheetUndoStep(std::function<QCoro::Task<void>()> run)
{
    co_await run();
    co_return std::nullopt;
}

} // namespace

TrackerBlockDetails::TrackerBlockDetails(TrackerBlockSheetFields fields, std::shared_ptr<TrackerBlockTracker> tracker,
                                         std::shared_ptr<TrackerBlockStore> store, TrackerMoveHooks hooks, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _tracker(std::move(tracker)), _store(std::move(store)),
      _hooks(std::move(hooks)), _view(new TrackerBlockDetailsView(this))
{
    setObjectName(QStringLiteral("tracker-block-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_view);
    rebuild();
}

std::vector<TimeEntry> TrackerBlockDetails::blockRows() const
{
    return _fields.rows.empty() ? std::vector<TimeEntry>{_fields.entry} : _fields.rows;
}

void TrackerBlockDetails::setBusy(std::optional<QString> key)
{
    _busy = std::move(key);
    rebuild();
}

void TrackerBlockDetails::setHooks(TrackerMoveHooks hooks)
{
    _hooks = std::move(hooks);
    rebuild();
}

void TrackerBlockDetails::rebuild()
{
    const std::vector<TimeEntry> rows = blockRows();
    const TrackerRowDetails details = _tracker->rowDetails(rows);
    TrackerBlockDetailsInput in;
    in.entry = _fields.entry;
    in.windows = _tracker->windowsOf(rows);
    in.roles = _tracker->rolesOf(rows, in.windows);
    in.titles = details.titles;
    in.domains = details.domains;
    in.detailApps = details.apps;
    TrackerBlockTracker* tracker = _tracker.get();
    const auto titleOf = [tracker](const TimeEntry& e) -> std::optional<QString> {
        return e.clientId ? tracker->localTitle(*e.clientId) : std::nullopt;
    };
    in.sessions = trackerAgentSessions(_fields.entry.source == QLatin1String("agent") ? rows : _fields.agents, titleOf);
    const std::vector<TimeRun> runs = groupTimeRuns(rows);
    if (!runs.empty())
        in.pauses = runs.front().pauses();
    in.draft = _fields.draftTaskId.has_value();
    in.busy = _busy;
    in.now = _hooks.now ? _hooks.now() : Instant();

    QPointer<TrackerBlockDetails> self(this);
    const auto run = [self](auto&& make) {
        return [self, make] {
            if (self)
                spawn(make(*self), "tracker block action");
        };
    };
    in.onChangeTask = run([](TrackerBlockDetails& s) { return s.move(TrackerActionKey::change, {}, {}, false, false); });
    in.onNotWork = run([](TrackerBlockDetails& s) { return s.move(TrackerActionKey::notWork, {}, {}, true, false); });
    in.onUnsort = run([](TrackerBlockDetails& s) { return s.move(TrackerActionKey::unsort, {}, {}, false, true); });
    in.onKeep = run([](TrackerBlockDetails& s) { return s.resolve(true); });
    in.onDiscard = run([](TrackerBlockDetails& s) { return s.resolve(false); });
    in.onDelete = run([](TrackerBlockDetails& s) { return s.remove(TrackerActionKey::remove, {}, {}, {}); });
    in.onMoveApp = [self](const TrackerApp& app) {
        if (self)
            spawn(self->move(trackerAppMoveKey(app), app, {}, false, false), "tracker block action");
    };
    in.onDeleteApp = [self](const TrackerApp& app) {
        if (self)
            spawn(self->remove(TrackerActionKey::deleting(trackerAppMoveKey(app)), app, {}, {}), "tracker block action");
    };
    in.onMoveWindow = [self](const TrackerHeldWindow& window) {
        if (self)
            spawn(self->move(trackerMoveKey(window), {}, window, false, false), "tracker block action");
    };
    in.onDeleteWindow = [self](const TrackerHeldWindow& window) {
        if (self)
            spawn(self->remove(TrackerActionKey::deleting(trackerMoveKey(window)), {}, window, {}), "tracker block action");
    };
    in.onMoveSession = [self](const TrackerAgentSession& session) {
        if (self)
            spawn(self->moveSession(session), "tracker block action");
    };
    in.onDeleteSession = [self](const TrackerAgentSession& session) {
        if (self)
            spawn(self->remove(TrackerActionKey::deleteAgent(session.id), {}, {}, session), "tracker block action");
    };
    in.onForget = [self](const TrackerWhereRow& row) {
        if (self)
            self->forget(row);
    };
    in.onNeverTrack = [self](const TrackerNeverTarget& target, TrackerLevel level) {
        if (self)
            self->never(target, level);
    };
    in.onRole = [self](const TrackerLocalWindow& window, TrackerRole role) {
        if (!self)
            return;
        self->_tracker->setWindowRole(self->blockRows(), window, role);
        self->rebuild();
    };
    _view->setInput(std::move(in));
}

QCoro::Task<void> TrackerBlockDetails::move(QString key, std::optional<TrackerApp> app,
                                            std::optional<TrackerHeldWindow> window, bool notWork, bool unsort)
{
    if (_busy)
        co_return;
    QPointer<TrackerBlockDetails> self(this);
    setBusy(key);
    const auto store = _store;
    const auto tracker = _tracker;
    TrackerBlockRef block{_fields.entry, _fields.rows, _fields.agents};
    const bool moved = co_await moveTrackerTime(std::move(block), std::move(app),
                                                std::move(window), notWork, unsort, _hooks, *store, *tracker);
    if (!self)
        co_return;
    setBusy(std::nullopt);
    if (moved && _fields.onDone)
        _fields.onDone();
}

QCoro::Task<void> TrackerBlockDetails::moveSession(TrackerAgentSession session)
{
    if (_busy)
        co_return;
    QPointer<TrackerBlockDetails> self(this);
    setBusy(TrackerActionKey::agent(session.id));
    const auto store = _store;
    const auto tracker = _tracker;
    TrackerBlockRef block{session.entries.back(), session.entries, {}};
    const bool moved = co_await moveTrackerTime(std::move(block), {}, {}, false, false, _hooks,
                                                *store, *tracker);
    if (!self)
        co_return;
    setBusy(std::nullopt);
    if (moved && _fields.onDone)
        _fields.onDone();
}

QCoro::Task<void> TrackerBlockDetails::remove(QString key, std::optional<TrackerApp> app,
                                              std::optional<TrackerHeldWindow> window,
                                              std::optional<TrackerAgentSession> session)
{
    if (_busy)
        co_return;
    QPointer<TrackerBlockDetails> self(this);
    setBusy(key);
    const auto store = _store;
    const auto tracker = _tracker;
    const TrackerMoveHooks hooks = _hooks;
    const bool whole = !app && !window && !session;
    const TrackerBlockRef block = session ? TrackerBlockRef{session->entries.back(), session->entries, {}}
                                          : TrackerBlockRef{_fields.entry, _fields.rows, _fields.agents};
    bool deleted = false;
    try {
        const TrackerDeleteOutcome outcome = co_await deleteTrackerTime(block, std::move(app), std::move(window), *store, *tracker);
        deleted = true;
        if (outcome.undo) {
            const QString token = *outcome.undo;
            hooks.showUndo(outcome.label, [store, token, show = hooks.showMessage] { return sheetUndoDelete(store, token, show); });
        } else {
            hooks.showMessage(outcome.label);
        }
    } catch (...) {
        hooks.showMessage(trackerBlockFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (deleted && whole && _fields.onDone) {
        setBusy(std::nullopt);
        _fields.onDone();
        co_return;
    }
    setBusy(std::nullopt);
}

QCoro::Task<void> TrackerBlockDetails::resolve(bool keep)
{
    if (!_fields.draftTaskId || _busy)
        co_return;
    QPointer<TrackerBlockDetails> self(this);
    setBusy(keep ? TrackerActionKey::keep : TrackerActionKey::discard);
    const auto store = _store;
    const TrackerMoveHooks hooks = _hooks;
    bool resolved = false;
    try {
        co_await store->resolveDraft(*_fields.draftTaskId, keep);
        resolved = true;
        hooks.showMessage(draftResolvedLine(keep));
    } catch (...) {
        hooks.showMessage(trackerBlockFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    setBusy(std::nullopt);
    if (resolved && _fields.onDone)
        _fields.onDone();
}

void TrackerBlockDetails::forget(const TrackerWhereRow& row)
{
    QStringList ids;
    for (const TimeEntry& e : blockRows())
        if (e.clientId)
            ids.append(*e.clientId);
    _tracker->forgetTitles(ids, row.titles);
    _hooks.showMessage(row.titles.size() == 1 ? QStringLiteral("Deleted that detail from this computer.")
                                              : QStringLiteral("Deleted %1 details from this computer.").arg(row.titles.size()));
    rebuild();
}

void TrackerBlockDetails::never(const TrackerNeverTarget& target, TrackerLevel level)
{
    const QStringList ids = target.appIds.isEmpty() ? QStringList{} : target.appIds;
    if (ids.isEmpty())
        _tracker->neverTrack(target.appId, target.name, target.domain, level, _fields.entry.platform);
    for (const QString& id : ids)
        _tracker->neverTrack(id, target.name, target.domain, level, _fields.entry.platform);
    _hooks.showMessage(neverTrackedLine(level, target.name));
    rebuild();
}

// ---- in the main window ----

QCoro::Task<std::optional<TrackerTaskChoice>> showChangeTaskPicker(QWidget* context, StateContainer& state,
                                                                 std::optional<QString> currentTaskId,
                                                                 std::vector<TrackerSuggestion> suggestions, bool choose)
{
    const TrackerBlockWindow window = TrackerBlockWindow::of(state, nullptr);
    auto options = std::make_shared<ChangeTaskOptions>();
    options->currentTaskId = currentTaskId;
    options->userId = window.userId;
    options->suggestions = std::move(suggestions);
    options->runningTaskIds = window.runningTaskIds;
    options->tasks = window.tasks;
    options->searchTasks = window.searchTasks;
    options->fetchTasks = window.fetchTasks;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(context));
    TaskChoicePickerInput input;
    input.createTask = changeTaskNewTask(window.createTask, [host](const QString& text) {
        if (!host)
            return;
        SnackBarRequest request;
        request.text = text;
        request.durationMs = 4000;
        host->show(request);
    });
    input.currentTaskId = currentTaskId;
    input.search = [options](QString query) { return options->search(std::move(query)); };
    input.choose = choose;
    co_return co_await showTaskChoicePicker(context, std::move(input));
}

TrackerMoveHooks trackerMoveHooksFor(QWidget* context, StateContainer& state, const TrackerBlockWindow& window)
{
    QPointer<StateContainer> guardedState(&state);
    QPointer<QWidget> guardedContext(context);

    // The snack bar host is found at each use: a context made before it is placed finds one later.
    TrackerMoveHooks hooks;
    hooks.pick = [guardedContext, guardedState](const TimeEntry& e) -> QCoro::Task<std::optional<TrackerTaskChoice>> {
        if (!guardedContext || !guardedState)
            return []() -> QCoro::Task<std::optional<TrackerTaskChoice>> { co_return std::nullopt; }();
        const QStringList ids = e.taskIds();
        return showChangeTaskPicker(guardedContext, *guardedState,
                                    ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first()),
                                    e.match ? e.match->suggestions : std::vector<TrackerSuggestion>{}, e.isUnsorted());
    };
    hooks.tasks = window.tasks;
    hooks.showUndo = [guardedContext](const QString& label, std::function<QCoro::Task<void>()> undo) {
        QPointer<SnackBarHost> host(guardedContext ? SnackBarHost::forWidget(guardedContext) : nullptr);
        showUndoSnackBar(host, label, [undo] { return sheetUndoStep(undo); });
    };
    hooks.showMessage = [guardedContext](const QString& text) {
        SnackBarHost* host = guardedContext ? SnackBarHost::forWidget(guardedContext) : nullptr;
        if (!host)
            return;
        SnackBarRequest request;
        request.text = text;
        request.durationMs = 4000;
        host->show(request);
    };
    Clock* clock = &windowClock(state);
    hooks.now = [clock] { return clock->now(); };
    return hooks;
}

QCoro::Task<void> showTrackerBlockSheet(QWidget* context, StateContainer& state, std::vector<TimeEntry> agents,
                                        std::optional<QString> draftTaskId, TimeEntry entry, std::vector<TimeEntry> rows,
                                        QString title, Instant weekStart)
{
    WeekEntriesNotifier* week = &state.read(myWeekEntriesProvider(weekStart));
    const TrackerBlockWindow window = TrackerBlockWindow::of(state, week);
    const TrackerMoveHooks hooks = trackerMoveHooksFor(context, state, window);

    PanelBuilder builder = [=](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> routeGuard(&route);
        TrackerBlockSheetFields fields{entry, rows, agents, draftTaskId, [routeGuard] {
                                           if (routeGuard)
                                               routeGuard->dismiss();
                                       }};
        auto* body = new TrackerBlockDetails(std::move(fields), window.tracker, window.store, hooks);
        auto* heading = AdaptivePanel::titleText(title);
        return new AdaptivePanel(heading, body, {}, 480, 0, false, true);
    };
    co_await showAdaptivePanel<bool>(context, builder);
}

} // namespace tolvik
