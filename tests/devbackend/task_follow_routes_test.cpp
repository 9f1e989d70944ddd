#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice owns "Launch" in the Acme workspace, Bob is assigned to it, Dana is a member who is
// neither; Carol is outside the workspace.
class TaskFollowRoutesTest : public ::testing::Test
{
protected:
    TaskFollowRoutesTest()
    {
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
        server->store().setTeamMember(team, dana.userId, QStringLiteral("member"), 0);
        devbackend::standInPutTask(
            server->store(),
            Json{{"id", "launch"}, {"title", "Launch"}, {"team_id", team.toStdString()},
                 {"created_by", alice.userId.toStdString()},
                 {"task_assignments", Json::array({Json{{"actor_id", bob.userId.toStdString()}}})}});
    }

    HttpResult post(const DevBackendAccount& who, const QString& path)
    {
        return http.send("POST", path, QByteArray(),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    Json row(const DevBackendAccount& who)
    {
        const HttpResult read = http.get(QStringLiteral("/api/v1/tasks/launch"), who.accessToken);
        EXPECT_EQ(read.status, 200);
        return read.json()["data"];
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
    DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    DevBackendAccount dana = server.createAccount(QStringLiteral("dana@example.com"), QStringLiteral("Dana"));
    DevBackendAccount carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    QString team;
};

TEST_F(TaskFollowRoutesTest, RowsCarryEachViewersFollowStateAndLock)
{
    struct Case
    {
        const char* who;
        DevBackendAccount account;
        bool following;
        Json lock;
    };
    const Case cases[] = {
        {"the creator owns it", alice, true, "owner"},
        {"the assignee", bob, true, "assignee"},
        {"a member who never followed", dana, false, nullptr},
    };
    for (const Case& c : cases) {
        const Json data = row(c.account);
        EXPECT_EQ(data["following"], c.following) << c.who;
        EXPECT_EQ(data["follow_locked_by"], c.lock) << c.who;
    }
    // The list carries the same fields.
    const HttpResult list = http.get(
        QStringLiteral("/api/v1/tasks/?scope=workspace&team_id=") + team, dana.accessToken);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json()["data"].size(), 1u);
    EXPECT_EQ(list.json()["data"][0]["following"], false);
    EXPECT_TRUE(list.json()["data"][0].contains("follow_locked_by"));
}

TEST_F(TaskFollowRoutesTest, FollowingGivesTheTaskRoomMadeOnceWithTheFollowerSeated)
{
    const HttpResult first = post(dana, QStringLiteral("/api/v1/tasks/launch/follow"));
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QString roomId = QString::fromStdString(first.json()["room_id"].get<std::string>());
    ASSERT_FALSE(roomId.isEmpty());
    EXPECT_TRUE(server->store().isParticipant(roomId, dana.userId));
    EXPECT_EQ(row(dana)["following"], true);
    EXPECT_EQ(row(dana)["follow_locked_by"], nullptr);
    EXPECT_EQ(row(bob)["following"], true) << "one viewer's choice is not another's";

    // Another follower gets the same room, and is seated in it.
    const HttpResult second = post(bob, QStringLiteral("/api/v1/tasks/launch/follow"));
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(QString::fromStdString(second.json()["room_id"].get<std::string>()), roomId);
    EXPECT_TRUE(server->store().isParticipant(roomId, bob.userId));

    // Unfollowing is kept; following again gives the room again.
    EXPECT_EQ(post(dana, QStringLiteral("/api/v1/tasks/launch/unfollow")).status, 200);
    EXPECT_EQ(row(dana)["following"], false);
    EXPECT_EQ(QString::fromStdString(post(dana, QStringLiteral("/api/v1/tasks/launch/follow")).json()["room_id"].get<std::string>()),
              roomId);
}

TEST_F(TaskFollowRoutesTest, UnfollowIsRefusedWhileOwnedOrAssignedAndForThoseWhoCannotSeeTheTask)
{
    const HttpResult owner = post(alice, QStringLiteral("/api/v1/tasks/launch/unfollow"));
    EXPECT_EQ(owner.status, 409);
    EXPECT_EQ(owner.json()["error"]["code"], "conflict");
    EXPECT_EQ(owner.json()["error"]["message"], "You own this task, so you follow it.");
    const HttpResult assignee = post(bob, QStringLiteral("/api/v1/tasks/launch/unfollow"));
    EXPECT_EQ(assignee.status, 409);
    EXPECT_EQ(assignee.json()["error"]["code"], "conflict");
    EXPECT_EQ(assignee.json()["error"]["message"], "You're assigned to this task, so you follow it.");
    EXPECT_EQ(row(bob)["following"], true);

    EXPECT_EQ(post(carol, QStringLiteral("/api/v1/tasks/launch/follow")).status, 403);
    EXPECT_EQ(post(carol, QStringLiteral("/api/v1/tasks/launch/unfollow")).status, 403);
    EXPECT_EQ(post(dana, QStringLiteral("/api/v1/tasks/nothing/follow")).status, 404);
    EXPECT_EQ(http.send("POST", QStringLiteral("/api/v1/tasks/launch/follow")).status, 401);
}

} // namespace tolvik::test
