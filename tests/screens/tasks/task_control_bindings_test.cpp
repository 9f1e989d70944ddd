#include "screens/tasks/task_control_bindings.h"

#include "dev_backend.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/running_entries_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_status_controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

TimeEntry controlBindingsEntry(const QString& id, std::optional<QString> taskId)
{
    TimeEntry entry;
    entry.id = id;
    if (taskId)
        entry.allocations.push_back(TimeAllocation{*taskId, 0, std::nullopt, std::nullopt});
    return entry;
}

} // namespace

// A status picked in a signed-in window's menu reaches the stand-in as one write; the shown
// status picked again sends none.
TEST(TaskControlBindingsTest, AStatusMenuSendsOneUpdateForANewStatusAndNoneForTheSame)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    devbackend::standInPutTask(process.backend()->store(),
                               Json{{"id", "ada-1"}, {"title", "Plan"},
                                    {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}});
    test::TestWindow window(process);
    window.signIn(ada);
    TaskNotifier& store = window.state().read(taskProvider);
    ASSERT_TRUE(test::waitForTask(store.list().loadTasks(true)));
    ASSERT_TRUE(store.state().taskById(QStringLiteral("ada-1")).has_value());

    TaskStatusMenu menu({QStringLiteral("ada-1"), TaskStatus::todo, 14, true, false});
    bindTaskStatusMenu(menu, window.state());
    const auto writes = [&] {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/ada-1"), "PUT").size() +
               process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/ada-1"), "PATCH").size();
    };

    menu.pick(TaskStatus::todo);
    test::drainEvents();
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(store.state().taskById(QStringLiteral("ada-1")).value()->status, TaskStatus::todo);

    menu.pick(TaskStatus::inProgress);
    ASSERT_TRUE(test::pumpUntil([&] { return writes() >= 1; }));
    test::drainEvents();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(store.state().taskById(QStringLiteral("ada-1")).value()->status, TaskStatus::inProgress);
    window.signOut();
}

// The timer mark follows the running entries of the window and stays away while the feature
// policy withholds gamification.
TEST(TaskControlBindingsTest, TheTimerMarkShowsWhileItsTasksTimerRunsAndOnlyWithGamification)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        StateContainer root;
        StateContainer scope(root, {isGamificationAvailableProvider.overrideWithValue(allowed)});
        TaskTrackingIndicator row(QStringLiteral("t1"), 8, 0);
        TaskTrackingIndicator navigator(QStringLiteral("t1"), 0, 4);
        TaskTrackingIndicator other(QStringLiteral("t2"), 8, 0);
        for (TaskTrackingIndicator* mark : {&row, &navigator, &other})
            bindTaskTrackingIndicator(*mark, scope);
        EXPECT_FALSE(row.isLive());

        scope.read(timeTrackingProvider)
            .showLive(RunningEntries{{controlBindingsEntry(QStringLiteral("e1"), QStringLiteral("t1")),
                                      controlBindingsEntry(QStringLiteral("e2"), std::nullopt)}, {}, {}});
        test::drainEvents();
        EXPECT_EQ(row.isLive(), allowed);
        EXPECT_EQ(navigator.isLive(), allowed);
        EXPECT_FALSE(other.isLive());
        EXPECT_EQ(row.size(), allowed ? QSize(20, 12) : QSize(0, 0));
        EXPECT_EQ(navigator.size(), allowed ? QSize(16, 12) : QSize(0, 0));

        scope.read(timeTrackingProvider).showLive({});
        test::drainEvents();
        EXPECT_FALSE(row.isLive()) << "the timer stopped: gone from every place";
        EXPECT_FALSE(navigator.isLive());
        EXPECT_EQ(row.size(), QSize(0, 0));
    }
}

TEST(TimeTrackingStateTest, ATaskIsLiveWhileOneOfItsEntriesRuns)
{
    TimeTrackingState state;
    state.running = {controlBindingsEntry(QStringLiteral("e1"), QStringLiteral("t1")),
                     controlBindingsEntry(QStringLiteral("e2"), std::nullopt)};
    EXPECT_TRUE(state.isLive(QStringLiteral("t1")));
    EXPECT_FALSE(state.isLive(QStringLiteral("t2")));
    EXPECT_FALSE(state.isLive(QString())) << "an entry without a task makes no task live";
}

} // namespace tolvik
