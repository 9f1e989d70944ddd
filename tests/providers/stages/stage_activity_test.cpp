#include "providers/stages/stage_activity_state.h"

#include "dev_backend.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_release_sources.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

// Ada's task t1 stands in her workspace's "release" pipeline.
class StageActivityTest : public ::testing::Test
{
protected:
    StageActivityTest()
    {
        session = &window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "One"}, {"created_by", me.toStdString()},
                                                 {"team_id", acme.toStdString()}, {"status", "todo"}});
        devbackend::standInSeedStagePipelines(store(), acme);
        devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "draft");
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    StagesService& service() { return sessionStagesService(*session); }
    std::unique_ptr<StageActivityNotifier> activity(std::optional<QString> owner)
    {
        return std::make_unique<StageActivityNotifier>(service(), std::move(owner), QStringLiteral("t1"));
    }
    std::unique_ptr<StageActivityNotifier> adas() { return activity(ada.account().userId); }
    // The stand-in's history of t1 grows to `count` changes in all.
    void growHistory(int count)
    {
        for (int i = 1; i < count; ++i)
            devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", i % 2 ? "review" : "draft");
    }
    void installGates(std::initializer_list<const char*> keys)
    {
        Json gates = Json::array();
        for (const char* key : keys)
            gates.push_back(Json{{"key", key}, {"kind", "check"}});
        test::waitForTask(service().installGates(gates, "t1", acme));
    }
    qsizetype sent(const char* path) { return process.backend()->requestsTo(QString::fromLatin1(path)).size(); }
    std::optional<Json> cachedSnapshot()
    {
        return test::waitForTask(service().readStageActivityCache(ada.account().userId, "t1"));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    QString acme;
};

TEST_F(StageActivityTest, WithoutASignedInUserLoadSendsNothing)
{
    const auto nobody = activity(std::nullopt);
    test::waitForTask(nobody->load({"release"}, acme));
    test::waitForTask(nobody->loadMore());
    EXPECT_EQ(nobody->state(), StageActivityState{});
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(StageActivityTest, LoadFetchesHistoryAndEveryGroupsGatesAndKeepsOnlyTheFirstPageInTheSnapshot)
{
    growHistory(45);
    installGates({"qa"});
    const auto mine = adas();
    test::waitForTask(mine->load({"release", "delivery"}, acme));
    ASSERT_EQ(mine->state().history.size(), 20);
    EXPECT_EQ(mine->state().nextCursor, QStringLiteral("20"));
    EXPECT_TRUE(mine->state().historyLoaded);
    EXPECT_EQ(mine->state().gatesOf("release").value_or(GateState{}).verdict, QStringLiteral("waiting"));
    EXPECT_EQ(mine->state().gatesOf("delivery").value_or(GateState{}).verdict, QStringLiteral("ungated"));
    EXPECT_EQ(QUrlQuery(process.backend()->requestsTo("/api/v1/gates/state").last().query).queryItemValue("team_id"),
              acme);

    test::waitForTask(mine->loadMore());
    test::waitForTask(mine->loadMore());
    EXPECT_EQ(mine->state().history.size(), 45);
    EXPECT_FALSE(mine->state().nextCursor);
    test::waitForTask(mine->loadMore()); // no cursor: nothing is sent
    EXPECT_EQ(sent("/api/v1/stages/task/t1/history"), 3);

    // The snapshot holds the first page and its cursor only, whatever loadMore added.
    const Json snapshot = mine->snapshot();
    EXPECT_EQ(snapshot["history"].size(), 20u);
    EXPECT_EQ(snapshot["next_cursor"], "20");
    EXPECT_TRUE(snapshot["gates"].contains("delivery"));
    ASSERT_TRUE(test::pumpUntil([&] { return cachedSnapshot().value_or(Json())["history"].size() == 20u; }));

    // A later load shows the first page again.
    test::waitForTask(mine->load({"release"}, acme));
    EXPECT_EQ(mine->state().history.size(), 20);
    EXPECT_EQ(mine->state().nextCursor, QStringLiteral("20"));
}

TEST_F(StageActivityTest, TheSnapshotPaintsFirstAndIsIgnoredOnceAPageWasShown)
{
    growHistory(3);
    test::waitForTask(adas()->load({"release"}, acme));
    ASSERT_TRUE(test::pumpUntil([&] { return cachedSnapshot().value_or(Json())["history"].size() == 3u; }));
    growHistory(5); // the server now holds 7

    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/stages/task/t1/history"));
    const auto fresh = adas();
    QCoro::Task<void> loading = fresh->load({"release"}, acme);
    ASSERT_TRUE(test::pumpUntil([&] { return fresh->state().historyLoaded; }));
    EXPECT_EQ(fresh->state().history.size(), 3) << "the snapshot, before any answer";
    EXPECT_TRUE(fresh->state().gates.contains("release"));
    process.backend()->stopHolding();
    test::waitForTask(std::move(loading));
    EXPECT_EQ(fresh->state().history.size(), 7);

    // A snapshot whose history is not a list still paints, as empty.
    test::waitForTask(service().writeStageActivityCache(ada.account().userId, "t1",
                                                        Json{{"history", "oops"}, {"gates", Json::object()}}));
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/stages/task/t1/history"));
    const auto odd = adas();
    QCoro::Task<void> oddLoading = odd->load({}, acme);
    ASSERT_TRUE(test::pumpUntil([&] { return odd->state().historyLoaded; }));
    EXPECT_TRUE(odd->state().history.isEmpty());
    process.backend()->stopHolding();
    test::waitForTask(std::move(oddLoading));
}

TEST_F(StageActivityTest, AFailedPageKeepsWhatWasShownAndSaysWhy)
{
    growHistory(25);
    const auto mine = adas();
    test::waitForTask(mine->load({}, acme));
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stages/task/t1/history"),
                                     devbackend::ScriptedAnswer::json(422, Json::object()));
    test::waitForTask(mine->loadMore());
    EXPECT_EQ(mine->state().history.size(), 20);
    EXPECT_EQ(mine->state().nextCursor, QStringLiteral("20"));
    EXPECT_EQ(mine->state().historyError, QStringLiteral("Couldn't load more history."));
    EXPECT_FALSE(mine->state().loadingMore);

    // The next page clears the error.
    test::waitForTask(mine->loadMore());
    EXPECT_EQ(mine->state().history.size(), 25);
    EXPECT_FALSE(mine->state().historyError);

    // A failed first page keeps the list and marks the history loaded with its message.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stages/task/t1/history"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    test::waitForTask(mine->load({}, acme));
    EXPECT_EQ(mine->state().history.size(), 25);
    EXPECT_EQ(mine->state().historyError, QStringLiteral("Not yours"));
}

TEST_F(StageActivityTest, AHistoryOrGatesReadThatFailedWhileShownIsReadAgainByItself)
{
    const auto mine = std::make_unique<StageActivityNotifier>(service(), ada.account().userId, QStringLiteral("t1"),
                                                              &process.clock());
    QObject view;
    QObject::connect(mine.get(), &StateNotifierBase::changed, &view, [] {});
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(502, Json{{"detail", "Down"}});
    down.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stages/task/t1/history"), down);
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/gates/state"), down);
    const auto bothFailed = [&] { return mine->state().historyError && mine->state().gateErrors.contains("release"); };
    // The client repeats a 5xx a few times on the clock before the holder hears of it.
    spawn(mine->load({"release"}, acme), "test.stages.activity.load");
    for (int spent = 0; !bothFailed() && spent < 10000; spent += 250) {
        process.clock().advanceMs(250);
        test::pumpUntil(bothFailed, 100);
    }
    ASSERT_TRUE(bothFailed());

    process.backend()->clearOverrides();
    const qsizetype histories = sent("/api/v1/stages/task/t1/history");
    const qsizetype gates = sent("/api/v1/gates/state");
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !mine->state().historyError && !mine->state().gateErrors.contains("release"); }))
        << "filled without Retry";
    EXPECT_EQ(mine->state().history.size(), 1);
    EXPECT_EQ(mine->state().gatesOf("release").value_or(GateState{}).verdict, QStringLiteral("ungated"));
    EXPECT_EQ(sent("/api/v1/stages/task/t1/history"), histories + 1);
    EXPECT_EQ(sent("/api/v1/gates/state"), gates + 1);
    EXPECT_EQ(QUrlQuery(process.backend()->requestsTo("/api/v1/gates/state").last().query).queryItemValue("team_id"),
              acme);

    // A refusal waits for the next load.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stages/task/t1/history"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    test::waitForTask(mine->load({}, acme));
    ASSERT_TRUE(mine->state().historyError);
    const qsizetype refused = sent("/api/v1/stages/task/t1/history");
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return sent("/api/v1/stages/task/t1/history") > refused; }, 300));
}

TEST_F(StageActivityTest, OneDecisionFliesPerGateWhileOtherGatesProceed)
{
    installGates({"qa", "docs"});
    const auto mine = adas();
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/gates/decide"));
    QCoro::Task<void> first = mine->decide("qa", "release", true, acme);
    QCoro::Task<void> second = mine->decide("qa", "release", false, acme);
    QCoro::Task<void> other = mine->decide("docs", "release", false, acme);
    EXPECT_EQ(mine->state().pendingDecisions,
              (QMap<QString, QString>{{"release:qa", "vetoed"}, {"release:docs", "waived"}}));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 2; }));
    process.backend()->stopHolding();
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(other));
    EXPECT_EQ(sent("/api/v1/gates/decide"), 2);
    EXPECT_TRUE(mine->state().pendingDecisions.isEmpty());
    const GateState gates = mine->state().gatesOf("release").value_or(GateState{});
    ASSERT_EQ(gates.gates.size(), 2);
    EXPECT_EQ(gates.gates[0].state, QStringLiteral("vetoed")) << "the first decision, reloaded after it";
    EXPECT_EQ(gates.verdict, QStringLiteral("held"));

    const Json body = parseJson(QByteArrayView(process.backend()->requestsTo("/api/v1/gates/decide").first().body))
                          .value_or(Json());
    EXPECT_EQ(body["evidence"], (Json{{"decided_from", "task_page"}}));

    // A refused decision is kept under its key until the next one.
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/gates/decide"),
                                     devbackend::ScriptedAnswer::json(422, Json::object()));
    test::waitForTask(mine->decide("docs", "release", true, acme));
    EXPECT_EQ(mine->state().decisionFailures.value("release:docs"), QStringLiteral("Couldn't change the gate."));
}

TEST_F(StageActivityTest, TheReleaseGroupHoldsReleasesAndApprovesOnlyWhenItCan)
{
    const auto mine = adas();
    // No gates known: neither release nor approve sends anything or marks anything pending.
    test::waitForTask(mine->releaseGroup(acme));
    test::waitForTask(mine->approveGroup(acme));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
    EXPECT_TRUE(mine->state().pendingDecisions.isEmpty());

    QCoro::Task<void> holding = mine->holdGroup(acme);
    EXPECT_EQ(mine->state().pendingDecisions.value(releaseGroupDecisionKey()), QStringLiteral("vetoed"));
    test::waitForTask(std::move(holding));
    const GateState held = mine->state().gatesOf("release").value_or(GateState{});
    EXPECT_EQ(held.verdict, QStringLiteral("held"));
    EXPECT_EQ(held.holding, QStringList{"Ada"});
    EXPECT_TRUE(mine->state().pendingDecisions.isEmpty());

    // The hold is installed every time before it is vetoed.
    test::waitForTask(mine->holdGroup(acme));
    EXPECT_EQ(sent("/api/v1/gates/install"), 2);

    test::waitForTask(mine->releaseGroup(acme, GateDecisionSource::chatRow));
    EXPECT_EQ(mine->state().gatesOf("release").value_or(GateState{}).verdict, QStringLiteral("clear"));
    const Json released = parseJson(QByteArrayView(process.backend()->requestsTo("/api/v1/gates/decide").last().body))
                              .value_or(Json());
    EXPECT_EQ(released["state"], "waived");
    EXPECT_EQ(released["evidence"], (Json{{"decided_from", "chat_row"}}));

    // A clear release with the hold waived: releasing again sends nothing.
    process.backend()->clearRequestLog();
    test::waitForTask(mine->releaseGroup(acme));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    // Approve waives every pending gate, one after the other.
    installGates({"qa", "docs"});
    test::waitForTask(mine->load({"release"}, acme));
    process.backend()->clearRequestLog();
    test::waitForTask(mine->approveGroup(acme));
    EXPECT_EQ(sent("/api/v1/gates/decide"), 2);
    EXPECT_EQ(mine->state().gatesOf("release").value_or(GateState{}).verdict, QStringLiteral("clear"));
}

TEST_F(StageActivityTest, AFailedGroupDecisionSaysWhyAndStillReloadsTheReleaseGates)
{
    const auto mine = adas();
    struct Case
    {
        Json body;
        const char* shown;
    } const cases[] = {
        {Json{{"detail", "Release frozen"}}, "Release frozen"},
        {Json::object(), "Couldn't change the hold."},
    };
    for (const Case& c : cases) {
        process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/gates/install"),
                                         devbackend::ScriptedAnswer::json(422, c.body));
        process.backend()->clearRequestLog();
        test::waitForTask(mine->holdGroup(acme));
        EXPECT_EQ(mine->state().decisionFailures.value(releaseGroupDecisionKey()), QString::fromUtf8(c.shown));
        EXPECT_EQ(sent("/api/v1/gates/decide"), 0) << "the hold was not installed";
        EXPECT_EQ(sent("/api/v1/gates/state"), 1);
        EXPECT_TRUE(mine->state().pendingDecisions.isEmpty());
    }
}

TEST_F(StageActivityTest, TheWindowsHolderIsOnePerTaskAndStartsAfreshForAnotherUser)
{
    StageActivityNotifier& first = window.state().read(stageActivityProvider("t1"));
    EXPECT_EQ(&first, &window.state().read(stageActivityProvider("t1")));
    EXPECT_NE(&first, &window.state().read(stageActivityProvider("t2")));
    test::waitForTask(first.load({"release"}, acme));
    EXPECT_TRUE(first.state().historyLoaded);
}

TEST_F(StageActivityTest, TheChatsReleaseCardsDecideThroughTheTasksActivityFromTheChatRow)
{
    const std::shared_ptr<ReleaseGateSource> gates = window.state().read(stagesReleaseGateSourceProvider).state();
    int told = 0;
    const std::function<void()> unsubscribe = gates->subscribe([&told] { ++told; });
    // The task's places are asked for once they are first needed.
    EXPECT_FALSE(gates->releaseGroupWorkspaceId("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return gates->releaseGroupWorkspaceId("t1").has_value(); }));
    EXPECT_EQ(gates->releaseGroupWorkspaceId("t1"), acme);
    EXPECT_FALSE(gates->releaseGate("t1")) << "not loaded yet";

    gates->loadGates("t1", {"release"}, acme);
    ASSERT_TRUE(test::pumpUntil([&] { return gates->releaseGate("t1").has_value(); }));
    EXPECT_EQ(gates->releaseGate("t1")->verdict, QStringLiteral("ungated"));
    const int before = told;
    gates->runGateCommand("t1", ReleaseGateCommand::hold, acme);
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ReleaseGateState> gate = gates->releaseGate("t1");
        return gate && gate->verdict == QLatin1String("held");
    }));
    EXPECT_GT(told, before) << "subscribers hear the activity";
    EXPECT_EQ(gates->releaseGate("t1")->views, (QList<ReleaseGateView>{{"hold", "action", "vetoed"}}));
    const Json body = parseJson(QByteArrayView(process.backend()->requestsTo("/api/v1/gates/decide").last().body))
                          .value_or(Json());
    EXPECT_EQ(body["evidence"], (Json{{"decided_from", "chat_row"}}));
    unsubscribe();
}

} // namespace
} // namespace tolvik
