// The cycles lens: "/tasks/cycles" with the demo workspace's cycles, then one cycle's detail; a
// cycle renamed here shows renamed on Ada's open cycles list within 2 s, brought by the inbox.
#include "journeys.h"
#include "app_bootstrap/window/main_window.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"
#include "utils/async/spawn.h"

#include <QDateTime>
#include <QPointer>
#include <QProcess>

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
    if (!co_await std::move(opened))
        co_return false;
    if (!state || context.workspaceId.isEmpty())
        co_return true;

    // Another member's open list follows a rename made here.
    TourPeer ada;
    if (!ada.start(context, QStringLiteral("cycles"), QStringLiteral("ada"), QStringLiteral("ada@tolvik.local"),
                   {QStringLiteral("--peer-watch"), QStringLiteral("cycles"), QStringLiteral("--peer-team"),
                    context.workspaceId, QStringLiteral("--peer-route"), QStringLiteral("/tasks/cycles")}))
        co_return false;
    TourPeer* reading = &ada;
    QProcess* process = ada.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!ada.ready)
        co_return tourFail(context, QStringLiteral("cycles"), QStringLiteral("cycles-peer-not-ready"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + ada.tail());
    QPointer<tolvik::StateContainer> held(state);
    const QString name = QStringLiteral("Renamed at ") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss.zzz"));
    auto seen = tourPeerSeesChange(context, ada, QStringLiteral("cycles"), [held, cycleId, name] {
        if (held)
            tolvik::spawn([](QPointer<tolvik::StateContainer> s, QString id, QString label) -> QCoro::Task<void> {
                if (s)
                    (void)co_await tolvik::renameCycle(*s, id, label);
            }(held, cycleId, name),
                          "journey: rename a cycle");
    });
    if (!co_await std::move(seen))
        co_return tourFail(context, QStringLiteral("cycles"), QStringLiteral("cycles-rename-not-seen"),
                           QStringLiteral("Ada's cycles list did not show the rename"));
    ada.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, QStringLiteral("cycles"), QStringLiteral("cycles-peer-failed"),
                           QStringLiteral("Ada's client failed; its last words:\n") + ada.tail());
    co_return true;
}
