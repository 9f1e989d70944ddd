#include "services/stages/stages_service.h"

#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/common/record_json.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_service.h"
#include "models/stages/stage_move.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

Json stagesServiceTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

// The query as sent, in its order.
QList<QPair<QString, QString>> stagesServiceTestQuery(const devbackend::HttpRequest& request)
{
    return QUrlQuery(request.query).queryItems(QUrl::FullyDecoded);
}

// Ada's session over the stand-in; Acme is her workspace, seeded with its two pipelines.
class StagesServiceTest : public ::testing::Test
{
protected:
    StagesServiceTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        devbackend::standInSeedStagePipelines(store(), acme);
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "One"},
                                                 {"created_by", ada.account().userId.toStdString()},
                                                 {"team_id", acme.toStdString()}, {"status", "in_progress"}});
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(path, method);
    }
    void answer(const QByteArray& method, const QString& path, const Json& body)
    {
        process.backend()->overrideRoute(method, path, devbackend::ScriptedAnswer::json(200, body));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    UserKeyValueCache& snapshots = UserKeyValueCache::of(ada.session());
    StagesService stages{std::make_shared<DioService>(
                             DioService::defaultOptions(), &process.context().transport,
                             DioTokens::over(ada.session().credentials().freshToken,
                                             ada.session().credentials().refreshedToken)),
                         ada.session().credentials().currentToken, &snapshots};
    QString acme;
};

TEST_F(StagesServiceTest, PipelinesListOnlyTheObjectsOfGroups)
{
    const QList<StageGroup> seeded = test::waitForTask(stages.listGroups(acme));
    ASSERT_EQ(seeded.size(), 2);
    EXPECT_EQ(seeded[0].key, QStringLiteral("release"));
    EXPECT_EQ(seeded[1].stages.size(), 4);
    EXPECT_EQ(stagesServiceTestQuery(sent("/api/v1/stage-groups").last()),
              (QList<QPair<QString, QString>>{{"team_id", acme}}));
    EXPECT_FALSE(sent("/api/v1/stage-groups").last().bearerToken().isEmpty()) << "signed as Ada";

    const struct
    {
        Json body;
        int groups;
    } answers[] = {
        {Json::object(), 0},
        {Json{{"groups", Json{{"key", "release"}}}}, 0},
        {Json{{"groups", Json::array({"text", Json{{"key", "k"}}})}}, 1},
    };
    for (const auto& a : answers) {
        answer("GET", QStringLiteral("/api/v1/stage-groups"), a.body);
        EXPECT_EQ(test::waitForTask(stages.listGroups(acme)).size(), a.groups) << a.body.dump();
    }
}

TEST_F(StagesServiceTest, DefiningWithTheUpdateFlagKeepsTheStoredStagesOtherEntries)
{
    Json groups = devbackend::standInStageGroups(store(), acme);
    groups[0]["stages"] = Json::parse(R"([{"key": "qa", "name": "QA", "color": "red", "gates": ["hold"]},
                                          {"key": "qa", "name": "Later", "color": "blue"},
                                          {"key": "old", "name": "Old"}])");
    store().setMetaJson(QStringLiteral("stage_groups:team:") + acme, groups);

    const StageGroup saved = test::waitForTask(stages.defineGroup(
        "release", "Release", {StageDefinition{"qa", "Quality"}, StageDefinition{"new", "New"}}, acme, {"new"}, true));
    ASSERT_EQ(sent("/api/v1/stage-groups", "GET").size(), 1) << "an update reads first";
    const Json body = stagesServiceTestBody(sent("/api/v1/stage-groups", "POST").last());
    EXPECT_EQ(body["stages"], Json::parse(R"([{"key": "qa", "name": "Quality", "color": "blue"},
                                              {"key": "new", "name": "New"}])"))
        << "the later stored duplicate wins; stored stages not sent stay out";
    EXPECT_EQ(body["update"], true);
    EXPECT_FALSE(body.contains("applies_to"));
    EXPECT_EQ(body["team_id"], acme.toStdString());
    EXPECT_EQ(saved.stageName("qa"), QStringLiteral("Quality"));
    EXPECT_EQ(saved.terminalStages, QStringList{"new"});

    process.backend()->clearRequestLog();
    const StageGroup made =
        test::waitForTask(stages.defineGroup("ops", "Ops", {StageDefinition{"a", "A"}}, acme, {}, false));
    EXPECT_TRUE(sent("/api/v1/stage-groups", "GET").isEmpty()) << "no read precedes a create";
    const Json created = stagesServiceTestBody(sent("/api/v1/stage-groups", "POST").last());
    EXPECT_EQ(created, (Json{{"key", "ops"}, {"team_id", acme.toStdString()}, {"name", "Ops"},
                             {"stages", Json::array({Json{{"key", "a"}, {"name", "A"}}})},
                             {"terminal_stages", Json::array()}, {"update", false},
                             {"applies_to", Json::array({"task"})}}));
    EXPECT_EQ(made.key, QStringLiteral("ops"));
    EXPECT_TRUE(made.appliesToTasks());

    answer("POST", QStringLiteral("/api/v1/stage-groups"), Json{{"group", "x"}});
    EXPECT_EQ(test::waitForTask(stages.defineGroup("z", "Z", {StageDefinition{"a", "A"}}, acme, {}, false)),
              StageGroup{});
}

TEST_F(StagesServiceTest, SettingAStageSendsTheTeamOnlyWhenGiven)
{
    const StageSetResult first = test::waitForTask(stages.setStage("release", "review", "t1", ""));
    EXPECT_FALSE(first.fromStage);
    EXPECT_EQ(first.status, QStringLiteral("in_progress"));
    EXPECT_EQ(stagesServiceTestBody(sent("/api/v1/stages").last()),
              (Json{{"subject_type", "task"}, {"subject_id", "t1"}, {"group", "release"}, {"stage", "review"}}));
    const auto taskChanges = [this] {
        int count = 0;
        for (const auto& entry : store().inboxAfter(ada.account().userId, 0, 0, 1000))
            count += entry.second.value("type", "") == "tasks.changed" ? 1 : 0;
        return count;
    };
    const int changesBefore = taskChanges();
    const StageSetResult second = test::waitForTask(stages.setStage("release", "shipped", "t1", acme));
    EXPECT_EQ(second.fromStage, QStringLiteral("review"));
    EXPECT_EQ(second.status, QStringLiteral("done"));
    EXPECT_EQ(devbackend::standInTaskRow(store(), "t1").value_or(Json())["status"], "done");
    EXPECT_EQ(taskChanges(), changesBefore + 1) << "the task's viewers hear of the derived status";
    EXPECT_EQ(stagesServiceTestBody(sent("/api/v1/stages").last())["team_id"], acme.toStdString());

    const QList<SubjectStage> places = test::waitForTask(stages.subjectStages("t1"));
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places[0].stage, QStringLiteral("shipped"));
    EXPECT_TRUE(places[0].isTerminal);
    EXPECT_EQ(places[0].reachedStages, (QStringList{"review", "shipped"}));
    EXPECT_TRUE(places[0].enteredAt);

    answer("POST", QStringLiteral("/api/v1/stages"), Json());
    EXPECT_EQ(test::waitForTask(stages.setStage("release", "qa", "t1", acme)), StageSetResult{}) << "an empty answer";
}

TEST_F(StagesServiceTest, SegmentsThatCannotBePathsAndSignedOutCallsFailBeforeAnyRequest)
{
    for (const QString& id : {QStringLiteral("a/b"), QStringLiteral(""), QStringLiteral(".."), QStringLiteral(".")}) {
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0)
                    test::waitForTask(stages.subjectStages(id));
                else if (call == 1)
                    test::waitForTask(stages.history(id));
                else
                    test::waitForTask(stages.board(std::nullopt, id, false, std::nullopt, "plan", acme));
                ADD_FAILURE() << "no failure for " << id.toStdString();
            } catch (const BackendApiException& error) {
                EXPECT_EQ(error.status(), 404);
                EXPECT_EQ(error.code(), QStringLiteral("not_found"));
                EXPECT_EQ(error.message(), QStringLiteral("Not found"));
            }
        }
    }
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    StagesService nobody{std::make_shared<DioService>(DioService::defaultOptions(), &process.context().transport,
                                                      DioTokens::none()),
                         [] { return std::optional<QString>(); }, nullptr};
    try {
        test::waitForTask(nobody.listGroups(acme));
        ADD_FAILURE() << "a signed-out call went through";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QLatin1String(BackendApiException::kNotAuthenticated));
    }
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
    EXPECT_FALSE(test::waitForTask(nobody.readGroupsCache("u1", acme))) << "no cache, nothing read";
}

TEST_F(StagesServiceTest, HistoryAndBoardPageByCursorAndSendOnlyWhatIsGiven)
{
    for (int i = 0; i < 21; ++i)
        test::waitForTask(stages.setStage("release", i % 2 ? "qa" : "review", "t1", acme));
    const StageHistoryPage first = test::waitForTask(stages.history("t1"));
    EXPECT_EQ(first.items.size(), StagesService::kHistoryPageSize);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(stagesServiceTestQuery(sent("/api/v1/stages/task/t1/history").last()),
              (QList<QPair<QString, QString>>{{"limit", "20"}}));
    const StageHistoryPage second = test::waitForTask(stages.history("t1", first.nextCursor));
    EXPECT_EQ(second.items.size(), 1);
    EXPECT_FALSE(second.nextCursor);
    EXPECT_EQ(stagesServiceTestQuery(sent("/api/v1/stages/task/t1/history").last()).last().first, QStringLiteral("cursor"));

    const StageBoardPage board = test::waitForTask(stages.board(std::nullopt, "release", false, std::nullopt, "review", acme));
    EXPECT_EQ(board.items, (QList<StageBoardItem>{{"task", "t1", "review", false}}));
    EXPECT_EQ(stagesServiceTestQuery(sent("/api/v1/stage-groups/release/board").last()),
              (QList<QPair<QString, QString>>{{"limit", "30"}, {"stage", "review"}, {"team_id", acme}}));
    test::waitForTask(stages.board(QStringLiteral("30"), "release", true, QStringLiteral("p9"), "review", acme));
    EXPECT_EQ(stagesServiceTestQuery(sent("/api/v1/stage-groups/release/board").last()),
              (QList<QPair<QString, QString>>{{"limit", "30"}, {"stage", "review"}, {"team_id", acme},
                                              {"parent_id", "p9"}, {"mine", "true"}, {"cursor", "30"}}));

    answer("GET", QStringLiteral("/api/v1/stages/task/t1/history"), Json{{"items", Json::array()}, {"next_cursor", 20}});
    EXPECT_THROW(test::waitForTask(stages.history("t1")), RecordFormatError);
}

TEST_F(StagesServiceTest, GatesAndTheReleaseCardGoThroughTheirEndpoints)
{
    test::waitForTask(stages.setStage("release", "review", "t1", acme));
    Json gates = Json::array({Json{{"key", "hold"}, {"kind", "action"}}});
    test::waitForTask(stages.installGates(gates, "t1", acme));
    EXPECT_EQ(stagesServiceTestBody(sent("/api/v1/gates/install").last()),
              (Json{{"subject_type", "task"}, {"subject_id", "t1"}, {"group", "release"}, {"gates", gates},
                    {"team_id", acme.toStdString()}}));
    GateState state = test::waitForTask(stages.gateState("release", "t1", ""));
    EXPECT_EQ(state.verdict, QStringLiteral("waiting"));
    EXPECT_EQ(state.holding, QStringList{"hold"});
    EXPECT_FALSE(QUrlQuery(sent("/api/v1/gates/state").last().query).hasQueryItem("team_id"));

    test::waitForTask(stages.decideGate(Json{{"decided_from", "task_page"}}, "hold", "release", "vetoed", "t1", acme));
    const Json decided = stagesServiceTestBody(sent("/api/v1/gates/decide").last());
    EXPECT_EQ(decided["gate"], "hold");
    EXPECT_EQ(decided["evidence"], (Json{{"decided_from", "task_page"}}));
    state = test::waitForTask(stages.gateState("release", "t1", acme));
    ASSERT_EQ(state.gates.size(), 1);
    EXPECT_TRUE(state.gates[0].isVetoed());
    EXPECT_TRUE(state.gates[0].decidedAt);

    const std::optional<Json> card = test::waitForTask(stages.releaseCard("t1"));
    ASSERT_TRUE(card);
    EXPECT_EQ((*card)["now"], "Review");
    EXPECT_EQ((*card)["next"], "QA");
    answer("GET", QStringLiteral("/api/v1/release/card"), Json{{"card", "text"}});
    EXPECT_FALSE(test::waitForTask(stages.releaseCard("t1")));
}

TEST_F(StagesServiceTest, CacheKeysJoinTheirParts)
{
    EXPECT_EQ(StagesService::boardCacheKey("u1", "t1", "release", false, std::nullopt),
              QStringLiteral("stage_board_v2_u1_t1_release__all"));
    EXPECT_EQ(StagesService::boardCacheKey("u1", "t1", "release", true, QStringLiteral("p9")),
              QStringLiteral("stage_board_v2_u1_t1_release_p9_mine"));
    EXPECT_EQ(StagesService::groupsCacheKey("u1", "w1"), QStringLiteral("stage_groups_v1_u1_w1"));
    EXPECT_EQ(StagesService::taskStagesCacheKey("u1", "t1"), QStringLiteral("task_stages_v1_u1_t1"));
    EXPECT_EQ(StagesService::stageActivityCacheKey("u1", "t1"), QStringLiteral("stage_activity_v1_u1_t1"));
    EXPECT_EQ(StagesService::releaseCardCacheKey("u1", "t1"), QStringLiteral("release_card_v1_u1_t1"));
}

TEST(StagesBoardCacheText, CardsLeaveOutWhatTheyReadTheSameWithoutAndReadBackEqual)
{
    const auto card = [](const char* id) {
        TaskData data;
        data.id = QString::fromLatin1(id);
        data.title = QStringLiteral("Card %1").arg(data.id);
        data.createdBy = QStringLiteral("u1");
        data.createdAt = Instant::fromSeconds(1767225600);
        data.updatedAt = data.createdAt;
        return data;
    };
    // Each differs from a bare card in one field, to a value another field takes unless told.
    QList<Task> cards{Task(card("bare"))};
    const std::function<void(TaskData&)> changes[] = {
        [](TaskData& t) { t.knowledgeReward = 0; },
        [](TaskData& t) { t.confirmationState = QStringLiteral("pending"); },
        [](TaskData& t) { t.visibility = TaskVisibility::team; },
        [](TaskData& t) { t.zoomLevel = MissionZoomLevel::week; },
        [](TaskData& t) { t.isTemplate = true; },
        [](TaskData& t) { t.isAllDay = true; },
        [](TaskData& t) { t.timeSpent = 1.5; },
        [](TaskData& t) { t.trackedMinutes = 10; },
        [](TaskData& t) { t.canEdit = false; },
        [](TaskData& t) { t.following = false; },
        [](TaskData& t) { t.skillTags = {QStringLiteral("")}; },
        [](TaskData& t) { t.description = QStringLiteral("confirmed"); },
        [](TaskData& t) { t.title.clear(); }, // a required field is kept however empty
        [](TaskData& t) { t.status = TaskStatus::done; },
        [](TaskData& t) { t.stages = QList<TaskStageRef>{}; },
    };
    int n = 0;
    for (const auto& change : changes) {
        TaskData data = card(std::to_string(n++).c_str());
        change(data);
        cards.append(Task(std::move(data)));
    }
    const TaskColumns columns{{"review", cards}, {"qa", {}}};
    const QString text = boardCacheText(columns);
    const std::optional<TaskColumns> back = boardColumnsFromCacheText(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    ASSERT_EQ((*back)[0].cards.size(), cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i)
        EXPECT_EQ((*back)[0].cards[i].toJson(), cards[i].toJson()) << cards[i].toJson().dump();
    EXPECT_EQ(*back, columns);

    // A bare card keeps its required fields and nothing it reads the same without.
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    const std::optional<Json> kept = parseJson(lines[1].section(QLatin1Char('\t'), 1));
    ASSERT_TRUE(kept && kept->is_array());
    std::vector<std::string> keys;
    for (auto it = kept->at(0).begin(); it != kept->at(0).end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "status", "priority", "createdBy", "createdAt", "updatedAt"}));
    EXPECT_TRUE(kept->at(13).contains("title")); // the empty title
}

TEST_F(StagesServiceTest, CachedSnapshotsReadBackAndAnythingMalformedReadsAsNone)
{
    const QString me = ada.account().userId;
    const QList<StageGroup> groups = test::waitForTask(stages.listGroups(acme));
    test::waitForTask(stages.writeGroupsCache(me, acme, groups));
    EXPECT_EQ(test::waitForTask(stages.readGroupsCache(me, acme)), groups);
    EXPECT_FALSE(test::waitForTask(stages.readGroupsCache(me, "other")));

    const QString boardKey = StagesService::boardCacheKey(me, acme, "release", false, std::nullopt);
    TaskData data;
    data.id = "t1";
    data.title = "One";
    const TaskColumns columns{{"review", {Task(std::move(data))}}, {"qa", {}}};
    test::waitForTask(stages.writeBoardCache(boardKey, columns));
    const std::optional<TaskColumns> board = test::waitForTask(stages.readBoardCache(boardKey));
    ASSERT_TRUE(board);
    ASSERT_EQ(board->size(), 2);
    EXPECT_EQ((*board)[0].cards.value(0)->title, QStringLiteral("One"));

    // Cards are kept without their null fields and read back the same, set fields and defaults alike.
    TaskData rich;
    rich.id = "t2";
    rich.title = "Two";
    rich.description = "See the notes";
    rich.status = TaskStatus::inProgress;
    rich.priority = TaskPriority::high;
    rich.estimatedHours = 3.5;
    rich.dueDate = Instant::fromSeconds(1767225600);
    rich.teamId = acme;
    rich.parentLinks = {TaskParentLink{QStringLiteral("p1"), QStringLiteral("Parent")}};
    TaskAssignment assignee;
    assignee.actorId = "u9";
    assignee.userName = "Nine";
    rich.questTeam = {assignee};
    TaskData bare;
    bare.id = "t3";
    bare.title = "Three";
    const TaskColumns kept{{"review", {Task(std::move(rich)), Task(std::move(bare))}}};
    test::waitForTask(stages.writeBoardCache(boardKey, kept));
    EXPECT_EQ(test::waitForTask(stages.readBoardCache(boardKey)), kept);
    // Tabs and line breaks in stages and cards cannot split the kept lines.
    TaskData odd;
    odd.id = "t4";
    odd.title = "a\tb\nc";
    const TaskColumns oddColumns{{"in\treview\n", {Task(std::move(odd))}}, {"", {}}, {"qa", {}}};
    test::waitForTask(stages.writeBoardCache(boardKey, oddColumns));
    EXPECT_EQ(test::waitForTask(stages.readBoardCache(boardKey)), oddColumns);
    test::waitForTask(stages.writeBoardCache(boardKey, columns));

    const Json good = Json::array({(*board)[0].cards.value(0).toJson(), 3});
    const struct
    {
        std::string stored;
        bool some;
        int columns;
    } boards[] = {
        {"not json", false, 0},
        {"[]", false, 0},
        {Json{{"review", good}, {"qa", 5}}.dump(), true, 1},
        {R"({"review": [{"id": 5}]})", false, 0}, // a task that does not read spoils the snapshot
        // The form kept now: a column a line.
        {std::string(kBoardCacheForm), true, 0},
        {std::string(kBoardCacheForm) + "\n\"review\"\t" + good.dump() + "\n\"qa\"\t[]", true, 2},
        {std::string(kBoardCacheForm) + "\n\"review\"\t[{\"id\": 5}]", false, 0},
        {std::string(kBoardCacheForm) + "\nreview\t[]", false, 0}, // the stage is not a JSON text
        {std::string(kBoardCacheForm) + "\n\"review\"", false, 0}, // no cards
        {std::string(kBoardCacheForm) + "\n\"review\"\t{}", false, 0},
        {std::string(kBoardCacheForm) + "x\n\"review\"\t[]", false, 0}, // another form's name
    };
    for (const auto& b : boards) {
        test::waitForTask(snapshots.write(boardKey, QString::fromStdString(b.stored)));
        const std::optional<TaskColumns> read = test::waitForTask(stages.readBoardCache(boardKey));
        EXPECT_EQ(read.has_value(), b.some) << b.stored;
        if (read)
            EXPECT_EQ(read->size(), b.columns) << b.stored;
    }
    test::waitForTask(snapshots.write(StagesService::taskStagesCacheKey(me, "t1"), QStringLiteral("{}")));
    EXPECT_FALSE(test::waitForTask(stages.readTaskStagesCache(me, "t1")));

    test::waitForTask(stages.writeReleaseCardCache(me, "t1", Json{{"now", "Review"}}));
    EXPECT_EQ(test::waitForTask(stages.readReleaseCardCache(me, "t1")), (Json{{"card", {{"now", "Review"}}}}));
    test::waitForTask(stages.writeReleaseCardCache(me, "t2", std::nullopt));
    EXPECT_EQ(test::waitForTask(stages.readReleaseCardCache(me, "t2")), (Json{{"card", nullptr}}));
    test::waitForTask(stages.writeStageActivityCache(me, "t1", Json{{"history", Json::array()}}));
    EXPECT_EQ(test::waitForTask(stages.readStageActivityCache(me, "t1")), (Json{{"history", Json::array()}}));
    test::waitForTask(snapshots.write(StagesService::stageActivityCacheKey(me, "t1"), QStringLiteral("[1]")));
    EXPECT_FALSE(test::waitForTask(stages.readStageActivityCache(me, "t1")));
}

TEST_F(StagesServiceTest, ATaskWriteThatFinishesTheTaskReportsItsStageMoves)
{
    test::waitForTask(stages.setStage("delivery", "build", "t1", acme));
    test::waitForTask(stages.setStage("release", "shipped", "t1", acme)); // at its end already: no move
    const Json reopened = devbackend::standInTaskRow(store(), "t1").value_or(Json());
    Json row = reopened;
    row["status"] = "in_progress";
    devbackend::standInPutTask(store(), row);

    BackendJsonClient client(ada.session().credentials().currentToken);
    const Json answer = test::waitForTask(client.put("/tasks/t1", Json{{"status", "done"}}));
    EXPECT_EQ(StageMove::parseList(answer.value("stage_moves", Json())),
              (QList<StageMove>{{"t1", "One", "delivery", "build", "done"}}));
    const Json again = test::waitForTask(client.put("/tasks/t1", Json{{"title", "One!"}}));
    EXPECT_FALSE(again.contains("stage_moves")) << "a write that moved nothing reports nothing";
    const QList<SubjectStage> places = test::waitForTask(stages.subjectStages("t1"));
    ASSERT_EQ(places.size(), 2);
    for (const SubjectStage& place : places)
        EXPECT_TRUE(place.isTerminal) << place.group.key.toStdString();
}

} // namespace
} // namespace tolvik
