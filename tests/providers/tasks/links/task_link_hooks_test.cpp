#include "providers/tasks/links/task_link_hooks.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tolvik {

// The links of a signed-in window answer from its task store, and the next account's store
// after a switch.
TEST(TaskLinkHooksTest, TheWindowsLinksLoadFindAndSelectTasksOfItsStore)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    const auto seed = [&](const QString& id, const test::TestSignIn& owner) {
        devbackend::standInPutTask(process.backend()->store(),
                                   Json{{"id", id.toStdString()}, {"title", "Plan"},
                                        {"created_by", owner.account().userId.toStdString()}, {"status", "todo"}});
    };
    seed(QStringLiteral("ada-1"), ada);
    seed(QStringLiteral("bob-1"), bob);
    test::TestWindow window(process);
    window.signIn(ada);

    const TaskLinkHooks hooks = window.state().read(taskLinkHooksProvider).hooks();
    ASSERT_TRUE(hooks.isLoaded && hooks.selectedTaskId && hooks.selectTask && hooks.loadTasks);
    EXPECT_FALSE(hooks.openTaskFromChat) << "the tasks feature installs the opener";
    test::waitForTask(hooks.loadTasks(true));
    EXPECT_TRUE(hooks.isLoaded(QStringLiteral("ada-1")));
    EXPECT_FALSE(hooks.isLoaded(QStringLiteral("bob-1")));

    hooks.selectTask(QStringLiteral("ada-1"));
    EXPECT_EQ(hooks.selectedTaskId(), QStringLiteral("ada-1"));
    hooks.selectTask(std::nullopt);
    EXPECT_EQ(hooks.selectedTaskId(), std::nullopt);

    // A task the list does not hold is read, then selected.
    seed(QStringLiteral("ada-2"), ada);
    hooks.selectTask(QStringLiteral("ada-2"));
    QDeadlineTimer deadline(3000);
    while (hooks.selectedTaskId() != QStringLiteral("ada-2") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(hooks.selectedTaskId(), QStringLiteral("ada-2"));

    window.signOut();
    window.signIn(bob);
    test::waitForTask(hooks.loadTasks(true));
    EXPECT_TRUE(hooks.isLoaded(QStringLiteral("bob-1")));
    EXPECT_FALSE(hooks.isLoaded(QStringLiteral("ada-1"))) << "Ada's list went with her";
    EXPECT_EQ(hooks.selectedTaskId(), std::nullopt);
    window.signOut();
}

} // namespace tolvik
