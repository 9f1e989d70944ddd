#include "providers/stages/stages_state.h"

#include "providers/features/workspace_source.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "task_routes.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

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

TEST(StagesFindGroup, TheWorkspacesFirstThenAnyWorkspacesInTeamOrder)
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

// Ada's window over the stand-in; her workspace has the pipeline "release" and her task t1.
class StagesTaskStageTest : public ::testing::Test
{
protected:
    StagesTaskStageTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInPutTask(store(),
                                   Json{{"id", "t1"}, {"title", "One"}, {"created_by", me.toStdString()},
                                        {"team_id", acme.toStdString()}, {"status", "todo"}});
        QList<StageDefinition> stages;
        for (const char* key : {"todo", "review", "done"})
            stages.append(StageDefinition{key, key});
        release = test::waitForTask(stagesHolder().defineGroup(QStringLiteral("release"), QStringLiteral("Release"),
                                                               stages, acme, {QStringLiteral("done")}, false));
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    // The app's workspace source names the signed-in user; here the scope does.
    StagesNotifier& stagesHolder()
    {
        if (!scope)
            scope = std::make_unique<StateContainer>(
                window.state(),
                std::vector<ProviderOverride>{
                    signedInUserIdProvider.overrideWithValue(std::optional<QString>(ada.account().userId)),
                    stagesProvider.inScope()});
        return scope->read(stagesProvider);
    }
    std::optional<QString> cached(const QString& taskId)
    {
        return Preferences::instance().getString(StagesNotifier::taskStagesCacheKey(ada.account().userId, taskId));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QString acme;
    StageGroup release;
};

TEST_F(StagesTaskStageTest, NotingAStageRecordsAndCachesItWithoutARequest)
{
    stagesHolder().noteTaskStage("t1", release, "review");
    const QList<SubjectStage> places = stagesHolder().state().taskStages.value("t1");
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places.first().stage, QStringLiteral("review"));
    EXPECT_EQ(places.first().enteredAt, process.clock().now());
    EXPECT_TRUE(stagesHolder().state().pending.isEmpty());
    ASSERT_TRUE(cached("t1"));
    EXPECT_EQ(parseJson(*cached("t1")).value_or(Json())[0]["stage"], "review");
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(StagesTaskStageTest, SettingAStageShowsItPendingThenTakesTheAnswer)
{
    QCoro::Task<std::optional<StageSetResult>> setting = stagesHolder().setTaskStage("t1", release, "review");
    EXPECT_TRUE(stagesHolder().state().pending.contains(stageFailureKey("t1", "release")));
    EXPECT_EQ(stagesHolder().state().taskStages.value("t1").value(0).stage, QStringLiteral("review"));

    const std::optional<StageSetResult> first = test::waitForTask(std::move(setting));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->fromStage) << "t1 had no stage in the pipeline";
    EXPECT_EQ(first->status, QStringLiteral("todo"));
    EXPECT_TRUE(stagesHolder().state().pending.isEmpty());
    ASSERT_TRUE(cached("t1"));

    const std::optional<StageSetResult> second = test::waitForTask(stagesHolder().setTaskStage("t1", release, "done"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fromStage, QStringLiteral("review"));
    const SubjectStage place = stagesHolder().state().taskStages.value("t1").value(0);
    EXPECT_TRUE(place.isTerminal);
    EXPECT_EQ(place.reachedStages, (QStringList{"review", "done"}));
    const Json body = parseJson(QByteArrayView(process.backend()->requestsTo("/api/v1/stages", "POST").last().body))
                          .value_or(Json());
    EXPECT_EQ(body, (Json{{"subject_type", "task"}, {"subject_id", "t1"}, {"group", "release"}, {"stage", "done"},
                          {"team_id", acme.toStdString()}}));
}

TEST_F(StagesTaskStageTest, ARefusedStagePutsThePlaceBackAndKeepsTheFailure)
{
    stagesHolder().noteTaskStage("t1", release, "review");
    const QList<SubjectStage> before = stagesHolder().state().taskStages.value("t1");
    const QString key = stageFailureKey("t1", "release");

    EXPECT_FALSE(test::waitForTask(stagesHolder().setTaskStage("t1", release, "shipped")));
    EXPECT_EQ(stagesHolder().state().taskStages.value("t1"), before);
    EXPECT_EQ(stagesHolder().state().failures.value(key),
              (StageFailure{QStringLiteral("shipped"), QStringLiteral("No such stage in this pipeline")}));
    EXPECT_TRUE(stagesHolder().state().pending.isEmpty());

    // A task without places gets an empty list back, and the next change clears the failure.
    EXPECT_FALSE(test::waitForTask(stagesHolder().setTaskStage("t9", release, "todo")));
    EXPECT_TRUE(stagesHolder().state().taskStages.contains("t9"));
    EXPECT_TRUE(stagesHolder().state().taskStages.value("t9").isEmpty());
    EXPECT_TRUE(test::waitForTask(stagesHolder().setTaskStage("t1", release, "done")));
    EXPECT_FALSE(stagesHolder().state().failures.contains(key));
}

} // namespace
} // namespace tolvik
