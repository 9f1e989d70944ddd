// The goals list: "/goals" with the demo workspace's goals of this quarter, one goal unfolded.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/goals/goals_list_screen.h"
#include "widgets/common/keyed_list.h"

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
        co_return true;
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
    co_return co_await std::move(unfolded);
}
