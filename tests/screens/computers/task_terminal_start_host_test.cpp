#include "screens/computers/task_terminal_start_host.h"

#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/tasks/sections/task_terminal_panels.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

template<typename W>
W* startHostShown(QWidget& root)
{
    for (W* widget : root.findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// A screen in a window with panels and snack bars, as the task page is.
class TaskTerminalStartHostTest : public ::testing::Test
{
protected:
    TaskTerminalStartHostTest()
    {
        caller = new QWidget(&shown.window);
        caller->show();
        host = taskTerminalStartHostFor(caller, window.state());
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::SnackWindow shown;
    QWidget* caller = nullptr;
    TaskTerminalStartHost host;
};

TEST_F(TaskTerminalStartHostTest, TheCapacityPanelHoldsWhileAHolderClosesKeepsOpenOnAFailureAndEndsTrue)
{
    TerminalCapacityRefusal refusal;
    refusal.holders = {{QStringLiteral("e1"), std::nullopt, QStringLiteral("Fix the build")}};
    Completer<> release;
    int closes = 0;
    std::function<QCoro::Task<void>(QString)> close = [&](QString) -> QCoro::Task<void> {
        ++closes;
        const Completer<> waiting = release;
        co_await waiting.task();
        if (closes == 1)
            throw BackendApiException(409, QStringLiteral("busy"), QStringLiteral("That terminal is busy"));
    };
    QCoro::Task<bool> asking = host.askToFreeCapacity(refusal, close);
    ASSERT_TRUE(test::pumpUntil([&] { return startHostShown<TerminalCapacityBody>(shown.window); }));
    TerminalCapacityBody* body = startHostShown<TerminalCapacityBody>(shown.window);
    PanelRoute* route = PanelRoute::of(body);
    ASSERT_TRUE(route);

    Q_EMIT body->closeButtons().first()->tapped();
    EXPECT_EQ(body->closing(), QStringLiteral("e1"));
    EXPECT_FALSE(route->isDismissible()) << "nothing dismisses the panel while a close runs";
    EXPECT_FALSE(route->requestDismiss());
    std::exchange(release, Completer<>()).complete();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.snacks->currentText() == QLatin1String("That terminal is busy"); }));
    EXPECT_FALSE(body->closing()) << "a failed close leaves the panel open";
    EXPECT_TRUE(route->isDismissible());

    Q_EMIT body->closeButtons().first()->tapped();
    release.complete();
    EXPECT_TRUE(test::waitForTask(std::move(asking))) << "a closed holder lets the start try again";
    EXPECT_EQ(closes, 2);
}

TEST_F(TaskTerminalStartHostTest, TheWorkInPanelFollowsGitHubsAnswerAndGivesTheChosenRow)
{
    WorkInRequest request;
    request.computer = Json{{"id", "desk"}};
    request.fetchInstallations = []() -> QCoro::Task<GitHubInstallations> {
        GitHubInstallations installations;
        installations.configured = true;
        GitHubInstallation suspended;
        suspended.suspended = true;
        installations.installations = {suspended};
        co_return installations;
    };
    QCoro::Task<std::optional<TerminalChoice>> asking = host.askWhereToWork(request);
    ASSERT_TRUE(test::pumpUntil([&] {
        TerminalWorkInBody* body = startHostShown<TerminalWorkInBody>(shown.window);
        return body && !body->rows().isEmpty() && body->rows().first().kind == WorkInRow::Kind::connectGitHub;
    })) << "every installation suspended: connect GitHub instead of the workspace's repository";
    TerminalWorkInBody* body = startHostShown<TerminalWorkInBody>(shown.window);
    ASSERT_EQ(body->rows().size(), 2);
    body->choose(1);
    const std::optional<TerminalChoice> choice = test::waitForTask(std::move(asking));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->computerId, QStringLiteral("desk"));
    EXPECT_FALSE(choice->chooseRepository);
    EXPECT_FALSE(choice->resourceId);

    request.fetchInstallations = nullptr;
    QCoro::Task<std::optional<TerminalChoice>> again = host.askWhereToWork(request);
    ASSERT_TRUE(test::pumpUntil([&] { return startHostShown<TerminalWorkInBody>(shown.window); }));
    startHostShown<TerminalWorkInBody>(shown.window)->choose(0);
    const std::optional<TerminalChoice> workspace = test::waitForTask(std::move(again));
    ASSERT_TRUE(workspace) << "never asked: the workspace's repository is offered";
    EXPECT_TRUE(workspace->chooseRepository);
}

} // namespace
} // namespace tolvik
