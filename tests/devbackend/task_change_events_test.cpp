#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"
#include "tasks/stage_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice and Bob share a workspace; Carol is outside it.
class TaskChangeEventsTest : public ::testing::Test
{
protected:
    TaskChangeEventsTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path,
                    const Json& body = Json(), QList<QPair<QByteArray, QByteArray>> extra = {})
    {
        extra.append(qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()));
        extra.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), extra);
    }
    Json created(const DevBackendAccount& who, const Json& body)
    {
        const HttpResult answer = call(who, "POST", "/api/v1/tasks/", body);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return answer.json()["data"];
    }
    // The "tasks.changed" entries of the user's inbox, oldest first.
    std::vector<Json> changes(const DevBackendAccount& who)
    {
        std::vector<Json> out;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry.second.value("type", "") == "tasks.changed")
                out.push_back(entry.second["data"]);
        }
        return out;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString team;
};

TEST_F(TaskChangeEventsTest, EveryWriteTellsEveryoneWhoSeesTheTaskAndNobodyElse)
{
    const Json parent = created(alice, Json{{"title", "Launch"}, {"team_id", team.toStdString()}});
    const Json child = created(alice, Json{{"title", "Copy"}, {"team_id", team.toStdString()}});
    const std::string parentId = parent["id"], childId = child["id"];
    const QString childPath = QStringLiteral("/api/v1/tasks/") + QString::fromStdString(childId);

    const HttpResult put = call(bob, "PUT", childPath, Json{{"title", "Copy v2"}});
    ASSERT_EQ(put.status, 200);
    ASSERT_EQ(call(bob, "PATCH", childPath + "/hierarchy",
                   Json{{"mode", "move"}, {"target_parent_id", parentId}}).status, 200);
    ASSERT_EQ(call(alice, "DELETE", childPath).status, 200);
    ASSERT_EQ(call(alice, "POST", childPath + "/restore").status, 200);

    const std::vector<Json> seen = changes(bob);
    ASSERT_EQ(seen.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {parentId, "created"}, {childId, "created"}, {childId, "updated"},
        {childId, "moved"},    {childId, "deleted"}, {childId, "restored"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i]["task_id"], expected[i].first) << i;
        EXPECT_EQ(seen[i]["action"], expected[i].second) << i;
        EXPECT_EQ(seen[i]["team_id"], team.toStdString()) << i;
    }
    EXPECT_EQ(seen[2]["actor_id"], bob.userId.toStdString());
    EXPECT_EQ(seen[4]["actor_id"], alice.userId.toStdString());
    EXPECT_EQ(seen[2]["updated_at"], put.json()["data"]["updated_at"]) << "the event carries the saved row's time";
    EXPECT_EQ(seen[2]["parent_link_ids"], Json::array());
    EXPECT_EQ(seen[3]["parent_link_ids"], Json::array({parentId}));

    // The writer hears its own writes too (the store tells its echoes apart); Carol hears nothing.
    EXPECT_EQ(changes(alice).size(), 6u);
    EXPECT_TRUE(changes(carol).empty());
}

TEST_F(TaskChangeEventsTest, RefusedAndRepeatedWritesTellNothingAndLosingSightIsTold)
{
    const Json task = created(alice, Json{{"title", "Plan"}, {"team_id", team.toStdString()}});
    const QString path = QStringLiteral("/api/v1/tasks/") + QString::fromStdString(task["id"].get<std::string>());
    const size_t before = changes(bob).size();

    EXPECT_EQ(call(alice, "PUT", path, Json{{"title", "x"}}, {{"If-Match", "\"stale\""}}).status, 412);
    EXPECT_EQ(call(carol, "PUT", path, Json{{"title", "x"}}).status, 403);
    const QList<QPair<QByteArray, QByteArray>> keyed = {{"Idempotency-Key", "k-1"}};
    ASSERT_EQ(call(alice, "PUT", path, Json{{"title", "Plan v2"}}, keyed).status, 200);
    ASSERT_EQ(call(alice, "PUT", path, Json{{"title", "Plan v2"}}, keyed).status, 200);
    ASSERT_EQ(call(alice, "DELETE", path).status, 200);
    ASSERT_EQ(call(alice, "DELETE", path).status, 200); // already in the trash: nothing changes
    EXPECT_EQ(changes(bob).size(), before + 2) << "only the first keyed write and the first delete are changes";

    // Taken out of the workspace: Bob no longer sees it, yet hears that it changed.
    ASSERT_EQ(call(alice, "POST", path + "/restore").status, 200);
    ASSERT_EQ(call(alice, "PUT", path, Json{{"team_id", nullptr}}).status, 200);
    const std::vector<Json> seen = changes(bob);
    ASSERT_EQ(seen.size(), before + 4);
    EXPECT_EQ(seen.back()["action"], "updated");
    EXPECT_TRUE(seen.back()["team_id"].is_null());
    EXPECT_EQ(call(bob, "GET", path).status, 403);
}

TEST_F(TaskChangeEventsTest, AStageMoveTellsEveryoneWhoSeesTheTaskTheMoverIncluded)
{
    devbackend::standInSeedStagePipelines(server->store(), team);
    const Json shared = created(alice, Json{{"title", "Release"}, {"team_id", team.toStdString()}, {"visibility", "team"}});
    const Json own = created(alice, Json{{"title", "Notes"}, {"team_id", team.toStdString()}, {"visibility", "private"}});
    const auto move = [&](const Json& task, const char* stage) {
        return call(alice, "POST", "/api/v1/stages",
                    Json{{"subject_type", "task"}, {"subject_id", task["id"]}, {"group", "release"}, {"stage", stage}})
            .status;
    };
    const size_t aliceBefore = changes(alice).size(), bobBefore = changes(bob).size();
    ASSERT_EQ(move(shared, "review"), 200);
    ASSERT_EQ(move(shared, "draft"), 200);
    ASSERT_EQ(move(own, "review"), 200);

    const std::vector<Json> bobSaw = changes(bob);
    ASSERT_EQ(bobSaw.size(), bobBefore + 2) << "the private task's move stays with its people";
    for (size_t i = bobBefore; i < bobSaw.size(); ++i) {
        EXPECT_EQ(bobSaw[i]["task_id"], shared["id"]);
        EXPECT_EQ(bobSaw[i]["action"], "updated");
        EXPECT_EQ(bobSaw[i]["actor_id"], alice.userId.toStdString());
    }
    // The mover's other clients hear each move as well.
    EXPECT_EQ(changes(alice).size(), aliceBefore + 3);
    EXPECT_TRUE(changes(carol).empty());
}

TEST_F(TaskChangeEventsTest, CompletingATaskWithRewardEffectsPaysItsDoerOnce)
{
    const Json effects = Json::array({Json{{"currency", "knowledge"}, {"effect", "absolute"}, {"value", 25}, {"target", "self"}},
                                      Json{{"currency", "time"}, {"effect", "multiplier"}, {"value", 2}, {"target", "self"}},
                                      Json{{"currency", "credits"}, {"effect", "absolute"}, {"value", 5}, {"target", "parent"}}});
    const Json task = created(alice, Json{{"title", "Write the notes"}, {"team_id", team.toStdString()},
                                          {"visibility", "team"}, {"reward_effects", effects}});
    const Json plain = created(alice, Json{{"title", "No reward"}, {"team_id", team.toStdString()}, {"visibility", "team"}});
    const QString path = QStringLiteral("/api/v1/tasks/") + QString::fromStdString(task["id"].get<std::string>());
    const auto rewards = [this](const DevBackendAccount& who) {
        std::vector<Json> out;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000))
            if (entry.second.value("type", "") == "reward.granted")
                out.push_back(entry.second["data"]);
        return out;
    };

    ASSERT_EQ(call(bob, "PUT", path, Json{{"status", "in_progress"}}).status, 200);
    EXPECT_TRUE(rewards(bob).empty()) << "only completing pays";
    ASSERT_EQ(call(bob, "PUT", path, Json{{"status", "done"}}).status, 200);
    ASSERT_EQ(call(bob, "PUT", QStringLiteral("/api/v1/tasks/") + QString::fromStdString(plain["id"].get<std::string>()),
                   Json{{"status", "done"}}).status, 200);
    std::vector<Json> paid = rewards(bob);
    ASSERT_EQ(paid.size(), 1u) << "a task without effects pays nothing";
    EXPECT_EQ(paid[0]["kind"], "task");
    EXPECT_EQ(paid[0]["source_id"], task["id"]);
    EXPECT_EQ(paid[0]["amounts"], (Json{{"knowledge", 25}})) << "multipliers and the parent's share pay nothing here";
    EXPECT_EQ(paid[0]["title"], "Write the notes");
    EXPECT_TRUE(rewards(alice).empty()) << "the reward goes to the one who did it";

    // Reopened and done again: paid once.
    ASSERT_EQ(call(bob, "PUT", path, Json{{"status", "todo"}}).status, 200);
    ASSERT_EQ(call(bob, "PUT", path, Json{{"status", "done"}}).status, 200);
    EXPECT_EQ(rewards(bob).size(), 1u);
}

} // namespace tolvik::test
