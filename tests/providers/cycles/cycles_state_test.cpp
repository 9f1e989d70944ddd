#include "providers/cycles/cycles_state.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada is signed in with Acme active; Acme has the active cycle "c1" and the upcoming "c2", and
// her tasks t1 and t2 are in c1.
class CyclesStateTest : public ::testing::Test
{
protected:
    CyclesStateTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInPutCycle(store(), Json{{"id", "c1"}, {"team_id", acme.toStdString()}, {"number", 1}, {"status", "active"}});
        devbackend::standInPutCycle(store(), Json{{"id", "c2"}, {"team_id", acme.toStdString()}, {"number", 2}, {"name", "Polish"}, {"status", "upcoming"}});
        for (const char* id : {"t1", "t2"})
            devbackend::standInPutTask(store(), Json{{"id", id}, {"created_by", me.toStdString()}, {"cycle_id", "c1"}});
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
    }

    // The sign-out ends the session's work in flight (a token refresh) before its client goes.
    ~CyclesStateTest() override { window.signOut(); }

    devbackend::Store& store() { return process.backend()->store(); }
    CyclesNotifier& cycles() { return window.state().read(cyclesProvider); }
    Json cycleOf(const char* taskId) { return devbackend::standInTaskRow(store(), QString::fromUtf8(taskId)).value()["cycle_id"]; }
    QStringList sent()
    {
        QStringList lines;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
            if (request.path.startsWith(QStringLiteral("/api/v1/cycles/c")))
                lines.append(QString::fromUtf8(request.method) + QLatin1Char(' ') + request.path);
        }
        return lines;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString acme;
};

TEST_F(CyclesStateTest, ReadsTheWorkspacesCyclesAndWhetherTheyAreShown)
{
    EXPECT_TRUE(window.state().read(cyclesShownProvider).state()) << "on while the settings are not known";
    ASSERT_TRUE(test::pumpUntil([&] { return cycles().state().cycles && cycles().state().settings; }));
    EXPECT_EQ(cycles().state().teamId, acme);
    ASSERT_EQ(cycles().state().cycles->size(), 2);
    EXPECT_EQ(cycles().state().cycles->last().label(), QStringLiteral("Polish"));
    EXPECT_TRUE(window.state().read(cyclesShownProvider).state());

    devbackend::standInSetCyclesEnabled(store(), acme, false);
    test::waitForTask(cycles().reload());
    EXPECT_FALSE(window.state().read(cyclesShownProvider).state());
}

TEST_F(CyclesStateTest, AMoveLeavesTheCurrentCycleTaskByTaskThenJoinsTheChosenOne)
{
    const QStringList both{QStringLiteral("t1"), QStringLiteral("t2")};
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(window.state(), both, QStringLiteral("c1"), QStringLiteral("c1"))));
    EXPECT_TRUE(sent().isEmpty()) << "the cycle they are in: nothing to send";

    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(window.state(), both, QStringLiteral("c1"), QStringLiteral("c2"))));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/t1", "DELETE /api/v1/cycles/c1/tasks/t2",
                                   "POST /api/v1/cycles/c2/tasks"}));
    EXPECT_EQ(cycleOf("t1"), "c2");

    // A refused addition after the removals: the tasks stay out of every cycle and the move fails.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/c1/tasks"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    EXPECT_FALSE(test::waitForTask(moveTasksToCycle(window.state(), both, QStringLiteral("c2"), QStringLiteral("c1"))));
    EXPECT_TRUE(cycleOf("t1").is_null());
    EXPECT_TRUE(cycleOf("t2").is_null());

    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(window.state(), both, std::nullopt, QStringLiteral("c2"))));
    EXPECT_EQ(sent(), QStringList{"POST /api/v1/cycles/c2/tasks"}) << "from no cycle: only the addition";
}

} // namespace
} // namespace tolvik
