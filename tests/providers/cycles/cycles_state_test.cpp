#include "providers/cycles/cycles_state.h"
#include "providers/state/failed_read_retry.h"
#include "providers/cycle_tasks/cycle_task_providers.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_patch.h"
#include "providers/state/state_container.h"
#include "providers/session/account_session_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/cycles/cycle_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada is signed in with Acme active; Acme has the active cycle "c1" and the upcoming "c2", and
// her tasks t1 (done) and t2 are in c1, t3 in none.
class CyclesStateTest : public ::testing::Test
{
protected:
    CyclesStateTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        putCycle("c1", 1, "active");
        devbackend::standInPutCycle(store(), Json{{"id", "c2"}, {"team_id", acme}, {"number", 2}, {"name", "Polish"}, {"status", "upcoming"}});
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"created_by", me}, {"team_id", acme}, {"cycle_id", "c1"}, {"status", "done"}});
        devbackend::standInPutTask(store(), Json{{"id", "t2"}, {"created_by", me}, {"team_id", acme}, {"cycle_id", "c1"}, {"status", "todo"}});
        devbackend::standInPutTask(store(), Json{{"id", "t3"}, {"created_by", me}, {"team_id", acme}, {"status", "todo"}});
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
    }

    // The sign-out ends the session's work in flight (a token refresh) before its client goes.
    ~CyclesStateTest() override { window.signOut(); }

    void putCycle(const char* id, int number, const char* status)
    {
        devbackend::standInPutCycle(store(), Json{{"id", id}, {"team_id", acme}, {"number", number}, {"status", status}});
    }
    devbackend::Store& store() { return process.backend()->store(); }
    StateContainer& state() { return window.state(); }
    CyclesNotifier& cycles() { return state().read(cyclesProvider); }
    CycleSettingsNotifier& settings() { return state().read(cycleSettingsProvider); }
    bool loaded() { return cycles().state().cycles && !cycles().state().loading && !settings().state().loading; }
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
    // Lets the app's clock move on (the gateway's retries wait on it) until `done` holds.
    bool spendUntil(const std::function<bool()>& done)
    {
        for (int spent = 0; !done() && spent < 60000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 200);
        }
        return done();
    }
    qsizetype cycleReads(const char* path)
    {
        return process.backend()->requestsTo(QString::fromUtf8(path), "GET").size();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString acme;
};

TEST_F(CyclesStateTest, ReadsTheWorkspacesCyclesSettingsAndWhatDerivesFromThem)
{
    EXPECT_TRUE(state().read(cyclesShownProvider).state()) << "on while the settings are not known";
    EXPECT_DOUBLE_EQ(state().read(cycleDefaultEstimateHoursProvider).state(), 1.0);
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    EXPECT_EQ(cycles().state().teamId, acme);
    ASSERT_EQ(cycles().state().cycles->size(), 2);
    EXPECT_EQ(state().read(activeCycleProvider).state()->id, QStringLiteral("c1"));
    EXPECT_EQ(state().read(cycleByIdProvider(QStringLiteral("c2"))).state()->label(), QStringLiteral("Polish"));
    EXPECT_FALSE(state().read(cycleByIdProvider(QStringLiteral("gone"))).state());
    EXPECT_TRUE(state().read(cyclesShownProvider).state());

    // A second active cycle: the first in the server's order stays the active one.
    putCycle("c0", 3, "active");
    test::waitForTask(cycles().reload());
    EXPECT_EQ(state().read(activeCycleProvider).state()->id, QStringLiteral("c1"));

    Json saved{{"enabled", false}, {"default_estimate_hours", 2.5}};
    store().setMetaJson(QStringLiteral("cycle_settings:") + acme, saved);
    test::waitForTask(settings().reload());
    EXPECT_FALSE(state().read(cyclesShownProvider).state());
    EXPECT_DOUBLE_EQ(state().read(cycleDefaultEstimateHoursProvider).state(), 2.5);
}

TEST_F(CyclesStateTest, AFailedReadKeepsTheLastGoodValuesAndTellsTheFailure)
{
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    devbackend::standInSetCyclesEnabled(store(), acme, false);
    test::waitForTask(settings().reload());
    ASSERT_FALSE(state().read(cyclesShownProvider).state());

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "no"}, {"message", "Not yours"}}}}));
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/settings"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(cycles().reload());
    test::waitForTask(settings().reload());
    EXPECT_EQ(cycles().state().cycles->size(), 2) << "a refusal is not \"no cycles\"";
    EXPECT_EQ(cycles().state().error, QStringLiteral("Not yours"));
    EXPECT_TRUE(settings().state().error);
    EXPECT_FALSE(state().read(cyclesShownProvider).state()) << "the last settings read still decide";

    test::waitForTask(cycles().reload());
    EXPECT_FALSE(cycles().state().error) << "the next good read clears the failure";
}

TEST_F(CyclesStateTest, AListFirstAskedForWhileTheBackendIsAwayIsNotKnownAndLoadsOnTheReconnect)
{
    AccountSession* session = sessionOf(state());
    ASSERT_TRUE(session);
    session->inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session->gateway().isConnected(); }));
    process.backend().stop();

    ASSERT_TRUE(spendUntil([&] { return cycles().state().error && !cycles().state().loading; }));
    EXPECT_FALSE(cycles().state().cycles) << "no answer is not \"no cycles\"";
    EXPECT_TRUE(cycles().state().notLoadedOffline());

    process.backend().startAgain();
    ASSERT_TRUE(spendUntil([&] { return cycles().state().cycles && !cycles().state().loading; }))
        << "the gateway's reconnect reads the list again by itself";
    EXPECT_EQ(cycles().state().cycles->size(), 2);
    EXPECT_FALSE(cycles().state().notLoadedOffline());
    EXPECT_FALSE(cycles().state().error);
}

// Bob, on a client of his own, renames a cycle and starts the next one: Ada's open list follows
// from the workspace's "cycles.changed" alone, with no reconnect and no reload asked for.
TEST_F(CyclesStateTest, AnotherClientsRenameAndNewCycleShowOnTheListUnasked)
{
    AccountSession* session = sessionOf(state());
    ASSERT_TRUE(session);
    session->inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session->gateway().isConnected(); }));
    ASSERT_TRUE(spendUntil([&] { return loaded(); }));
    ASSERT_EQ(cycles().state().cycles->size(), 2);

    test::TestSession bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    process.backend()->addTeamMember(acme, bob.account().userId, QStringLiteral("member"));
    const CycleService bobs(BackendJsonClient(bob.session().credentials().currentToken, QStringLiteral("/api/v1/cycles")),
                            process.clock());
    ASSERT_TRUE(test::waitForTask(bobs.updateCycle(QStringLiteral("c1"), QStringLiteral("Ship it"))));
    const Cycle started = test::waitForTask(bobs.createCycle(acme));

    const auto shows = [&] {
        const std::optional<QList<Cycle>>& held = cycles().state().cycles;
        if (!held)
            return false;
        const std::optional<Cycle> renamed = cycleById(*held, QStringLiteral("c1"));
        return renamed && renamed->label() == QStringLiteral("Ship it") && cycleById(*held, started.id).has_value();
    };
    EXPECT_TRUE(test::pumpUntil(shows, 10000)) << "the list did not follow Bob's writes";
}

TEST_F(CyclesStateTest, ARefusalBeforeTheFirstReadIsAFailureNotBeingOffline)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "no"}, {"message", "Not yours"}}}}));
    ASSERT_TRUE(test::pumpUntil([&] { return cycles().state().error && !cycles().state().loading; }));
    EXPECT_FALSE(cycles().state().cycles);
    EXPECT_FALSE(cycles().state().notLoadedOffline()) << "the backend answered";
}

TEST_F(CyclesStateTest, AListThatFailedWhileShownFillsByItselfOnceTheServiceIsBack)
{
    devbackend::ScriptedAnswer failing =
        devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "internal"}, {"message", "Down"}}}});
    failing.times = 1;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/"), failing);
    QObject view;
    QObject::connect(&cycles(), &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return cycles().state().error && !cycles().state().loading; }));
    EXPECT_FALSE(cycles().state().cycles);
    const qsizetype reads = cycleReads("/api/v1/cycles/");

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return cycles().state().cycles && !cycles().state().loading; }))
        << "read again without Retry";
    EXPECT_EQ(cycles().state().cycles->size(), 2);
    EXPECT_FALSE(cycles().state().error);
    EXPECT_EQ(cycleReads("/api/v1/cycles/"), reads + 1);
}

// The settings and a cycle's report fill by themselves after a 5xx while a view watches them, and a
// refusal is left to Retry.
TEST_F(CyclesStateTest, SettingsAndAReportThatFailedWhileShownAreReadAgainByThemselves)
{
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    struct Case
    {
        const char* path;
        std::function<StateNotifierBase&()> holder;
        std::function<bool()> failed;
        std::function<bool()> filled;
        std::function<void()> read;
    };
    const QString c1 = QStringLiteral("c1");
    const std::vector<Case> cases{
        {"/api/v1/cycles/settings", [&]() -> StateNotifierBase& { return settings(); },
         [&] { return settings().state().error && !settings().state().loading; },
         [&] { return !settings().state().error && settings().state().settings && !settings().state().loading; },
         [&] { spawn(settings().reload(), "test"); }},
        {"/api/v1/cycles/c1/progress",
         [&]() -> StateNotifierBase& { return state().read(cycleProgressReportProvider(c1)); },
         [&] {
             const CycleReportState& now = state().read(cycleProgressReportProvider(c1)).state();
             return now.error && !now.loading;
         },
         [&] {
             const CycleReportState& now = state().read(cycleProgressReportProvider(c1)).state();
             return !now.error && now.report && !now.loading;
         },
         [&] { refreshCycleProgressReport(state(), c1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        c.holder();
        ASSERT_TRUE(test::pumpUntil(c.filled)) << "a first good read";
        devbackend::ScriptedAnswer failing =
            devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "internal"}, {"message", "Down"}}}});
        failing.times = 1;
        process.backend()->overrideRoute("GET", QString::fromUtf8(c.path), failing);
        QObject view;
        QObject::connect(&c.holder(), &StateNotifierBase::changed, &view, [] {});
        c.read();
        ASSERT_TRUE(test::pumpUntil(c.failed));
        const qsizetype reads = cycleReads(c.path);

        process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
        ASSERT_TRUE(test::pumpUntil(c.filled)) << "read again without Retry";
        EXPECT_EQ(cycleReads(c.path), reads + 1);

        process.backend()->overrideRoute("GET", QString::fromUtf8(c.path),
                                         devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "no"}, {"message", "Not yours"}}}}));
        c.read();
        ASSERT_TRUE(test::pumpUntil(c.failed));
        const qsizetype refused = cycleReads(c.path);
        process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
        EXPECT_FALSE(test::pumpUntil([&] { return cycleReads(c.path) > refused; }, 300)) << "a refusal waits for Retry";
        process.backend()->clearOverrides();
    }
}

TEST_F(CyclesStateTest, SettingsThatNeverLoadedCountAsShown)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}});
    down.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/settings"), down);
    StateContainer scope(state(), {cycleSettingsProvider.inScope(), cyclesShownProvider.inScope(),
                                   cycleDefaultEstimateHoursProvider.inScope()});
    auto& shown = scope.read(cyclesShownProvider);
    test::waitForTask(scope.read(cycleSettingsProvider).reload());
    EXPECT_TRUE(scope.read(cycleSettingsProvider).state().error);
    EXPECT_FALSE(scope.read(cycleSettingsProvider).state().settings);
    EXPECT_TRUE(shown.state());
    EXPECT_DOUBLE_EQ(scope.read(cycleDefaultEstimateHoursProvider).state(), 1.0);
}

TEST_F(CyclesStateTest, WithoutAWorkspaceNothingIsAskedFor)
{
    process.backend()->clearRequestLog();
    StateContainer scope(state(), {activeWorkspaceTeamIdProvider.overrideWithValue(std::nullopt), cyclesProvider.inScope(),
                                   cycleSettingsProvider.inScope(), cyclesShownProvider.inScope()});
    test::waitForTask(scope.read(cyclesProvider).reload());
    test::waitForTask(scope.read(cycleSettingsProvider).reload());
    EXPECT_EQ(scope.read(cyclesProvider).state().cycles, QList<Cycle>());
    EXPECT_FALSE(scope.read(cycleSettingsProvider).state().settings);
    EXPECT_TRUE(scope.read(cyclesShownProvider).state());
    EXPECT_EQ(cycleReads("/api/v1/cycles/") + cycleReads("/api/v1/cycles/settings"), 0);
}

TEST_F(CyclesStateTest, TasksInACycleFollowTheStoreAtOnceAndOnlyItsList)
{
    TaskNotifier& tasks = state().read(taskProvider);
    ASSERT_TRUE(test::waitForTask(tasks.list().loadTasks(true, true)));
    auto& inC1 = state().read(tasksInCycleProvider(QStringLiteral("c1")));
    auto& inC2 = state().read(tasksInCycleProvider(QStringLiteral("c2")));
    auto& progress = state().read(cycleProgressProvider(QStringLiteral("c1")));
    ASSERT_EQ(inC1.state().size(), 2);
    EXPECT_TRUE(inC2.state().isEmpty());
    EXPECT_DOUBLE_EQ(progress.state().percentComplete, 50.0);

    // A filter change leaves the list as it was: nothing is computed again.
    const quint64 runs = inC1.evaluations();
    const quint64 progressRuns = progress.evaluations();
    tasks.view().setCycleFilter(QStringLiteral("c1"));
    EXPECT_EQ(inC1.state().size(), 2);
    EXPECT_EQ(progress.state().scopeCount, 2);
    EXPECT_EQ(inC1.evaluations(), runs);
    EXPECT_EQ(progress.evaluations(), progressRuns);

    // A local move shows before the backend answers; another cycle's tasks are left as they were.
    const quint64 c2Runs = inC2.evaluations();
    auto move = tasks.edits().updateTask(QStringLiteral("t3"), TaskPatchMap{{QStringLiteral("cycle_id"), Json("c1")}});
    EXPECT_EQ(inC1.state().size(), 3);
    EXPECT_EQ(progress.state().scopeCount, 3);
    EXPECT_DOUBLE_EQ(progress.state().percentComplete, 33.3);
    EXPECT_TRUE(inC2.state().isEmpty());
    EXPECT_EQ(inC2.evaluations(), c2Runs + 1) << "looked up again, and found unchanged";
    test::waitForTask(std::move(move));
}

TEST_F(CyclesStateTest, TheReportIsReadOnceAndAgainWhenAskedOrAfterARename)
{
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    process.backend()->clearRequestLog();
    auto& report = state().read(cycleProgressReportProvider(QStringLiteral("c1")));
    ASSERT_TRUE(test::pumpUntil([&] { return report.state().report.has_value(); }));
    EXPECT_EQ(report.state().report->current.completedCount, 1);
    state().read(cycleProgressReportProvider(QStringLiteral("c1")));
    EXPECT_EQ(cycleReads("/api/v1/cycles/c1/progress"), 1) << "kept once read";

    refreshCycleProgressReport(state(), QStringLiteral("c1"));
    ASSERT_TRUE(test::pumpUntil([&] { return cycleReads("/api/v1/cycles/c1/progress") == 2 && !report.state().loading; }));

    const Cycle renamed = test::waitForTask(renameCycle(state(), QStringLiteral("c1"), QStringLiteral("Launch")));
    EXPECT_EQ(renamed.label(), QStringLiteral("Launch"));
    ASSERT_TRUE(test::pumpUntil([&] { return cycleReads("/api/v1/cycles/c1/progress") == 3 && !report.state().loading; }));
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(cycleByIdProvider(QStringLiteral("c1"))).state()->label() == QStringLiteral("Launch"); }));
    EXPECT_EQ(report.state().report->cycle.label(), QStringLiteral("Launch"));
}

TEST_F(CyclesStateTest, ANewCycleIsListedAndItsTitleWaitsForTheFocusOnce)
{
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    const Cycle created = test::waitForTask(createWorkspaceCycle(state()));
    ASSERT_TRUE(test::pumpUntil([&] { return cycles().state().cycles->size() == 3; }));
    EXPECT_FALSE(claimPendingCycleTitleFocus(state(), QStringLiteral("c1")));
    EXPECT_TRUE(claimPendingCycleTitleFocus(state(), created.id));
    EXPECT_FALSE(claimPendingCycleTitleFocus(state(), created.id));
}

// What a screen shows for a failed intent: the cycle endpoints' refusal in their own words, any
// other failure (the server's 5xx) in the screen's own sentence.
TEST_F(CyclesStateTest, AFailedIntentIsWordedByTheRefusalElseByTheScreensSentence)
{
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    const auto failureOf = [](QCoro::Task<CycleCloseResult> closing) {
        try {
            test::waitForTask(std::move(closing));
        } catch (...) {
            return cycleFailureText(std::current_exception(), QStringLiteral("Failed to close cycle"), "closing");
        }
        return QStringLiteral("closed");
    };
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/c1/close"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", {{"code", "open_tasks"}, {"message", "Tasks are still open"}}}}));
    EXPECT_EQ(failureOf(closeWorkspaceCycle(state(), QStringLiteral("c1"))), QStringLiteral("Tasks are still open"));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/c1/close"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}, {"message", "Internal"}}}}));
    EXPECT_EQ(failureOf(closeWorkspaceCycle(state(), QStringLiteral("c1"))), QStringLiteral("Failed to close cycle"));
}

TEST_F(CyclesStateTest, AMoveLeavesTheCurrentCycleTaskByTaskThenJoinsTheChosenOne)
{
    const QStringList both{QStringLiteral("t1"), QStringLiteral("t2")};
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(state(), both, QStringLiteral("c1"), QStringLiteral("c1"))));
    EXPECT_TRUE(sent().isEmpty()) << "the cycle they are in: nothing to send";

    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(state(), both, QStringLiteral("c1"), QStringLiteral("c2"))));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/t1", "DELETE /api/v1/cycles/c1/tasks/t2",
                                   "POST /api/v1/cycles/c2/tasks"}));
    EXPECT_EQ(cycleOf("t1"), "c2");

    // A refused addition after the removals: the move fails and the removed tasks go back to their
    // cycle in one addition, so none is left in no cycle.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/c1/tasks"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    process.backend()->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(moveTasksToCycle(state(), both, QStringLiteral("c2"), QStringLiteral("c1"))));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c2/tasks/t1", "DELETE /api/v1/cycles/c2/tasks/t2",
                                   "POST /api/v1/cycles/c1/tasks", "POST /api/v1/cycles/c2/tasks"}));
    EXPECT_EQ(cycleOf("t1"), "c2");
    EXPECT_EQ(cycleOf("t2"), "c2");

    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(moveTasksToCycle(state(), both, std::nullopt, QStringLiteral("c2"))));
    EXPECT_EQ(sent(), QStringList{"POST /api/v1/cycles/c2/tasks"}) << "from no cycle: only the addition";
}

} // namespace
} // namespace tolvik
