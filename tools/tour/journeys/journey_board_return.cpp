// Back to the release board by the rail on a second client: the demo person leaves the task view
// on the board of the release pipeline here; a second client of the same person opens Tasks by
// the rail on that board, goes to the dashboard's Needs you and back to Tasks by the rail, where
// the board shows again; then taps the two in quick turns, and the board still shows.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/workspace_module.h"
#include "models/tasks/list/task_view_state.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_view_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/needs_you_screen.h"
#include "screens/stages/stage_board_view.h"

#include <QPointer>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace {

const QString kJourneyBoardReturn = QStringLiteral("board-return");
const QString kJourneyBoardReturnKey = QStringLiteral("release");
constexpr int kJourneyBoardReturnShowCapMs = 15000;

bool journeyBoardReturnShowsBoard(QWidget* window)
{
    if (!window || tourLocation() != QStringLiteral("/tasks/boards/") + kJourneyBoardReturnKey)
        return false;
    for (tolvik::StageBoardView* board : window->findChildren<tolvik::StageBoardView*>())
        if (board->isVisible() && board->groupKey() == kJourneyBoardReturnKey && board->showsBoard())
            return true;
    return false;
}

bool journeyBoardReturnShowsNeedsYou(QWidget* window)
{
    if (!window)
        return false;
    for (tolvik::NeedsYouScreen* screen : window->findChildren<tolvik::NeedsYouScreen*>())
        if (screen->isVisible())
            return true;
    return false;
}

// A step of the second client: waits until `shown`, captures it; false, having said why, when not.
QCoro::Task<bool> journeyBoardReturnPeerStep(TourContext& context, QString capture, std::function<bool()> shown,
                                             QString why)
{
    auto reached = tourWaitUntil(std::move(shown), kJourneyBoardReturnShowCapMs);
    if (!co_await std::move(reached)) {
        tourCapture(context, capture, why);
        tourPrintError(QStringLiteral("peer: ") + why + QStringLiteral(" (at ") + tourLocation() + QLatin1Char(')'));
        co_return false;
    }
    auto settled = tourSettle(context);
    tourCapture(context, capture, co_await std::move(settled));
    co_return true;
}

} // namespace

QCoro::Task<int> tourPeerBoardReturnWalk(TourContext& context, TourPeerTask)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return 1;
    if (tourLocation().startsWith(QStringLiteral("/tasks"))) {
        // Start elsewhere, so the rail is what brings the workspace.
        root->enterLocation(QStringLiteral("/chats"), QStringLiteral("chats"));
        auto away = tourSettle(context);
        co_await std::move(away);
    }
    tourPrint(QStringLiteral("   peer opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto board = journeyBoardReturnPeerStep(context, QStringLiteral("peer-board"),
                                            [window] { return journeyBoardReturnShowsBoard(window); },
                                            QStringLiteral("Tasks did not open on the release board"));
    if (!co_await std::move(board))
        co_return 1;
    tourPrint(QStringLiteral("   peer opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    tourRestPointer();
    auto home = journeyBoardReturnPeerStep(context, QStringLiteral("peer-needs-you"),
                                           [window] { return journeyBoardReturnShowsNeedsYou(window); },
                                           QStringLiteral("Needs you did not show"));
    if (!co_await std::move(home))
        co_return 1;
    tourPrint(QStringLiteral("   peer back to /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto back = journeyBoardReturnPeerStep(context, QStringLiteral("peer-board-again"),
                                           [window] { return journeyBoardReturnShowsBoard(window); },
                                           QStringLiteral("the release board did not show again"));
    if (!co_await std::move(back))
        co_return 1;
    // The same way without waiting for either page: each tap lands while the last page still
    // loads, the board still moves there from /tasks, the pointer still on the rail.
    for (const int gapMs : {0, 20, 150}) {
        for (const QString& route : {QStringLiteral("/home"), QStringLiteral("/tasks")}) {
            if (QWidget* row = tourRailRowFor(route))
                QTest::mouseMove(row, row->rect().center());
            tourOpen(*root, route);
            auto gap = QCoro::sleepFor(std::chrono::milliseconds(gapMs));
            co_await std::move(gap);
        }
    }
    tourPrint(QStringLiteral("   peer tapped Dashboard and Tasks without waiting"));
    tourRestPointer();
    auto hurried = journeyBoardReturnPeerStep(context, QStringLiteral("peer-board-hurried"),
                                              [window] { return journeyBoardReturnShowsBoard(window); },
                                              QStringLiteral("the release board did not show after the hurried taps"));
    if (!co_await std::move(hurried))
        co_return 1;
    tourPrint(QStringLiteral("BOARD"));
    co_return 0;
}

QCoro::Task<bool> journeyBoardReturn(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, kJourneyBoardReturn, kJourneyBoardReturn, QStringLiteral("no main window"));
    tolvik::StateContainer& state = root->state();
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (!workspace)
        co_return tourFail(context, kJourneyBoardReturn, kJourneyBoardReturn, QStringLiteral("no active workspace"));
    // Needs you is on the rail only with the workspace's dashboard switched on.
    co_await state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::dashboard, true);
    auto on = tourWaitUntil([&state] { return state.read(tolvik::attentionUserIdProvider).state().has_value(); }, 10000);
    if (!co_await std::move(on))
        co_return tourFail(context, kJourneyBoardReturn, kJourneyBoardReturn, QStringLiteral("the dashboard did not switch on"));

    // Here the view is left on the board, which the workspace's release pipeline stands in for.
    if (!tourLocation().startsWith(QStringLiteral("/tasks")))
        tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    state.read(tolvik::taskProvider).view().setViewMode(tolvik::TaskViewMode::kanban);
    auto boarded = tourCaptureWhen(context, kJourneyBoardReturn, QStringLiteral("board-return-board"),
                                   [window] { return journeyBoardReturnShowsBoard(window); },
                                   QStringLiteral("the board view did not move to the release board"));
    if (!co_await std::move(boarded))
        co_return false;
    // Both the view and the board reach the server before the second client signs in.
    tolvik::SyncedPreferencesNotifier* synced = &state.read(tolvik::syncedPreferencesProvider);
    auto stored = tourWaitUntil(
        [synced] {
            return synced->read(tolvik::taskBoardPipelinePreference()) == kJourneyBoardReturnKey && !synced->isFlushing()
                   && synced->pendingChanges().empty();
        },
        10000);
    if (!co_await std::move(stored))
        co_return tourFail(context, kJourneyBoardReturn, QStringLiteral("board-return-stored"),
                           QStringLiteral("the board view was not written to the server"));

    TourPeer peer;
    if (!peer.start(context, kJourneyBoardReturn, QStringLiteral("peer"), context.email,
                    {QStringLiteral("--peer-board-return")}))
        co_return false;
    TourPeer* walking = &peer;
    auto ended = tourWaitUntil([walking] { return !walking->running(); },
                               kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(ended);
    peer.take();
    if (peer.running() || peer.process->exitStatus() != QProcess::NormalExit || peer.process->exitCode() != 0
        || !peer.said(QStringLiteral("BOARD")))
        co_return tourFail(context, kJourneyBoardReturn, QStringLiteral("board-return-peer"),
                           QStringLiteral("the second client did not come back to the release board; its last words:\n")
                               + peer.tail());
    tourCapture(context, QStringLiteral("board-return-peer"), QStringLiteral("the second client came back to the board"));
    co_return true;
}
