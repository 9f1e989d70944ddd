#include "app_bootstrap/window/desktop_tracker_binding.h"

#include "providers/time_tracking/desktop_tracker_summary.h"

#include "app_bootstrap/tray/system_tray.h"
#include "app_bootstrap/window/sub_windows.h"
#include "app_bootstrap/window/tracker_pill.h"
#include "app_bootstrap/window/tracker_pill_host.h"
#include "core/features/preference_parsers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_feed.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_held_week.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "providers/time_tracking/tracker_main_actions.h"
#include "providers/time_tracking/tracker_surface_hooks.h"
#include "providers/time_tracking/tracker_view_builder.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/desktop_tracker/claude_code_hooks.h"
#include "services/session/process_context.h"
#include "services/time_tracking/tracker_hook_route.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/links/change_task_picker.h"
#include "models/tasks/records/task_link_option.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>


namespace tolvik {

namespace {

// The product window's route reaches the tracker (what the user looks at in it counts as that
// task or room); the router exists only once the root view is made, so this retries.
void followDesktopTrackerRoute(StateContainer& state, DesktopTrackerFeed& feed)
{
    QPointer<StateContainer> guard(&state);
    QPointer<DesktopTrackerFeed> fed(&feed);
    auto* retry = new QTimer(&feed);
    retry->setInterval(1000);
    QObject::connect(retry, &QTimer::timeout, &feed, [guard, fed, retry] {
        if (!guard || !fed)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* router = top->findChild<RouterView*>();
            if (!router)
                continue;
            retry->stop();
            const auto tell = [fed](const QString& location) {
                if (fed && fed->notifier())
                    fed->notifier()->routed(QUrl(location).path());
            };
            QObject::connect(router, &RouterView::locationChanged, fed, tell);
            tell(router->currentLocation());
            return;
        }
    });
    retry->start();
}

RouterView* trackerBindingRouter()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* router = top->findChild<RouterView*>())
            return router;
    return nullptr;
}

// The surfaces the application made, where none were given.
DesktopTrackerSurfaces trackerSurfacesFound(DesktopTrackerSurfaces surfaces)
{
    if (!surfaces.tray)
        surfaces.tray = [] {
            return qApp ? qApp->findChild<SystemTray*>(QStringLiteral("system_tray"), Qt::FindDirectChildrenOnly) : nullptr;
        };
    if (!surfaces.showMainWindow)
        surfaces.showMainWindow = []() -> QCoro::Task<void> {
            // Restored when minimised, shown and focused.
            if (QWidget* window = trackerBindingRouter() ? trackerBindingRouter()->window() : nullptr) {
                if (window->isMinimized())
                    window->showNormal();
                else
                    window->show();
                window->raise();
                window->activateWindow();
            }
            co_return;
        };
    if (!surfaces.navigate)
        surfaces.navigate = [](const QString& location) {
            if (RouterView* router = trackerBindingRouter())
                router->go(location);
        };
    if (!surfaces.lookUp)
        return surfaces;
    if (!surfaces.windows && qApp)
        surfaces.windows = qApp->findChild<SubWindowManager*>(QStringLiteral("sub_windows"), Qt::FindDirectChildrenOnly);
    if (!surfaces.windowHost && qApp)
        surfaces.windowHost =
            qApp->findChild<TrackerWindowHost*>(QStringLiteral("tracker_window_host"), Qt::FindDirectChildrenOnly);
    return surfaces;
}

// One option of the change-task picker as the tracker window reads it.
Json trackerTaskOptionJson(const TaskLinkOption& option)
{
    Json out = Json::object();
    out["id"] = option.id.toStdString();
    out["title"] = option.title.toStdString();
    out["badge"] = option.badge.toStdString();
    out["status"] = option.status ? Json(wireValue(*option.status).toStdString()) : Json();
    out["detail"] = option.detail ? Json(option.detail->toStdString()) : Json();
    out["section"] = option.section ? Json(option.section->toStdString()) : Json();
    return out;
}

// The picker's options for one block, kept while the block's suggestions and current task stay,
// so repeated searches reuse the tasks they fetched.
struct TrackerTaskSearches
{
    std::optional<QString> key;
    std::shared_ptr<ChangeTaskOptions> options;
};

} // namespace

DesktopTrackerBinding::DesktopTrackerBinding(StateContainer& state, DesktopTrackerSurfaces surfaces)
    : QObject(&state), _state(&state), _surfaces(std::move(surfaces)), _windowHost(_surfaces.windowHost)
{
    setObjectName(QStringLiteral("desktop_tracker_binding"));
    _feed = new DesktopTrackerFeed(state);
    _feed->setObjectName(QStringLiteral("desktop_tracker_feed"));
    followDesktopTrackerRoute(state, *_feed);

    // The week the rows refer to, the assistant thread, and the actions over both.
    QPointer<DesktopTrackerBinding> self(this);
    _wendo = new TrackerWendo(state, [self] {
        if (self)
            self->refreshWindow();
    });
    _wendo->setParent(&state);
    _wendo->setObjectName(QStringLiteral("tracker_wendo"));
    _week = new TrackerHeldWeek(state, this);
    _actions = new TrackerMainActions(state, *_week, *_wendo);
    _actions->setObjectName(QStringLiteral("tracker_main_actions"));
    spawn(_wendo->load(), "tracker wendo load");

    TrackerMainActionsHost host;
    host.showMainWindow = _surfaces.showMainWindow;
    host.navigate = _surfaces.navigate;
    QPointer<StateContainer> guard(&state);
    host.turnOnFirstTime = [guard]() -> QCoro::Task<void> {
        RouterView* router = trackerBindingRouter();
        if (!guard || !router)
            throw TrackerActionFailed(QStringLiteral("Open Tolvik to turn the tracker on the first time."));
        co_await turnTrackerOn(router, *guard);
    };
    auto searches = std::make_shared<TrackerTaskSearches>();
    host.searchTasks = [guard, searches](QString query, std::vector<TrackerSuggestion> suggestions,
                                         std::optional<QString> current) -> QCoro::Task<Json> {
        if (!guard)
            co_return Json::array();
        Json listed = Json::array();
        for (const TrackerSuggestion& suggestion : suggestions)
            listed.push_back(suggestion.toJson());
        const QString key = QString::fromUtf8(toJsonBytes(listed)) + current.value_or(QString());
        if (searches->key != key) {
            const TrackerBlockWindow window = TrackerBlockWindow::of(*guard, nullptr);
            auto options = std::make_shared<ChangeTaskOptions>();
            options->currentTaskId = current;
            options->userId = window.userId;
            options->suggestions = std::move(suggestions);
            options->runningTaskIds = window.runningTaskIds;
            options->tasks = window.tasks;
            options->searchTasks = window.searchTasks;
            options->fetchTasks = window.fetchTasks;
            searches->key = key;
            searches->options = std::move(options);
        }
        // This search keeps the options it was given, even when another replaces them meanwhile.
        const std::shared_ptr<ChangeTaskOptions> options = searches->options;
        const QList<TaskLinkOption> found = co_await options->search(std::move(query));
        Json out = Json::array();
        for (const TaskLinkOption& option : found)
            out.push_back(trackerTaskOptionJson(option));
        co_return out;
    };
    host.createTaskError = [](const std::exception_ptr& failure) { return newTaskErrorText(failure); };
    _actions->setHost(std::move(host));
    // The settings' "Open" reaches the tracker window through the window's hooks.
    QPointer<TrackerWindowHost> opens(_windowHost);
    state.read(trackerSurfaceHooksProvider).install(TrackerSurfaceHooks{[opens] {
        if (opens)
            spawn(opens->open(), "tracker: open the tracker window");
    }});

    if (_windowHost) {
        _windowHost->bind(
            _actions,
            [self, guard] {
                if (!self)
                    return;
                // The first open holds the week: its changes teach the engine, then reach the window.
                self->_week->hold([self, guard] {
                    if (!self || !guard)
                        return;
                    if (DesktopTrackerNotifier* tracker = guard->read(desktopTrackerProvider).state())
                        tracker->teachFrom(self->_week->entries());
                    self->refreshWindow();
                });
            },
            [self, guard]() -> std::optional<TrackerView> {
                if (!self || !guard)
                    return std::nullopt;
                if (std::optional<TrackerView> view =
                        buildTrackerView(*guard, self->_week->entries(), self->_wendo, windowClock(*guard).now()))
                    return view;
                // No tracker for this account (signed out, or the next one's starting): the window shows
                // an empty tracker, never the last account's.
                TrackerView empty;
                empty.theme = trackerThemeOf(guard->read(themeProvider).state());
                return empty;
            });
    }
    if (_surfaces.windows) {
        QPointer<DesktopTrackerBinding> opener(this);
        ProcessContext* process = state.process();
        _pill = new TrackerPillHost(
            *_surfaces.windows,
            [opener] {
                if (opener && opener->_windowHost)
                    spawn(opener->_windowHost->open(), "tracker pill: open the tracker");
            },
            Clock::instance(), this);
        if (auto* manager = dynamic_cast<SubWindowManager*>(_surfaces.windows); manager && process) {
            Preferences* device = &process->preferences;
            manager->registerApp(TrackerPillHost::kRole, [device](SubWindowContext& context) {
                runTrackerPill(context.window, context.windowId, context.channel, *device);
            });
            // A pill closed by any means is made again with the last summary.
            QPointer<TrackerPillHost> pill(_pill);
            connect(manager, &SubWindowManager::windowGone, this, [pill] {
                if (pill)
                    spawn(pill->windowsChanged(), "tracker pill: a window went");
            });
        }
    }

    // An answer tapped before this moment comes at once.
    TrackerNeverNotice::setOnAnswer([self](const QString& key, TrackerNeverAnswer answer) {
        if (self)
            self->answerNever(key, answer);
    });

    // The coding agent's hooks land in the signed-in account's tracker; the token is this
    // installation's, the same for every account.
    if (ProcessContext* process = state.process()) {
        TrackerHookRoute::install(BrowserBridgeLocalServer::instance(), trackerHookToken(process->preferences),
                                  [guard](const QString& rest, const QByteArray& body) {
                                      AccountSession* session = guard ? guard->session() : nullptr;
                                      return session && desktopTrackerOf(*session).takeHook(rest, body);
                                  });
    }

    // Every change that alters what the surfaces show.
    connect(&state.read(desktopTrackerProvider), &StateNotifierBase::changed, this, &DesktopTrackerBinding::followTracker);
    connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this, &DesktopTrackerBinding::refresh);
    connect(&state.read(themeProvider), &StateNotifierBase::changed, this, &DesktopTrackerBinding::refresh);
    // A new text size: once the theme has applied it (on this turn), the sub-windows take it.
    connect(&state.read(fontScaleProvider), &StateNotifierBase::changed, this,
            [this] { QTimer::singleShot(0, this, &DesktopTrackerBinding::refresh); });
    followTracker();
    // The tray may come up after the binding: it is looked for again shortly.
    QTimer::singleShot(2000, this, &DesktopTrackerBinding::refresh);
}

DesktopTrackerBinding::~DesktopTrackerBinding()
{
    TrackerNeverNotice::setOnAnswer(nullptr);
}

TrackerWindowHost* DesktopTrackerBinding::windowHost() const
{
    return _windowHost.data();
}

void DesktopTrackerBinding::followTracker()
{
    if (!_state)
        return;
    DesktopTrackerNotifier* now = _state->read(desktopTrackerProvider).state();
    if (now != _tracker) {
        QObject::disconnect(_trackerWatch);
        _tracker = now;
        if (now)
            _trackerWatch = connect(now, &StateNotifierBase::changed, this, &DesktopTrackerBinding::refresh);
        // Another account: the pill and the tracker window show its state now, not the last one's.
        if (_windowHost)
            spawn(_windowHost->refresh(true), "tracker window: another account");
    }
    refresh();
}

void DesktopTrackerBinding::follow(Followed& followed, StateNotifierBase& holder, void (DesktopTrackerBinding::*slot)())
{
    if (followed.holder == &holder)
        return;
    disconnect(followed.changed);
    disconnect(followed.gone);
    followed.holder = &holder;
    followed.changed = connect(&holder, &StateNotifierBase::changed, this, slot);
    followed.gone = connect(&holder, &StateNotifierBase::disposing, this, [this, &followed] {
        disconnect(followed.changed);
        followed.holder = nullptr;
        QTimer::singleShot(0, this, &DesktopTrackerBinding::refresh);
    });
}

void DesktopTrackerBinding::followSources()
{
    follow(_tasks, _state->read(taskProvider), &DesktopTrackerBinding::refresh);
    if (!_lateListeners)
        return;
    follow(_status, _state->read(trackerStatusProvider), &DesktopTrackerBinding::refresh);
    follow(_timers, _state->read(timeTrackingProvider), &DesktopTrackerBinding::refreshWindow);
}

std::optional<TrackerSummary> DesktopTrackerBinding::summary() const
{
    if (!_state || !_tracker || !_tracker->state().supported)
        return std::nullopt;
    const DesktopTrackerState& state = _tracker->state();
    const std::vector<TimeEntry> week = _week->entries();
    const TimeTrackingState& time = _state->read(timeTrackingProvider).state();
    return desktopTrackerSummary(state, _state->read(taskProvider).state().tasks,
                                 _state->read(trackerStatusProvider).state().value, allocationTitles(week),
                                 trackerRunWorkedBefore(state.now.block, week, time.tracking),
                                 trackerManualSince(state.now, time.running));
}

bool trackerPillShown(const DesktopTrackerState& state, const Json& settings)
{
    const bool allowed = !(settings.is_object() && settings.value("pill", Json()) == Json(false));
    return state.supported && allowed && (state.running || (state.paused && state.enabled));
}

bool DesktopTrackerBinding::pillWanted() const
{
    if (!_state || !_tracker)
        return false;
    return trackerPillShown(_tracker->state(), _state->read(syncedPreferencesProvider).read(synced_prefs::timeTrackerSettings()));
}

void DesktopTrackerBinding::refresh()
{
    if (!_state)
        return;
    SystemTray* tray = _surfaces.tray ? _surfaces.tray() : nullptr;
    if (tray) {
        QPointer<DesktopTrackerFeed> fed(_feed);
        tray->trayQuitHook = [fed]() -> QCoro::Task<void> {
            if (fed && fed->notifier())
                (void)co_await fed->notifier()->stopForQuit();
        };
    }
    // A confirmation waits until the signed-in account's tracker can write its rules.
    if (_tracker && _tracker->signedInUserId() && !_pendingConfirms.isEmpty())
        for (const QString& key : std::exchange(_pendingConfirms, {}))
            _tracker->confirmNever(key);
    const std::optional<TrackerSummary> now = summary();
    // Once tracking was seen supported: the server's status refreshes all, timers the window.
    if (now)
        _lateListeners = true;
    followSources();
    if (tray)
        tray->updateTrackerTray(now);
    if (_pill) {
        const TrackerTheme theme = trackerThemeOf(_state->read(themeProvider).state());
        spawn(_pill->show(now && pillWanted() ? now : std::nullopt, theme), "tracker pill");
    }
    refreshWindow();
}

void DesktopTrackerBinding::refreshWindow()
{
    if (_windowHost)
        spawn(_windowHost->refresh(), "tracker window refresh");
}

void DesktopTrackerBinding::answerNever(const QString& key, TrackerNeverAnswer answer)
{
    if (answer != TrackerNeverAnswer::open) {
        _pendingConfirms.append(key);
        refresh();
    }
    if (answer != TrackerNeverAnswer::confirm)
        spawn(openTrackerSettings(), "tracker: open its settings");
}

QCoro::Task<void> DesktopTrackerBinding::openTrackerSettings()
{
    QPointer<DesktopTrackerBinding> self(this);
    if (_surfaces.showMainWindow)
        co_await _surfaces.showMainWindow();
    if (!self || !self->_state)
        co_return;
    self->_state->read(navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("timeTracker"));
    if (self->_surfaces.navigate)
        self->_surfaces.navigate(QStringLiteral("/settings"));
}

void bindDesktopTracker(StateContainer& state)
{
    bindDesktopTracker(state, {});
}

void bindDesktopTracker(StateContainer& state, DesktopTrackerSurfaces surfaces)
{
    if (desktopTrackerBinding(state))
        return;
    new DesktopTrackerBinding(state, trackerSurfacesFound(std::move(surfaces)));
}

DesktopTrackerBinding* desktopTrackerBinding(StateContainer& state)
{
    return state.findChild<DesktopTrackerBinding*>(QStringLiteral("desktop_tracker_binding"), Qt::FindDirectChildrenOnly);
}

TrackerMainActions* desktopTrackerActions(StateContainer& state)
{
    DesktopTrackerBinding* binding = desktopTrackerBinding(state);
    return binding ? &binding->actions() : nullptr;
}

TrackerWendo* desktopTrackerWendo(StateContainer& state)
{
    DesktopTrackerBinding* binding = desktopTrackerBinding(state);
    return binding ? &binding->wendo() : nullptr;
}

bool isSubWindowEntry(const QStringList& arguments)
{
    return !arguments.isEmpty() && arguments.first() == u"multi_window";
}

SubWindowEntry subWindowEntryOf(const QStringList& arguments)
{
    if (!isSubWindowEntry(arguments))
        return SubWindowEntry::none;
    const QString role = arguments.size() >= 3 ? arguments.at(2) : QString();
    if (role == TrackerPillHost::kRole)
        return SubWindowEntry::pill;
    if (role == TrackerWindowHost::kArguments)
        return SubWindowEntry::trackerWindow;
    return SubWindowEntry::empty;
}

} // namespace tolvik
