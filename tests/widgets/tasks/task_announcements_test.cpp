#include "screens/shell/task_announcements.h"

#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "utils/json/json.h"

#include "support/fake_clock.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskAnnouncementsTest, ARestoredTaskIsSaidInASnackBarWhileTheRootLives)
{
    test::SnackWindow window;
    StateContainer root;
    test::FakeClock clock;
    AccountSlots slots;
    StateContainer state(root, {taskProvider.overrideWith([&clock, &slots](StateContainer&) {
                             TaskNotifierCalls calls;
                             calls.restore = [](QString) -> QCoro::Task<bool> { co_return true; };
                             return std::make_unique<TaskNotifier>(TaskNotifierDeps{
                                 .clock = &clock, .scheduler = &clock, .slots = &slots, .calls = calls});
                         })});
    auto* page = new QWidget(&window.window);
    showTaskAnnouncements(page, state);
    EXPECT_TRUE(test::waitForTask(state.read(taskProvider).restoreTask(QStringLiteral("t1"))));
    ASSERT_TRUE(window.snacks->isShowing());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Task restored"));

    window.snacks->clear();
    delete page;
    EXPECT_TRUE(test::waitForTask(state.read(taskProvider).restoreTask(QStringLiteral("t2"))));
    EXPECT_FALSE(window.snacks->isShowing());
}

} // namespace
} // namespace tolvik
