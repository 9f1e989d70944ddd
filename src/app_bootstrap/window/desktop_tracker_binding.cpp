#include "app_bootstrap/window/desktop_tracker_binding.h"

#include "app_bootstrap/tray/system_tray.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/desktop_tracker_feed.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/tracker_main_actions.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/desktop_tracker/claude_code_hooks.h"
#include "services/session/process_context.h"
#include "services/time_tracking/tracker_hook_route.h"
#include "utils/async/spawn.h"
#include "widgets/routing/router_view.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tolvik {

namespace {

TrackerSummary trackerSummaryOf(const DesktopTrackerState& state)
{
    TrackerSummaryInputs inputs;
    inputs.running = state.running;
    inputs.paused = state.paused && state.enabled;
    inputs.attention = state.syncProblem.has_value();
    inputs.now = state.now;
    inputs.titleOf = [](const QString&) { return QStringLiteral("a task"); };
    return trackerSummary(inputs);
}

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

} // namespace

void bindDesktopTracker(StateContainer& state)
{
    if (desktopTrackerWendo(state))
        return;
    auto* feed = new DesktopTrackerFeed(state);
    feed->setObjectName(QStringLiteral("desktop_tracker_feed"));
    followDesktopTrackerRoute(state, *feed);
    // The tray shows the tracker's status line and stops the tracker before it lets the app go.
    QPointer<DesktopTrackerFeed> fed(feed);
    const auto pushToTray = [fed] {
        SystemTray* tray = qApp->findChild<SystemTray*>(QStringLiteral("system_tray"), Qt::FindDirectChildrenOnly);
        if (!tray || !fed)
            return;
        tray->trayQuitHook = [fed]() -> QCoro::Task<void> {
            if (fed && fed->notifier())
                (void)co_await fed->notifier()->stopForQuit();
        };
        DesktopTrackerNotifier* notifier = fed->notifier();
        if (!notifier || !notifier->state().supported) {
            tray->updateTrackerTray(std::nullopt);
            return;
        }
        tray->updateTrackerTray(trackerSummaryOf(notifier->state()));
    };
    QObject::connect(feed, &DesktopTrackerFeed::trackerChanged, feed, pushToTray);
    // The tray may come up after the binding: it is looked for again shortly.
    QTimer::singleShot(2000, feed, pushToTray);
    // The coding agent's hooks land in the signed-in account's tracker; the token is this
    // installation's, the same for every account.
    if (ProcessContext* process = state.process()) {
        QPointer<StateContainer> guard(&state);
        TrackerHookRoute::install(BrowserBridgeLocalServer::instance(), trackerHookToken(process->preferences),
                                  [guard](const QString& rest, const QByteArray& body) {
                                      AccountSession* session = guard ? guard->session() : nullptr;
                                      return session && desktopTrackerOf(*session).takeHook(rest, body);
                                  });
    }
    // The tracker window refreshes through this callback once it exists; until then nothing shows the lines.
    auto* wendo = new TrackerWendo(state, [] {});
    wendo->setParent(&state);
    wendo->setObjectName(QStringLiteral("tracker_wendo"));
    // The week the tracker window's rows refer to: unheld until the window first opens.
    auto* week = new TrackerHeldWeek(state, wendo);
    week->setObjectName(QStringLiteral("tracker_held_week"));
    // The tracker window's actions run here; its channel reaches them once it exists.
    auto* actions = new TrackerMainActions(state, *week, *wendo);
    actions->setObjectName(QStringLiteral("tracker_main_actions"));
    spawn(wendo->load(), "tracker wendo load");
}

TrackerMainActions* desktopTrackerActions(StateContainer& state)
{
    TrackerWendo* wendo = desktopTrackerWendo(state);
    return wendo ? wendo->findChild<TrackerMainActions*>(QStringLiteral("tracker_main_actions")) : nullptr;
}

TrackerWendo* desktopTrackerWendo(StateContainer& state)
{
    return state.findChild<TrackerWendo*>(QStringLiteral("tracker_wendo"), Qt::FindDirectChildrenOnly);
}

} // namespace tolvik
