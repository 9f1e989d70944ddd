#include "providers/stages/stages_state.h"

#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_events_service.h"
#include "utils/async/spawn.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include "providers/state/failed_read_retry.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup stagesTaskStageGroup(const QString& key, const QString& teamId, const QString& id = {})
{
    StageGroup group;
    group.id = id;
    group.key = key;
    group.teamId = teamId;
    return group;
}

TEST(StagesFindGroup, TheTeamsFirstThenAnyTeamsInTeamOrder)
{
    const QHash<QString, QList<StageGroup>> groups{
        {"w2", {stagesTaskStageGroup("release", "w2", "w2-release"), stagesTaskStageGroup("design", "w2")}},
        {"w1", {stagesTaskStageGroup("release", "w1", "w1-release")}},
        {"w3", {stagesTaskStageGroup("design", "w3", "w3-design"), stagesTaskStageGroup("design", "w3", "w3-second")}},
    };
    struct Case
    {
        const char* key;
        std::optional<QString> team;
        std::optional<QString> expectedId;
    } const cases[] = {
        {"release", QStringLiteral("w2"), QStringLiteral("w2-release")},
        {"release", std::nullopt, QStringLiteral("w1-release")},
        {"design", QStringLiteral("w3"), QStringLiteral("w3-design")},
        {"design", QStringLiteral("w1"), QString()}, // w2's, the first team holding one
        {"ops", QStringLiteral("w1"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<StageGroup> found = findStageGroup(groups, c.key, c.team);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expectedId) << c.key;
    }
    EXPECT_FALSE(findStageGroup({}, "release", QStringLiteral("w1")));
}

TEST(StagesRestoredPlace, PutsBackOnlyThePipelineThatChangedWhenOthersMovedMeanwhile)
{
    StageGroup a = stagesTaskStageGroup("a", "w");
    StageGroup b = stagesTaskStageGroup("b", "w");
    const SubjectStage aOne{a, "one", std::nullopt, false, {"one"}};
    const SubjectStage aTwo{a, "two", std::nullopt, false, {"two"}};
    const SubjectStage bOne{b, "one", std::nullopt, false, {"one"}};
    const SubjectStage bTwo{b, "two", std::nullopt, false, {"two"}};
    const QList<SubjectStage> before{aOne, bOne};
    const QList<SubjectStage> shown{bOne, aTwo};
    // Nothing else changed: the very list from before, order included.
    EXPECT_EQ(stagesRestoredPlace(shown, shown, before, "a"), before);
    // b moved meanwhile: a goes back, b's move stays.
    EXPECT_EQ(stagesRestoredPlace({bTwo, aTwo}, shown, before, "a"), (QList<SubjectStage>{bTwo, aOne}));
    // a had no place before: it is removed.
    EXPECT_EQ(stagesRestoredPlace({bTwo, aTwo}, shown, {bOne}, "a"), (QList<SubjectStage>{bTwo}));
}

// Ada's window over the stand-in; her workspace has the pipeline "release" and her task t1.
class StagesTaskStageTest : public ::testing::Test
{
protected:
    StagesTaskStageTest()
    {
        session = &window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        for (const char* id : {"t1", "t2"}) {
            devbackend::standInPutTask(store(), Json{{"id", id}, {"title", "One"}, {"created_by", me.toStdString()},
                                                     {"team_id", acme.toStdString()}, {"status", "todo"}});
        }
        QList<StageDefinition> stages;
        for (const char* key : {"todo", "review", "done"})
            stages.append(StageDefinition{key, key});
        release = test::waitForTask(holder().defineGroup(QStringLiteral("release"), QStringLiteral("Release"), stages,
                                                         acme, {QStringLiteral("done")}, false));
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    StagesNotifier& holder() { return window.state().read(stagesProvider); }
    StagesService& service() { return sessionStagesService(*session); }
    // A holder of Ada's over the same service that counts its terminal callbacks.
    std::unique_ptr<StagesNotifier> countingHolder()
    {
        return std::make_unique<StagesNotifier>(service(), ada.account().userId, process.clock(),
                                                [this](const QString& taskId) { terminalCalls.append(taskId); });
    }
    std::optional<QList<SubjectStage>> cached(const QString& taskId)
    {
        return test::waitForTask(service().readTaskStagesCache(ada.account().userId, taskId));
    }
    void refuseNextStage(const char* message)
    {
        process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                         devbackend::ScriptedAnswer::json(422, Json{{"detail", message}}));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    QString acme;
    StageGroup release;
    QStringList terminalCalls;
};

TEST_F(StagesTaskStageTest, NotingAStageRecordsAndCachesItWithoutARequest)
{
    holder().noteTaskStage("t1", release, "review");
    const QList<SubjectStage> places = holder().state().taskStages.value("t1");
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places.first().stage, QStringLiteral("review"));
    EXPECT_EQ(places.first().enteredAt, process.clock().now());
    EXPECT_TRUE(holder().state().pending.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return cached("t1") == places; }));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(StagesTaskStageTest, SettingAStageShowsItPendingThenTakesTheAnswer)
{
    QCoro::Task<std::optional<StageSetResult>> setting = holder().setTaskStage("t1", release, "review");
    EXPECT_TRUE(holder().state().pending.contains(stageFailureKey("t1", "release")));
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));

    const std::optional<StageSetResult> first = test::waitForTask(std::move(setting));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->fromStage) << "t1 had no stage in the pipeline";
    EXPECT_EQ(first->status, QStringLiteral("todo"));
    EXPECT_TRUE(holder().state().pending.isEmpty());

    const std::optional<StageSetResult> second = test::waitForTask(holder().setTaskStage("t1", release, "done"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fromStage, QStringLiteral("review"));
    EXPECT_EQ(second->status, QStringLiteral("done")) << "the end of the pipeline marks the task done";
    const SubjectStage place = holder().state().taskStages.value("t1").value(0);
    EXPECT_TRUE(place.isTerminal);
    EXPECT_EQ(place.reachedStages, (QStringList{"review", "done"}));
    const Json body = parseJson(QByteArrayView(process.backend()->requestsTo("/api/v1/stages", "POST").last().body))
                          .value_or(Json());
    EXPECT_EQ(body, (Json{{"subject_type", "task"}, {"subject_id", "t1"}, {"group", "release"}, {"stage", "done"},
                          {"team_id", acme.toStdString()}}));
    ASSERT_TRUE(test::pumpUntil([&] { return cached("t1") == holder().state().taskStages.value("t1"); }));
}

TEST_F(StagesTaskStageTest, AStageSetWhileTheBackendIsAwayStaysShownAndGoesOutOnceOnReconnect)
{
    process.backend().stop();
    auto result = std::make_shared<std::optional<std::optional<StageSetResult>>>();
    spawn([](QCoro::Task<std::optional<StageSetResult>> setting,
             std::shared_ptr<std::optional<std::optional<StageSetResult>>> out) -> QCoro::Task<void> {
        *out = co_await std::move(setting);
    }(holder().setTaskStage("t1", release, "review"), result), "test.stage-offline");
    // The request path's repeats wait on the app's clock.
    for (int step = 0; step < 400 && !result->has_value(); ++step) {
        process.clock().advanceMs(250);
        test::pumpUntil([&] { return result->has_value(); }, 50);
    }
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(result->value()) << "kept, not refused";
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));
    EXPECT_TRUE(holder().state().failures.isEmpty());
    EXPECT_TRUE(holder().state().pending.isEmpty()) << "a kept move waits in the queue, not on the card";

    process.backend().startAgain();
    const OfflineReplayReport report =
        test::waitForTask(OfflineTaskSyncService::of(*session).syncPendingTasks(ada.account().userId));
    EXPECT_TRUE(report.sentEntities.contains(QStringLiteral("stage:t1")));
    const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo("/api/v1/stages", "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent[0].body)).value_or(Json())["stage"], "review");
    EXPECT_FALSE(sent[0].header("Idempotency-Key").isEmpty());
    const OfflineReplayReport again =
        test::waitForTask(OfflineTaskSyncService::of(*session).syncPendingTasks(ada.account().userId));
    EXPECT_TRUE(again.sentEntities.isEmpty());
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stages", "POST").size(), 1);
}

TEST_F(StagesTaskStageTest, ARefusedStagePutsTheExactListBackAndKeepsTheFailure)
{
    holder().noteTaskStage("t1", release, "review");
    const QList<SubjectStage> before = holder().state().taskStages.value("t1");
    const QString key = stageFailureKey("t1", "release");

    refuseNextStage("Not now");
    EXPECT_FALSE(test::waitForTask(holder().setTaskStage("t1", release, "done")));
    EXPECT_EQ(holder().state().taskStages.value("t1"), before);
    EXPECT_EQ(holder().state().failures.value(key), (StageFailure{QStringLiteral("done"), QStringLiteral("Not now")}));
    EXPECT_TRUE(holder().state().pending.isEmpty());

    // A stage the backend does not know: its own refusal text.
    EXPECT_FALSE(test::waitForTask(holder().setTaskStage("t1", release, "shipped")));
    EXPECT_EQ(holder().state().failures.value(key).message, QStringLiteral("No such stage in this pipeline"));

    // A task without places gets an empty list back, and the next change clears the failure.
    refuseNextStage("");
    EXPECT_FALSE(test::waitForTask(holder().setTaskStage("t2", release, "todo")));
    EXPECT_TRUE(holder().state().taskStages.contains("t2"));
    EXPECT_TRUE(holder().state().taskStages.value("t2").isEmpty());
    EXPECT_EQ(holder().state().failures.value(stageFailureKey("t2", "release")).message,
              QStringLiteral("Couldn't change the stage."));
    EXPECT_TRUE(test::waitForTask(holder().setTaskStage("t1", release, "done")));
    EXPECT_FALSE(holder().state().failures.contains(key));
}

TEST_F(StagesTaskStageTest, TheTerminalCallbackHearsEnteringAndLeavingTheEndOnly)
{
    const std::unique_ptr<StagesNotifier> counting = countingHolder();
    ASSERT_TRUE(test::waitForTask(counting->setTaskStage("t1", release, "review")));
    EXPECT_TRUE(terminalCalls.isEmpty()) << "between two ordinary stages";
    ASSERT_TRUE(test::waitForTask(counting->setTaskStage("t1", release, "done")));
    EXPECT_EQ(terminalCalls, QStringList{"t1"});
    ASSERT_TRUE(test::waitForTask(counting->setTaskStage("t1", release, "todo")));
    EXPECT_EQ(terminalCalls, (QStringList{"t1", "t1"})) << "leaving the end";
    refuseNextStage("No");
    EXPECT_FALSE(test::waitForTask(counting->setTaskStage("t1", release, "done")));
    EXPECT_EQ(terminalCalls.size(), 2) << "a refused change calls nobody";
}

TEST_F(StagesTaskStageTest, AMoveKeptOfflineAnswersWhenItLandsAndARefusedOneGoesBackToTheStoredPlace)
{
    devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "todo");
    devbackend::standInPlaceTaskStage(store(), "t2", acme, "release", "todo");
    auto kept = std::make_unique<StagesNotifier>(service(), ada.account().userId, process.clock(),
                                                 [this](const QString& taskId) { terminalCalls.append(taskId); },
                                                 keptStageMovesOf(*session));
    // Runs a move to its end while the app's clock moves on (a request's repeats wait on it).
    const auto move = [&](const char* taskId, const char* stage) {
        auto done = std::make_shared<std::optional<bool>>();
        spawn([](QCoro::Task<std::optional<StageSetResult>> running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = (co_await std::move(running)).has_value();
        }(kept->setTaskStage(QString::fromLatin1(taskId), release, QString::fromLatin1(stage)), done), "test.kept-move");
        for (int step = 0; step < 240 && !done->has_value(); ++step) {
            process.clock().advanceMs(250);
            test::pumpUntil([&] { return done->has_value(); }, 50);
        }
        return done->value_or(false);
    };
    process.backend().stop();
    EXPECT_TRUE(move("t1", "done")) << "kept, shown as made";
    EXPECT_TRUE(move("t2", "nowhere"));
    EXPECT_TRUE(terminalCalls.isEmpty()) << "nothing has landed yet";

    process.backend().startAgain();
    static_cast<void>(test::waitForTask(OfflineTaskSyncService::of(*session).syncPendingTasks(ada.account().userId)));
    EXPECT_EQ(terminalCalls, QStringList{"t1"}) << "the landed move into the end, once";
    // The refused one reads the place the backend holds.
    EXPECT_TRUE(test::pumpUntil([&] { return kept->state().taskStages.value("t2").value(0).stage == QStringLiteral("todo"); }, 5000));
}

TEST_F(StagesTaskStageTest, AReadThatArrivesWhileAChangeIsPendingLeavesTheOptimisticList)
{
    devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "todo");
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/stages"));
    QCoro::Task<std::optional<StageSetResult>> setting = holder().setTaskStage("t1", release, "review");
    const QList<SubjectStage> shown = holder().state().taskStages.value("t1");

    // The read answers "todo" (the change has not landed) and must not win.
    test::waitForTask(holder().loadTaskStages("t1"));
    EXPECT_EQ(holder().state().taskStages.value("t1"), shown);

    process.backend()->stopHolding();
    ASSERT_TRUE(test::waitForTask(std::move(setting)));
    test::waitForTask(holder().loadTaskStages("t1"));
    const QList<SubjectStage> read = holder().state().taskStages.value("t1");
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().stage, QStringLiteral("review"));
    EXPECT_EQ(read.first().reachedStages, (QStringList{"todo", "review"}));
    EXPECT_EQ(read.first().group, release);
}

TEST_F(StagesTaskStageTest, OverlappingChangesSettleOnTheNewestAndClearThePendingKeyLast)
{
    const QString key = stageFailureKey("t1", "release");
    holder().noteTaskStage("t1", release, "todo");
    const QList<SubjectStage> start = holder().state().taskStages.value("t1");

    // The older change is refused after the newer one was accepted: the newer one stays.
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/stages"));
    QCoro::Task<std::optional<StageSetResult>> older = holder().setTaskStage("t1", release, "shipped");
    QCoro::Task<std::optional<StageSetResult>> newer = holder().setTaskStage("t1", release, "review");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 2; }));
    process.backend()->releaseHeld(1);
    EXPECT_FALSE(test::waitForTask(std::move(older)));
    EXPECT_TRUE(holder().state().pending.contains(key)) << "the newer change still waits";
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));
    EXPECT_FALSE(holder().state().failures.contains(key)) << "an older refusal is not the one shown";
    process.backend()->releaseHeld(1);
    EXPECT_TRUE(test::waitForTask(std::move(newer)));
    EXPECT_FALSE(holder().state().pending.contains(key));
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));

    // The newer change is refused after the older one was accepted: the place is the older one's.
    QCoro::Task<std::optional<StageSetResult>> accepted = holder().setTaskStage("t1", release, "done");
    QCoro::Task<std::optional<StageSetResult>> refused = holder().setTaskStage("t1", release, "nowhere");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 2; }));
    process.backend()->stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(accepted)));
    EXPECT_FALSE(test::waitForTask(std::move(refused)));
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("done"));
    EXPECT_EQ(holder().state().failures.value(key).stage, QStringLiteral("nowhere"));
    EXPECT_TRUE(holder().state().pending.isEmpty());
    EXPECT_NE(holder().state().taskStages.value("t1"), start);
}

TEST_F(StagesTaskStageTest, PipelinesLoadOnceAtATimeAndAFailureIsKeptBesideTheCachedList)
{
    StagesNotifier& stages = holder();
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/stage-groups"));
    QCoro::Task<void> first = stages.loadGroups(acme);
    test::waitForTask(stages.loadGroups(acme)); // returns at once: the first one is under way
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    process.backend()->stopHolding();
    test::waitForTask(std::move(first));
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stage-groups", "GET").size(), 1);
    EXPECT_EQ(stages.state().groupsOf(acme), (QList<StageGroup>{release}));
    EXPECT_EQ(stages.state().taskGroupsFor(acme), (QList<StageGroup>{release}));
    EXPECT_FALSE(stages.isLoading(acme));

    // A fresh window paints the cache and keeps it when the backend fails; the failure is told.
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(service().readGroupsCache(ada.account().userId, acme)) == QList<StageGroup>{release};
    }));
    test::TestWindow second{process};
    second.signIn(ada);
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Go away"}}));
    StagesNotifier& fresh = second.state().read(stagesProvider);
    test::waitForTask(fresh.loadGroups(acme));
    EXPECT_EQ(fresh.state().groupsOf(acme), (QList<StageGroup>{release}));
    EXPECT_EQ(fresh.state().groupsError.value(acme), QStringLiteral("Go away"));

    // With no cache the team has no list, but the failure says why; the next success clears it.
    const QString empty = process.backend()->createTeam(QStringLiteral("Empty"), QStringLiteral("company"),
                                                        ada.account().userId);
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups"),
                                     devbackend::ScriptedAnswer{.status = 404, .times = 0});
    test::waitForTask(fresh.loadGroups(empty));
    EXPECT_FALSE(fresh.state().groupsOf(empty));
    EXPECT_TRUE(fresh.state().groupsError.contains(empty));
    process.backend()->clearOverrides();
    test::waitForTask(fresh.loadGroups(empty));
    EXPECT_EQ(fresh.state().groupsOf(empty), QList<StageGroup>{}) << "no pipelines is an empty list";
    EXPECT_FALSE(fresh.state().groupsError.contains(empty));
}

TEST_F(StagesTaskStageTest, PipelinesWhoseReadFailedWhileShownAreReadAgainByThemselves)
{
    StagesNotifier& stages = holder();
    QObject board;
    QObject::connect(&stages, &StateNotifierBase::changed, &board, [] {});
    const QString empty =
        process.backend()->createTeam(QStringLiteral("Empty"), QStringLiteral("company"), ada.account().userId);
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(502, Json{{"detail", "Down"}});
    down.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups"), down);
    // The client repeats a 5xx a few times on the clock before the holder hears of it.
    spawn(stages.loadGroups(empty), "test.stages.load");
    for (int spent = 0; !stages.state().groupsError.contains(empty) && spent < 10000; spent += 250) {
        process.clock().advanceMs(250);
        test::pumpUntil([&] { return stages.state().groupsError.contains(empty); }, 100);
    }
    ASSERT_TRUE(stages.state().groupsError.contains(empty));
    EXPECT_FALSE(stages.state().groupsOf(empty));

    process.backend()->clearOverrides();
    const qsizetype reads = process.backend()->requestsTo("/api/v1/stage-groups", "GET").size();
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs - 300);
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stage-groups", "GET").size(), reads) << "not before the wait";
    process.clock().advanceMs(300);
    ASSERT_TRUE(test::pumpUntil([&] { return !stages.state().groupsError.contains(empty); }))
        << "the board fills without Retry";
    EXPECT_EQ(stages.state().groupsOf(empty), QList<StageGroup>{});

    // A refusal waits for Retry.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Go away"}}));
    test::waitForTask(stages.loadGroups(empty));
    ASSERT_TRUE(stages.state().groupsError.contains(empty));
    const qsizetype refused = process.backend()->requestsTo("/api/v1/stage-groups", "GET").size();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stage-groups", "GET").size(), refused);
}

TEST_F(StagesTaskStageTest, DefiningReplacesInPlaceOrAppends)
{
    StagesNotifier& stages = holder();
    test::waitForTask(stages.loadGroups(acme));
    const StageGroup second = test::waitForTask(
        stages.defineGroup("ops", "Ops", {StageDefinition{"a", "A"}}, acme, {}, false));
    EXPECT_EQ(stages.state().groupsOf(acme), (QList<StageGroup>{release, second}));
    const StageGroup renamed = test::waitForTask(
        stages.defineGroup("release", "Shipping", {StageDefinition{"todo", "To do"}}, acme, {"todo"}, true));
    EXPECT_EQ(renamed.name, QStringLiteral("Shipping"));
    EXPECT_EQ(stages.state().groupsOf(acme), (QList<StageGroup>{renamed, second}));
    // A refusal reaches the caller and changes nothing.
    EXPECT_THROW(test::waitForTask(stages.defineGroup("nope", "N", {StageDefinition{"a", "A"}}, acme, {}, true)),
                 std::exception);
    EXPECT_EQ(stages.state().groupsOf(acme)->size(), 2);
}

TEST_F(StagesTaskStageTest, SignedOutDoesNothingAndANewAccountGetsAFreshHolder)
{
    QPointer<StagesNotifier> adas(&holder());
    adas->noteTaskStage("t1", release, "review");
    EXPECT_EQ(window.state().read(stagesOwnerIdProvider).state(), ada.account().userId);
    window.signOut();
    EXPECT_TRUE(!adas || adas->isDisposed());
    StagesNotifier& nobody = holder();
    EXPECT_FALSE(nobody.owner());
    EXPECT_TRUE(nobody.state().taskStages.isEmpty());
    process.backend()->clearRequestLog();
    test::waitForTask(nobody.loadGroups(acme));
    test::waitForTask(nobody.loadTaskStages("t1"));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
    EXPECT_FALSE(nobody.state().groupsOf(acme));

    test::TestSignIn bea{process, process.account(QStringLiteral("bea@example.com"), QStringLiteral("Bea"))};
    window.signIn(bea);
    EXPECT_EQ(holder().owner(), bea.account().userId);
    EXPECT_TRUE(holder().state().taskStages.isEmpty());
}

TEST_F(StagesTaskStageTest, EnteringTheEndReloadsTheTaskTheStoreHolds)
{
    TaskNotifier& tasks = window.state().read(taskProvider);
    ASSERT_TRUE(test::waitForTask(tasks.loadTaskDetail("t1")));
    process.backend()->clearRequestLog();
    ASSERT_TRUE(test::waitForTask(holder().setTaskStage("t1", release, "done")));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> task = tasks.state().taskById("t1");
        return task && (*task)->status == TaskStatus::done;
    }));
    // A task the store does not hold is not read.
    process.backend()->clearRequestLog();
    ASSERT_TRUE(test::waitForTask(holder().setTaskStage("t2", release, "done")));
    test::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(process.backend()->requestsTo("/api/v1/tasks/t2", "GET").isEmpty());
}

// A change told by the inbox (another client moved the task) reads again the places of a task the
// holder shows; a task it never showed costs no read.
TEST_F(StagesTaskStageTest, AChangeToldByTheInboxReadsAgainTheStagesOfAShownTask)
{
    test::waitForTask(holder().loadTaskStages("t1"));
    ASSERT_TRUE(holder().state().taskStages.value("t1").isEmpty());
    devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "review");
    devbackend::standInPlaceTaskStage(store(), "t2", acme, "release", "review");
    process.backend()->clearRequestLog();
    for (const char* id : {"t1", "t2"}) {
        TaskChangedEvent event;
        event.action = QStringLiteral("updated");
        event.taskId = QString::fromLatin1(id);
        Q_EMIT TaskEventsService::of(*session).taskChanged(event);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return holder().state().taskStages.value("t1").value(0).stage == "review"; }));
    EXPECT_FALSE(holder().state().taskStages.contains("t2"));
    EXPECT_TRUE(process.backend()->requestsTo("/api/v1/stages/task/t2").isEmpty());
}

// The pending mark (the card's and chips' waiting look) ends with every answer, whatever comes
// first: a refusal, an inbox re-read, another client's move of the same task.
TEST_F(StagesTaskStageTest, ThePendingMarkEndsOnEveryAnswerWhateverLandsFirst)
{
    const QString key = stageFailureKey("t1", "release");
    for (const int status : {409, 412}) {
        SCOPED_TRACE(status);
        devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "todo");
        test::waitForTask(holder().loadTaskStages("t1"));
        process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                         devbackend::ScriptedAnswer::json(status, Json{{"detail", "Moved elsewhere"}}));
        EXPECT_FALSE(test::waitForTask(holder().setTaskStage("t1", release, "review")));
        EXPECT_FALSE(holder().state().pending.contains(key));
        EXPECT_EQ(holder().state().failures.value(key).message, QStringLiteral("Moved elsewhere"));
        EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("todo"));
    }

    // Another client moves the task while this move waits; the inbox's re-read lands first.
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/stages"));
    QCoro::Task<std::optional<StageSetResult>> setting = holder().setTaskStage("t1", release, "review");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    EXPECT_TRUE(holder().state().pending.contains(key));
    devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "done");
    TaskChangedEvent event;
    event.action = QStringLiteral("updated");
    event.taskId = QStringLiteral("t1");
    Q_EMIT TaskEventsService::of(*session).taskChanged(event);
    test::pumpUntil([&] { return !process.backend()->requestsTo("/api/v1/stages/task/t1", "GET").isEmpty(); }, 2000);
    test::waitForTask(holder().loadTaskStages("t1"));
    EXPECT_TRUE(holder().state().pending.contains(key)) << "a read does not end a move on its way";
    process.backend()->stopHolding();
    ASSERT_TRUE(test::waitForTask(std::move(setting)));
    EXPECT_TRUE(holder().state().pending.isEmpty());
    EXPECT_FALSE(holder().state().failures.contains(key));
    // The move landed last: what the backend holds is the place shown.
    test::waitForTask(holder().loadTaskStages("t1"));
    EXPECT_EQ(holder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));
    EXPECT_TRUE(holder().state().pending.isEmpty());
}

} // namespace
} // namespace tolvik
