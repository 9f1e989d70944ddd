// A goal made by hand: "/goals" from the rail's Goals row, "New goal" pressed with the mouse, its page opened
// in the same workspace with the title taking the keyboard, the name typed at 40 keys a second;
// the stand-in holds the goal, named, in the demo workspace.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goal_page.h"
#include "screens/goals/goals_list_screen.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>

namespace {

template<typename W>
W* goalInputShown(QWidget* window)
{
    for (W* widget : window->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

QString goalInputField(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QCoro::Task<bool> journeyGoalInput(TourContext& context)
{
    const QString journey = QStringLiteral("goal-input");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !context.backend || !state)
        co_return tourFail(context, journey, QStringLiteral("goal-input"), QStringLiteral("no main window or stand-in"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // The demo workspace has Goals on: its rail row shows once the workspace's gates are known.
    auto railRow = tourWaitUntil([] { return tourRailRowFor(QStringLiteral("/goals")) != nullptr; }, 15000);
    if (!co_await std::move(railRow))
        co_return tourFail(context, journey, QStringLiteral("goal-input-rail"), QStringLiteral("the rail shows no Goals row"));
    const QString way = tourOpen(*root, QStringLiteral("/goals"));
    tourPrint(QStringLiteral("   opened /goals ") + way);
    tourRestPointer();
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("goal-input-list"),
        [window] {
            auto* screen = window ? goalInputShown<tolvik::GoalsListScreen>(window) : nullptr;
            return screen && screen->shownBody() != screen->skeleton() && !screen->busy();
        },
        QStringLiteral("the goals list did not show"));
    if (!co_await std::move(listed))
        co_return false;
    auto* screen = goalInputShown<tolvik::GoalsListScreen>(window);
    QWidget* button = screen->newGoalButton()->isVisible() ? static_cast<QWidget*>(screen->newGoalButton())
                                                           : static_cast<QWidget*>(screen->emptyNewGoalButton());
    const qsizetype tasksBefore = context.backend->store().tasks().size();
    const QPoint middle(button->width() / 2, button->height() / 2);
    QTest::mouseMove(button, middle);
    QTest::mouseClick(button, Qt::LeftButton, {}, middle);

    const auto page = [window]() -> tolvik::GoalPageScreen* {
        auto* shown = window ? goalInputShown<tolvik::GoalPageScreen>(window) : nullptr;
        return shown && !shown->goalId().startsWith(QStringLiteral("draft-")) && shown->shownBody() == shown->pageBody()
                   ? shown
                   : nullptr;
    };
    auto opened = tourCaptureWhen(
        context, journey, QStringLiteral("goal-input-page"),
        [page] { return page() && qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; },
        QStringLiteral("New goal did not open the new goal's page with its title focused"));
    if (!co_await std::move(opened))
        co_return false;
    const QString goalId = page()->goalId();
    if (state->read(tolvik::activeWorkspaceTeamIdProvider).state() != context.workspaceId)
        co_return tourFail(context, journey, QStringLiteral("goal-input-page"),
                           QStringLiteral("New goal left the demo workspace"));
    if (context.backend->store().tasks().size() != tasksBefore + 1)
        co_return tourFail(context, journey, QStringLiteral("goal-input-page"),
                           QStringLiteral("New goal made %1 records").arg(context.backend->store().tasks().size() - tasksBefore));

    for (const QChar c : QStringLiteral("Grow the pilot")) {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, c.toLatin1());
        co_await QCoro::sleepFor(std::chrono::milliseconds(25));
    }
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Tab);
    auto named = tourWaitUntil(
        [&context, goalId] {
            const auto record = context.backend->store().task(goalId);
            return record && goalInputField(record->row, "title") == QLatin1String("Grow the pilot");
        },
        15000);
    if (!co_await std::move(named))
        co_return tourFail(context, journey, QStringLiteral("goal-input-named"),
                           QStringLiteral("the stand-in did not store the typed goal title"));
    const auto record = context.backend->store().task(goalId);
    if (!record || goalInputField(record->row, "team_id") != context.workspaceId
        || goalInputField(record->row, "planning_role") != QLatin1String("goal"))
        co_return tourFail(context, journey, QStringLiteral("goal-input-named"),
                           QStringLiteral("the new goal is not a goal of the demo workspace"));
    auto settled = tourCaptureWhen(context, journey, QStringLiteral("goal-input-named"), [page] { return page() != nullptr; },
                                   QStringLiteral("the goal's page went away"));
    co_return co_await std::move(settled);
}
