#include "providers/computers/task_terminal_start.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/computers/task_terminals.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_child_create.h"
#include "providers/tasks/task_notifier.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json taskTerminalStartComputer(const char* id, bool shellEnabled, const char* state = "online")
{
    return Json{{"id", id},
                {"kind", "personal"},
                {"location", "desk"},
                {"can_use", true},
                {"state", state},
                {"shell_enabled", shellEnabled},
                {"capabilities", {{"terminal", {{"interactive", true}}}}},
                {"display_name", id}};
}

// Ada is signed in to a window; her task "t1" is in the window's store.
class TaskTerminalStartTest : public ::testing::Test
{
protected:
    TaskTerminalStartTest()
    {
        window.signIn(ada);
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Fix the build");
        data.teamId = QStringLiteral("team-1");
        task = Task(std::move(data));
        window.state().read(taskProvider).put({task});
        stopNotices = window.state().read(taskProvider).listenNotices(
            [this](const TaskNotice& notice) { notices.append(notice.text); });
    }
    ~TaskTerminalStartTest() override
    {
        stopNotices();
        // The sign-out ends the session's work in flight (a token refresh) before its client goes.
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    std::function<void(const QString&)> notifyInto()
    {
        return [this](const QString& text) { notices.append(text); };
    }
    void putComputer(const Json& entry) { devbackend::standInPutComputer(store(), ada.account().userId, entry); }
    QList<devbackend::HttpRequest> starts()
    {
        QList<devbackend::HttpRequest> found;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
            if (request.method == "POST" && request.path.endsWith(QStringLiteral("/terminal-sessions")))
                found.append(request);
        }
        return found;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    Task task;
    QStringList notices;
    std::function<void()> stopNotices;
};

TEST_F(TaskTerminalStartTest, StartsOnTheChosenOrFirstStartableComputerAndReadsTheTasksRuns)
{
    putComputer(taskTerminalStartComputer("off", false));
    putComputer(taskTerminalStartComputer("asleep", true, "offline"));
    putComputer(taskTerminalStartComputer("desk", true));
    putComputer(taskTerminalStartComputer("laptop", true));

    ASSERT_TRUE(test::waitForTask(createTaskChild(window.state(), TaskChildKind::terminal, task)));
    ASSERT_EQ(starts().size(), 1);
    EXPECT_EQ(starts().last().path, QStringLiteral("/api/v1/computers/desk/terminal-sessions"))
        << "the first computer that can start a shell";
    EXPECT_EQ(parseJson(QByteArrayView(starts().last().body)).value(),
              (Json{{"owning_task_id", "t1"}, {"team_id", "team-1"}, {"program", "shell"}}));

    ASSERT_TRUE(test::waitForTask(startTaskTerminal(window.state(), task, notifyInto(), QStringLiteral("laptop"))));
    EXPECT_EQ(starts().last().path, QStringLiteral("/api/v1/computers/laptop/terminal-sessions"));

    const TaskTerminalsState& terminals = window.state().read(taskTerminalsProvider).state();
    ASSERT_EQ(terminals.runsByTask.value(QStringLiteral("t1")).size(), 2);
    const TerminalRun run = terminals.runsByTask.value(QStringLiteral("t1")).first();
    EXPECT_EQ(run.owningTaskId, QStringLiteral("t1"));
    EXPECT_EQ(run.label(), QStringLiteral("Terminal"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskTerminalStartTest, NothingStartsWithoutAStartableComputerOrWhenTheStartIsRefused)
{
    putComputer(taskTerminalStartComputer("off", false));
    EXPECT_FALSE(test::waitForTask(startTaskTerminal(window.state(), task, notifyInto())));
    EXPECT_TRUE(starts().isEmpty());
    EXPECT_EQ(notices, QStringList{QStringLiteral("No computer is ready for a terminal")});

    putComputer(taskTerminalStartComputer("desk", true));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/computers/desk/terminal-sessions"),
                                     devbackend::ScriptedAnswer::json(
                                         409, Json{{"error", {{"code", "busy"}, {"message", "This computer is full"}, {"details", Json::object()}}}}));
    notices.clear();
    EXPECT_FALSE(test::waitForTask(startTaskTerminal(window.state(), task, notifyInto())));
    EXPECT_EQ(notices, QStringList{QStringLiteral("This computer is full")}) << "the backend's refusal is shown";
    EXPECT_FALSE(window.state().read(taskTerminalsProvider).state().runsByTask.contains(QStringLiteral("t1")));
}

} // namespace
} // namespace tolvik
