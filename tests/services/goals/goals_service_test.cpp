#include "services/goals/goals_service.h"

#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <memory>

namespace tolvik {
namespace {

using QueryItems = QList<QPair<QString, QString>>;

// Ada's session over the stand-in; the goals routes answer what a test scripts.
class GoalsServiceTest : public ::testing::Test
{
protected:
    GoalsServiceTest() { process.backend()->clearRequestLog(); }

    void answer(const QByteArray& method, const QString& path, const QByteArray& body)
    {
        devbackend::ScriptedAnswer scripted;
        scripted.status = 200;
        scripted.times = 0;
        scripted.body = body;
        scripted.headers = {{"Content-Type", "application/json"}};
        process.backend()->overrideRoute(method, path, scripted);
    }
    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(path, method);
    }
    static Json bodyOf(const devbackend::HttpRequest& request)
    {
        return parseJson(QByteArrayView(request.body)).value_or(Json());
    }
    static QueryItems queryOf(const devbackend::HttpRequest& request)
    {
        return QUrlQuery(request.query).queryItems(QUrl::FullyDecoded);
    }
    GoalsService serviceWithZone(QString zone)
    {
        return GoalsService(BackendJsonClient(ada.session().credentials().currentToken),
                            [this] { return std::optional<QString>(ada.account().userId); }, &cache,
                            [this, zone] {
                                ++zoneAsks;
                                return zone;
                            });
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    UserKeyValueCache& cache = UserKeyValueCache::of(ada.session());
    int zoneAsks = 0;
};

TEST_F(GoalsServiceTest, ListQueriesSendTheirParametersAndTheReaderZoneOnlyWithAPeriod)
{
    answer("GET", QStringLiteral("/api/v1/goals"),
           R"({"items":[{"id":"g1","title":"Grow"}],"next_cursor":"n2","group_counts":{"ops":2}})");
    GoalsService goals = serviceWithZone(QStringLiteral("Etc/UTC"));

    GoalListQuery roles;
    roles.teamId = QStringLiteral("acme");
    roles.roles = {GoalRole::strategy, GoalRole::goal};
    const GoalPage page = test::waitForTask(goals.list(roles, QStringLiteral("c1")));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.nextCursor, QStringLiteral("n2"));
    EXPECT_EQ(queryOf(sent(QStringLiteral("/api/v1/goals")).last()),
              (QueryItems{{"team_id", "acme"}, {"limit", "100"}, {"roles", "strategy"}, {"roles", "goal"},
                          {"cursor", "c1"}}));
    EXPECT_EQ(zoneAsks, 0) << "no period, no time zone";

    const GoalListQuery quarter =
        GoalListQuery::period(QStringLiteral("acme"), goalPeriod(QStringLiteral("2025-05-20"), GoalHorizon::quarter));
    test::waitForTask(goals.listRaw(quarter));
    test::waitForTask(goals.listRaw(quarter));
    const QueryItems items = queryOf(sent(QStringLiteral("/api/v1/goals")).last());
    EXPECT_TRUE(items.contains(QPair<QString, QString>("timezone", "Etc/UTC"))) << "the IANA name as the device gives it";
    EXPECT_EQ(zoneAsks, 1) << "asked once, then held";

    GoalsService unnamed = serviceWithZone(QString());
    test::waitForTask(unnamed.listRaw(quarter));
    EXPECT_TRUE(queryOf(sent(QStringLiteral("/api/v1/goals")).last()).contains(QPair<QString, QString>("timezone", "UTC")));
}

TEST_F(GoalsServiceTest, WritesSendExactlyTheBodiesTheirArgumentsName)
{
    GoalsService& goals = GoalsService::of(ada.session());
    answer("PATCH", QStringLiteral("/api/v1/goals/g1"), "{}");
    GoalUpdate clear;
    clear.clearDueDate = true;
    test::waitForTask(goals.updateGoal(QStringLiteral("g1"), clear));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/api/v1/goals/g1"), "PATCH").last()), (Json{{"due_date", nullptr}}));
    GoalUpdate groups;
    groups.groupIds = QStringList{};
    test::waitForTask(goals.updateGoal(QStringLiteral("g1"), groups));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/api/v1/goals/g1"), "PATCH").last()), (Json{{"group_ids", Json::array()}}));

    answer("POST", QStringLiteral("/api/v1/goals"), R"({"task":{"id":"g2","title":"New goal"}})");
    GoalCreation creation;
    creation.title = QStringLiteral("Ship");
    creation.idempotencyKey = QStringLiteral("k1");
    creation.teamId = QStringLiteral("acme");
    const Json task = test::waitForTask(goals.createGoalRaw(creation));
    EXPECT_EQ(task["id"], "g2");
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/api/v1/goals"), "POST").last()),
              (Json{{"title", "Ship"}, {"idempotency_key", "k1"}, {"team_id", "acme"}}))
        << "no draft false, no empty group list";

    answer("POST", QStringLiteral("/api/v1/goals/g2/publish"), R"({"task":{"id":"g2","title":"Ship"}})");
    const PublishedGoal published = test::waitForTask(goals.publishGoal(QStringLiteral("g2")));
    EXPECT_EQ(published.goal.id(), QStringLiteral("g2"));
    EXPECT_FALSE(published.proposal);

    answer("POST", QStringLiteral("/api/v1/strategies/s1/decisions"), "{}");
    test::waitForTask(goals.decideStrategy(QStringLiteral("s1"), StrategyDecisionKind::continue_, QString()));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/api/v1/strategies/s1/decisions")).last()),
              (Json{{"decision", "continue"}, {"reason", ""}}));

    answer("POST", QStringLiteral("/api/v1/tasks/g2/follow"), R"({"room_id":""})");
    EXPECT_FALSE(test::waitForTask(goals.followTask(QStringLiteral("g2"))));
}

TEST_F(GoalsServiceTest, AnIdThatIsNotOneSegmentFailsBeforeAnythingIsSent)
{
    GoalsService& goals = GoalsService::of(ada.session());
    for (const QString& id : {QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        try {
            test::waitForTask(goals.getGoalRaw(id));
            ADD_FAILURE() << id.toStdString() << " was sent";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 404);
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
    }
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

// Another's draft never reaches Ada through a list, a detail, a snapshot or a write's answer;
// her own drafts, those she is on and those she may edit do.
TEST_F(GoalsServiceTest, PrivateGoalRowsReachOnlyTheirPeople)
{
    GoalsService goals = serviceWithZone(QStringLiteral("UTC"));
    const std::string me = ada.account().userId.toStdString();
    auto row = [](const char* id, const char* visibility, Json extra = Json::object()) {
        Json out{{"id", id}, {"title", id}, {"visibility", visibility}, {"created_by", "bo"}};
        for (const auto& [key, value] : extra.items())
            out[key] = value;
        return out;
    };
    const Json rows = Json::array({
        row("shared", "team"),
        row("theirs", "private"),
        row("mine", "private", Json{{"created_by", me}}),
        row("grant", "private", Json{{"can_edit", true}}),
        row("on-it", "private", Json{{"task_assignments", Json::array({Json{{"actor_id", me}}})}}),
    });
    const QStringList reaching{QStringLiteral("shared"), QStringLiteral("mine"), QStringLiteral("grant"),
                               QStringLiteral("on-it")};
    auto idsOf = [](const Json& list) {
        QStringList ids;
        for (const Json& item : list)
            ids.append(QString::fromStdString(item.value("id", std::string())));
        return ids;
    };

    answer("GET", QStringLiteral("/api/v1/goals"), toJsonBytes(Json{{"items", rows}}));
    EXPECT_EQ(idsOf(test::waitForTask(goals.listRaw(GoalListQuery{}))["items"]), reaching);
    QStringList listed;
    for (const Goal& goal : test::waitForTask(goals.list(GoalListQuery{})).items)
        listed.append(goal.id());
    EXPECT_EQ(listed, reaching);

    const Json detail{{"goal", row("shared", "team")}, {"children", rows}, {"strategies", rows}, {"milestones", rows},
                      {"feeders", rows}, {"projects", rows}};
    answer("GET", QStringLiteral("/api/v1/goals/shared"), toJsonBytes(detail));
    const Json read = test::waitForTask(goals.getGoalRaw(QStringLiteral("shared")));
    for (const char* key : {"children", "strategies", "milestones", "feeders", "projects"})
        EXPECT_EQ(idsOf(read[key]), reaching) << key;

    answer("GET", QStringLiteral("/api/v1/goals/theirs"), toJsonBytes(Json{{"goal", row("theirs", "private")}}));
    try {
        test::waitForTask(goals.getGoalRaw(QStringLiteral("theirs")));
        ADD_FAILURE() << "another's draft reads as gone";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.kind(), BackendErrorKind::notFound);
    }

    // Snapshots kept before: a list keeps only what reaches, another's draft reads as none.
    test::waitForTask(goals.writeCache(QStringLiteral("page"), Json{{"items", rows}}));
    EXPECT_EQ(idsOf((*test::waitForTask(goals.readCache(QStringLiteral("page"))))["items"]), reaching);
    test::waitForTask(goals.writeCache(QStringLiteral("draft"), Json{{"goal", row("theirs", "private")}}));
    EXPECT_FALSE(test::waitForTask(goals.readCache(QStringLiteral("draft"))));

    answer("POST", QStringLiteral("/api/v1/goals"), toJsonBytes(Json{{"task", row("theirs", "private")}}));
    EXPECT_EQ(test::waitForTask(goals.createGoalRaw(GoalCreation{})), Json::object());
    answer("POST", QStringLiteral("/api/v1/goals"), toJsonBytes(Json{{"task", row("mine", "private", Json{{"created_by", me}})}}));
    EXPECT_EQ(test::waitForTask(goals.createGoalRaw(GoalCreation{}))["id"], "mine");
    answer("POST", QStringLiteral("/api/v1/goals/theirs/publish"), toJsonBytes(Json{{"task", row("theirs", "private")}}));
    EXPECT_TRUE(test::waitForTask(goals.publishGoal(QStringLiteral("theirs"))).goal.id().isEmpty());
}

// The session can end (a sign-out) while a read is out: its answer still comes to the reader,
// filtered for the viewer it was asked for, and nothing of the ended service is read.
TEST_F(GoalsServiceTest, AReadAnsweredAfterItsServiceWentIsFilteredForItsViewer)
{
    const std::string me = ada.account().userId.toStdString();
    const Json detail{{"goal", Json{{"id", "g1"}, {"title", "Grow"}, {"visibility", "team"}}},
                      {"children", Json::array({Json{{"id", "theirs"}, {"visibility", "private"}, {"created_by", "bo"}},
                                                Json{{"id", "mine"}, {"visibility", "private"}, {"created_by", me}}})}};
    answer("GET", QStringLiteral("/api/v1/goals/g1"), toJsonBytes(detail));
    auto asksAfterGone = std::make_shared<int>(0);
    auto gone = std::make_shared<bool>(false);
    auto goals = std::make_unique<GoalsService>(BackendJsonClient(ada.session().credentials().currentToken),
                                                [this, asksAfterGone, gone] {
                                                    if (*gone)
                                                        ++*asksAfterGone;
                                                    return std::optional<QString>(ada.account().userId);
                                                });
    // Out, and waiting for the answer, which no event has delivered yet.
    QCoro::Task<Json> read = goals->getGoalRaw(QStringLiteral("g1"));
    goals.reset();
    *gone = true;
    const Json body = test::waitForTask(std::move(read));
    ASSERT_TRUE(body["children"].is_array());
    ASSERT_EQ(body["children"].size(), 1u);
    EXPECT_EQ(body["children"][0]["id"], "mine") << "another's private row stays out";
    EXPECT_EQ(*asksAfterGone, 0);
}

TEST_F(GoalsServiceTest, SnapshotsReadOnlyObjectsAndRetiredOnesAreDroppedOnce)
{
    GoalsService& goals = GoalsService::of(ada.session());
    const QString uid = ada.account().userId;
    test::waitForTask(cache.write(QStringLiteral("list"), QStringLiteral("[1]")));
    test::waitForTask(cache.write(QStringLiteral("text"), QStringLiteral("not json")));
    EXPECT_FALSE(test::waitForTask(goals.readCache(QStringLiteral("list"))));
    EXPECT_FALSE(test::waitForTask(goals.readCache(QStringLiteral("text"))));
    EXPECT_FALSE(test::waitForTask(goals.readCache(QStringLiteral("missing"))));

    GoalListQuery plain;
    plain.teamId = QStringLiteral("acme");
    const QString kept = GoalsService::queryCacheKey(uid, plain);
    const GoalListQuery under = *GoalListQuery::strategiesUnder(QStringLiteral("acme"), {QStringLiteral("g1")});
    EXPECT_FALSE(GoalsService::cachesOnDisk(under));
    const QString parents = GoalsService::queryCacheKey(uid, under);
    const QString oldDetail = QStringLiteral("goal_v1_") + uid + QStringLiteral("_g1");
    const QString detail = GoalsService::detailCacheKey(uid, QStringLiteral("g1"));
    const QString creations = QStringLiteral("goal_creations_v1_") + uid;
    for (const QString& key : {kept, parents, oldDetail, detail, creations})
        test::waitForTask(goals.writeCache(key, Json{{"items", Json::array()}}));
    EXPECT_EQ(test::waitForTask(goals.readCache(kept)), (Json{{"items", Json::array()}}));

    test::waitForTask(goals.dropRetiredCaches(uid));
    for (const QString& key : {parents, oldDetail, creations})
        EXPECT_FALSE(test::waitForTask(cache.read(key))) << key.toStdString();
    for (const QString& key : {kept, detail})
        EXPECT_TRUE(test::waitForTask(cache.read(key))) << key.toStdString();

    test::waitForTask(goals.writeCache(oldDetail, Json::object()));
    test::waitForTask(goals.dropRetiredCaches(uid));
    EXPECT_TRUE(test::waitForTask(cache.read(oldDetail))) << "a second run removes nothing";
}

} // namespace
} // namespace tolvik
