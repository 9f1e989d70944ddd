// The cycles lens: "/tasks/cycles" with the demo workspace's cycles, then one cycle's detail.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"

namespace {

tolvik::CyclesListView* journeyCyclesList(QWidget* window)
{
    for (tolvik::CyclesListView* view : window->findChildren<tolvik::CyclesListView*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

tolvik::CycleDetailView* journeyCyclesDetail(QWidget* window)
{
    for (tolvik::CycleDetailView* view : window->findChildren<tolvik::CycleDetailView*>())
        if (view->isVisible() && view->showsCycle())
            return view;
    return nullptr;
}

// The first cycle the list shows, active ones first.
QString journeyCyclesFirstId(const tolvik::CyclesListView& view)
{
    for (const tolvik::CycleLensEntry& entry : view.entries())
        if (entry.cycle)
            return entry.cycle->id;
    return {};
}

} // namespace

QCoro::Task<bool> journeyCycles(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("cycles"), QStringLiteral("cycles"), QStringLiteral("no main window"));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /tasks/cycles ") + tourOpen(*root, QStringLiteral("/tasks/cycles")));
    tourRestPointer();
    const auto listShown = [window] {
        tolvik::CyclesListView* list = window ? journeyCyclesList(window) : nullptr;
        return list && (list->showsList() || list->showsEmptyState());
    };
    auto listed = tourCaptureWhen(context, QStringLiteral("cycles"), QStringLiteral("cycles"), listShown,
                                  QStringLiteral("the cycles list did not show"));
    if (!co_await std::move(listed))
        co_return false;

    const QString cycleId = journeyCyclesFirstId(*journeyCyclesList(window));
    if (cycleId.isEmpty()) {
        tourPrint(QStringLiteral("   the workspace has no cycles to open"));
        co_return true;
    }
    const QString location = QStringLiteral("/tasks/cycles/") + cycleId;
    tourPrint(QStringLiteral("   opened ") + location + QLatin1Char(' ') + tourOpen(*root, location));
    auto opened = tourCaptureWhen(context, QStringLiteral("cycles"), QStringLiteral("cycles-detail"),
                                  [window] { return window && journeyCyclesDetail(window); },
                                  QStringLiteral("the cycle did not show"));
    co_return co_await std::move(opened);
}
