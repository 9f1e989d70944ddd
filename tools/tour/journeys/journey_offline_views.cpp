// Lists whose first read found no service, as a person meets them: the stand-in stops, Goals opens
// never read and says it is offline, and once the stand-in is back the goals show by themselves,
// without a Retry and with no "Couldn't load goals" left; then the stand-in answers 503 to the
// cycles list, which must say it could not load with a Retry (never "No cycles yet" with "New
// cycle") and fill on Retry once the stand-in answers again.
#include "journeys.h"
#include "task_journey_kit.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/goals/goals_list_screen.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QLabel>

namespace {

const QString kOfflineViewsJourney = QStringLiteral("offline-views");
constexpr int kOfflineViewsBackCapMs = 20000; // a reconnect of the gateway, then the reread

template<typename W>
W* offlineViewsShown(QWidget* root)
{
    if (!root)
        return nullptr;
    for (W* widget : root->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// What a list page shows, in words: a failed wait says it.
QString offlineViewsShownTexts(QWidget* page)
{
    return page ? tourLabelTexts(page).left(400) : QStringLiteral("no page");
}

QCoro::Task<bool> offlineViewsCycles(TourContext& context, tolvik::TolvikApp& root, QPointer<QWidget> window,
                                     tolvik::StateContainer& state)
{
    // The landing read the workspace's cycles: away to the personal space and back, the demo
    // workspace's list is read anew, its first read for this workspace.
    auto personal = tolvik::activateWorkspace(state, QStringLiteral("personal"));
    co_await std::move(personal);
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    // Every read of the list, the client's own repeats included, is refused until the service mends.
    const QString path = QStringLiteral("/api/v1/cycles/");
    tolvik::devbackend::ScriptedAnswer refused = tolvik::devbackend::ScriptedAnswer::json(
        503, tolvik::Json{{"detail", "The service is busy"}});
    refused.times = 0;
    context.backend->overrideRoute("GET", path, refused);
    context.expectedHttp << QStringLiteral("GET ") + path + QStringLiteral(" -> 503");
    auto back = tolvik::activateWorkspace(state, context.workspaceId);
    co_await std::move(back);
    tourPrint(QStringLiteral("   opened /tasks/cycles ") + tourOpen(root, QStringLiteral("/tasks/cycles")));
    tourRestPointer();
    const auto list = [window] { return offlineViewsShown<tolvik::CyclesListView>(window); };
    auto answered = tourWaitUntil(
        [list] {
            tolvik::CyclesListView* view = list();
            return view && !view->showsSkeleton();
        },
        30000);
    if (!co_await std::move(answered))
        co_return tourFail(context, kOfflineViewsJourney, QStringLiteral("views-cycles-refused"),
                           QStringLiteral("the cycles list never left its skeleton while the service refused it"));
    tolvik::CyclesListView* view = list();
    if (!view->showsError() || view->showsEmptyState() || view->findChild<QWidget*>(QStringLiteral("cycle-new-empty"))->isVisible())
        co_return tourFail(context, kOfflineViewsJourney, QStringLiteral("views-cycles-refused"),
                           QStringLiteral("a refused first read shows no error with Retry (it shows: %1)")
                               .arg(offlineViewsShownTexts(view)));
    tourCapture(context, QStringLiteral("views-cycles-refused"), QString());

    context.backend->clearOverrides();
    tourPointAndClick(view->retryButton());
    auto filled = tourCaptureWhen(
        context, kOfflineViewsJourney, QStringLiteral("views-cycles-retried"),
        [list] {
            tolvik::CyclesListView* shown = list();
            return shown && shown->showsList() && !shown->showsError();
        },
        QStringLiteral("Retry did not fill the cycles list once the service answered"));
    co_return co_await std::move(filled);
}

QCoro::Task<bool> offlineViewsGoals(TourContext& context, tolvik::TolvikApp& root, QPointer<QWidget> window)
{
    // Away from the tasks page the landing opened, as a person reading chat when the connection goes.
    tourPrint(QStringLiteral("   opened /chats ") + tourOpen(root, QStringLiteral("/chats")));
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    tourPrint(QStringLiteral("   opened /goals ") + tourOpen(root, QStringLiteral("/goals")));
    tourRestPointer();
    const auto screen = [window] { return offlineViewsShown<tolvik::GoalsListScreen>(window); };
    auto away = tourCaptureWhen(
        context, kOfflineViewsJourney, QStringLiteral("views-goals-away"),
        [screen] {
            tolvik::GoalsListScreen* shown = screen();
            return shown && shown->shownBody() == shown->notLoadedOfflineState();
        },
        QStringLiteral("goals never read while the stand-in is away do not say they are offline"));
    if (!co_await std::move(away)) {
        tourPrintError(QStringLiteral("   the goals page shows: ") + offlineViewsShownTexts(screen()));
        co_return false;
    }
    tourReportFaults(context, QStringLiteral("views-goals-away"));
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kOfflineViewsJourney, QStringLiteral("views-goals-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    auto back = tourWaitUntil(
        [screen] {
            tolvik::GoalsListScreen* shown = screen();
            return shown && shown->shownBody() == shown->list();
        },
        kOfflineViewsBackCapMs);
    if (!co_await std::move(back))
        co_return tourFail(context, kOfflineViewsJourney, QStringLiteral("views-goals-back"),
                           QStringLiteral("within %1 s of the stand-in's return the goals did not show by themselves "
                                          "(the page shows: %2)")
                               .arg(kOfflineViewsBackCapMs / 1000)
                               .arg(offlineViewsShownTexts(screen())));
    tourCapture(context, QStringLiteral("views-goals-back"), QString());
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyOfflineViews(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kOfflineViewsJourney, QStringLiteral("offline-views"),
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    auto goals = offlineViewsGoals(context, *root, window);
    if (!co_await std::move(goals))
        co_return false;
    auto cycles = offlineViewsCycles(context, *root, window, *state);
    co_return co_await std::move(cycles);
}
