// The goals list: "/goals" with the demo workspace's goals of this quarter, one goal unfolded;
// then a goal without a number asks Wendo to pick one, and the window stays in its workspace.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "dev_backend.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goal_page.h"
#include "screens/history/task_history_panel.h"
#include "screens/goals/goals_list_screen.h"
#include "screens/goals/proposals_screen.h"
#include "widgets/common/keyed_list.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

tolvik::GoalsListScreen* journeyGoalsScreen(QWidget* window)
{
    for (tolvik::GoalsListScreen* screen : window->findChildren<tolvik::GoalsListScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

bool journeyGoalsSettled(QWidget* window)
{
    tolvik::GoalsListScreen* screen = window ? journeyGoalsScreen(window) : nullptr;
    return screen && screen->shownBody() != screen->skeleton();
}

// The first goal of the list that has strategies under it.
QString journeyGoalsFoldable(const tolvik::GoalsListScreen& screen)
{
    for (const tolvik::GoalsListEntry& entry : screen.entries())
        if (entry.kind == tolvik::GoalsListEntry::Kind::goal && entry.count > 0 && entry.goal)
            return entry.goal->id();
    return {};
}

template<typename Screen>
Screen* journeyGoalsShown(QWidget* window)
{
    for (Screen* screen : window->findChildren<Screen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// A goal's and a strategy's page, then the proposals, each captured once it shows.
QCoro::Task<bool> journeyGoalsPages(TourContext& context, tolvik::TolvikApp& root, QPointer<QWidget> window)
{
    static const char* const kPages[][2] = {{"demo-goal-revenue", "goal-page"}, {"demo-strategy-pricing", "strategy-page"}};
    for (const auto& entry : kPages) {
        const QString goalId = QString::fromLatin1(entry[0]);
        const char* name = entry[1];
        tourPrint(QStringLiteral("   opened /goals/") + goalId + QLatin1Char(' ')
                  + tourOpen(root, QStringLiteral("/goals/") + goalId));
        tourRestPointer();
        auto page = tourCaptureWhen(
            context, QStringLiteral("goals"), QString::fromLatin1(name),
            [window, goalId] {
                auto* screen = window ? journeyGoalsShown<tolvik::GoalPageScreen>(window) : nullptr;
                return screen && screen->goalId() == goalId && screen->shownBody() == screen->pageBody();
            },
            QStringLiteral("the goal's page did not show"));
        if (!co_await std::move(page))
            co_return false;
    }
    // The strategy's version history beside its page, then closed again.
    if (auto* screen = window ? journeyGoalsShown<tolvik::GoalPageScreen>(window) : nullptr)
        screen->toggleHistory();
    auto history = tourCaptureWhen(
        context, QStringLiteral("goals"), QStringLiteral("strategy-history"),
        [window] {
            auto* screen = window ? journeyGoalsShown<tolvik::GoalPageScreen>(window) : nullptr;
            return screen && screen->historyPanel() && screen->historyPanel()->isVisible()
                && !screen->historyPanel()->history()->loading();
        },
        QStringLiteral("the goal's version history did not show"));
    if (!co_await std::move(history))
        co_return false;
    if (auto* screen = window ? journeyGoalsShown<tolvik::GoalPageScreen>(window) : nullptr)
        if (screen->historyOpen())
            screen->toggleHistory();
    // A goal with no number yet: "Pick a number with Wendo" opens a thread about it, and the
    // window stays in the workspace the goal is in.
    const QString numberless = QStringLiteral("demo-goal-referrals");
    tourPrint(QStringLiteral("   opened /goals/") + numberless + QLatin1Char(' ') + tourOpen(root, QStringLiteral("/goals/") + numberless));
    QPointer<QWidget> pick;
    auto pickShown = tourWaitUntil(
        [window, &pick] {
            pick = window ? tourVisibleChild(window, QStringLiteral("goal-pick-number")) : nullptr;
            return pick != nullptr;
        },
        15000);
    if (!co_await std::move(pickShown))
        co_return tourFail(context, QStringLiteral("goals"), QStringLiteral("goal-pick-number"),
                           QStringLiteral("the goal without a number offers no \"Pick a number with Wendo\""));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const QString before = state ? state->read(tolvik::workspaceProvider).mode() : QString();
    // The press goes to the control inside it, as the pointer's would.
    if (QWidget* control = tourVisibleChild(pick, QStringLiteral("ask-wendo-control")))
        pick = control;
    const QPoint middle = pick->rect().center();
    QTest::mouseMove(pick, middle);
    QTest::mouseClick(pick, Qt::LeftButton, {}, middle);
    auto asked = tourWaitUntil(
        [&context] { return context.backend && !context.backend->requestsTo(QStringLiteral("/api/v1/chat/task-thread"), "POST").isEmpty(); },
        15000);
    if (!co_await std::move(asked)) {
        QStringList told;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QLabel* label : top->findChildren<QLabel*>(QStringLiteral("snackBarText")))
                if (label->isVisible())
                    told << label->text();
        co_return tourFail(context, QStringLiteral("goals"), QStringLiteral("goal-pick-number"),
                           QStringLiteral("the button (%1) opened no thread with Wendo; told: %2")
                               .arg(pick && pick->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                    told.join(QStringLiteral(" | "))));
    }
    auto settled = tourSettle(context);
    co_await std::move(settled);
    auto kept = tourCaptureWhen(
        context, QStringLiteral("goals"), QStringLiteral("goal-pick-number"),
        [state, before] { return state && !before.isEmpty() && state->read(tolvik::workspaceProvider).mode() == before; },
        QStringLiteral("asking Wendo about the goal switched the window's workspace"));
    if (!co_await std::move(kept)) {
        tourPrintError(QStringLiteral("   the workspace was %1, is %2").arg(before, state ? state->read(tolvik::workspaceProvider).mode() : QString()));
        co_return false;
    }
    tourPrint(QStringLiteral("   opened /goals/proposals ") + tourOpen(root, QStringLiteral("/goals/proposals")));
    auto proposals = tourCaptureWhen(
        context, QStringLiteral("goals"), QStringLiteral("proposals"),
        [window] {
            auto* screen = window ? journeyGoalsShown<tolvik::ProposalsScreen>(window) : nullptr;
            return screen && screen->shownBody() != screen->skeleton();
        },
        QStringLiteral("the proposals did not show"));
    co_return co_await std::move(proposals);
}

} // namespace

QCoro::Task<bool> journeyGoals(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("goals"), QStringLiteral("goals"), QStringLiteral("no main window"));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /goals ") + tourOpen(*root, QStringLiteral("/goals")));
    tourRestPointer();
    auto listed = tourCaptureWhen(context, QStringLiteral("goals"), QStringLiteral("goals"),
                                  [window] { return journeyGoalsSettled(window); },
                                  QStringLiteral("the goals list did not show"));
    if (!co_await std::move(listed))
        co_return false;

    tolvik::GoalsListScreen* screen = journeyGoalsScreen(window);
    const QString goalId = screen ? journeyGoalsFoldable(*screen) : QString();
    if (goalId.isEmpty()) {
        tourPrint(QStringLiteral("   no goal of this quarter has strategies to unfold"));
        auto pages = journeyGoalsPages(context, *root, window);
        co_return co_await std::move(pages);
    }
    screen->toggle(goalId);
    tourPrint(QStringLiteral("   unfolded ") + goalId);
    QPointer<tolvik::GoalsListScreen> guard(screen);
    auto unfolded = tourCaptureWhen(
        context, QStringLiteral("goals"), QStringLiteral("goals-unfolded"),
        [guard, goalId] {
            if (!guard)
                return false;
            for (const QString& key : guard->list()->liveKeys())
                if (key.startsWith(QStringLiteral("goal-row-") + goalId + QLatin1Char('-')))
                    return true;
            return false;
        },
        QStringLiteral("the goal's strategies did not show"));
    if (!co_await std::move(unfolded))
        co_return false;
    auto pages = journeyGoalsPages(context, *root, window);
    co_return co_await std::move(pages);
}
