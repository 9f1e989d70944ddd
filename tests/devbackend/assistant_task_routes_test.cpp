#include "agents/assistant_task_routes.h"

#include "devbackend/wire_probes.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

namespace {

HttpResult assistantRoutesPatch(HttpProbe& http, const QString& path, const Json& body, const QString& token)
{
    return http.send("PATCH", path, QByteArray::fromStdString(body.dump()),
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}});
}

QString assistantRoutesText(const Json& value, const char* key)
{
    return QString::fromStdString(value.at(key).get<std::string>());
}

QStringList assistantRoutesMembers(const Json& room)
{
    QStringList ids;
    for (const Json& id : room.at("participant_ids"))
        ids.append(QString::fromStdString(id.get<std::string>()));
    ids.sort();
    return ids;
}

} // namespace

class AssistantTaskRoutes : public ::testing::Test
{
protected:
    Json home(const DevBackendAccount& who)
    {
        const HttpResult answer = http.get(QStringLiteral("/api/v1/chat/assistant-home?team_id="), who.accessToken);
        EXPECT_EQ(answer.status, 200);
        return answer.json();
    }
    QString actorOf(const Json& home)
    {
        return assistantRoutesText(home.at("metadata").at("assistant_home"), "primary_agent_actor_id");
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ann = server.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    DevBackendAccount bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
};

TEST_F(AssistantTaskRoutes, WakeRulesAreStoredForTheOwnerAndCarriedByTheHome)
{
    const Json first = home(ann);
    EXPECT_EQ(first.at("agent_wake"), (Json{{"when", ""}, {"not_when", ""}}));
    const QString actor = actorOf(first);
    const QString path = QStringLiteral("/api/v1/chat/actors/") + actor + QStringLiteral("/wake");

    const HttpResult saved = assistantRoutesPatch(http, path, Json{{"when", "  invoices "}, {"not_when", "stand-ups"}},
                                                  ann.accessToken);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.json().at("wake"), (Json{{"when", "invoices"}, {"not_when", "stand-ups"}}));
    EXPECT_EQ(home(ann).at("agent_wake"), saved.json().at("wake"));
    const auto inbox = server->store().inboxAfter(ann.userId, 0, 0, 1000);
    ASSERT_FALSE(inbox.isEmpty());
    EXPECT_EQ(inbox.back().second.at("type"), "assistant_home.changed");

    struct Case
    {
        const char* what;
        QString path;
        Json body;
        QString token;
        int status;
    };
    const Case refusals[] = {
        {"another person", path, Json{{"when", "x"}, {"not_when", ""}}, bo.accessToken, 403},
        {"an unknown actor", QStringLiteral("/api/v1/chat/actors/nobody/wake"), Json{{"when", "x"}, {"not_when", ""}},
         ann.accessToken, 404},
        {"a person, not an agent", QStringLiteral("/api/v1/chat/actors/") + bo.userId + QStringLiteral("/wake"),
         Json{{"when", "x"}, {"not_when", ""}}, ann.accessToken, 404},
        {"501 characters", path, Json{{"when", std::string(501, 'a')}, {"not_when", ""}}, ann.accessToken, 422},
        {"a missing text", path, Json{{"when", "x"}}, ann.accessToken, 422},
        {"a text that is no string", path, Json{{"when", 5}, {"not_when", ""}}, ann.accessToken, 422},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(assistantRoutesPatch(http, c.path, c.body, c.token).status, c.status) << c.what;
    // 500 characters after trimming are fine; nothing refused changed the rules.
    EXPECT_EQ(home(ann).at("agent_wake"), saved.json().at("wake"));
    EXPECT_EQ(assistantRoutesPatch(http, path, Json{{"when", " " + std::string(500, 'a') + " "}, {"not_when", ""}},
                                   ann.accessToken)
                  .status,
              200);
}

TEST_F(AssistantTaskRoutes, TaskRoomIsMadeOnceWithItsCallerAndClosedToOthers)
{
    const HttpResult made = http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t-1"}}, ann.accessToken);
    ASSERT_EQ(made.status, 200);
    const QString roomId = assistantRoutesText(made.json(), "room_id");
    EXPECT_TRUE(server->store().isParticipant(roomId, ann.userId));
    EXPECT_EQ(assistantRoutesText(server->store().roomExtras(roomId), "task_id"), QStringLiteral("t-1"));

    const HttpResult again = http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t-1"}}, ann.accessToken);
    EXPECT_EQ(assistantRoutesText(again.json(), "room_id"), roomId);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t-1"}}, bo.accessToken).status, 403);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json::object(), ann.accessToken).status, 422);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t-1"}}).status, 401);
}

TEST_F(AssistantTaskRoutes, TaskThreadSitsUnderTheTaskRoomWithItsSeats)
{
    const QString actor = actorOf(home(ann));
    const QString taskRoom = assistantRoutesText(
        http.postJson(QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t-2"}}, ann.accessToken).json(), "room_id");
    server->store().addParticipant(taskRoom, bo.userId, QStringLiteral("member"), 0);

    const HttpResult privateThread = http.postJson(
        QStringLiteral("/api/v1/chat/task-thread"),
        Json{{"task_id", "t-2"}, {"private", true}, {"seat_actor_ids", Json::array({actor.toStdString()})}},
        ann.accessToken);
    ASSERT_EQ(privateThread.status, 200);
    const Json thread = privateThread.json().at("thread");
    EXPECT_EQ(assistantRoutesText(thread, "parent_room_id"), taskRoom);
    EXPECT_TRUE(thread.at("name").is_null());
    EXPECT_FALSE(thread.at("inherits_membership").get<bool>());
    QStringList expected{ann.userId, actor};
    expected.sort();
    EXPECT_EQ(assistantRoutesMembers(thread), expected);
    // The room list answers the thread as this route did.
    const HttpResult listed = http.get(QStringLiteral("/api/v1/chat/rooms/") + assistantRoutesText(thread, "id"), ann.accessToken);
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(assistantRoutesText(listed.json(), "parent_room_id"), taskRoom);

    // Not private: the task room's members come along; a name is kept.
    const HttpResult open = http.postJson(QStringLiteral("/api/v1/chat/task-thread"),
                                          Json{{"task_id", "t-2"}, {"name", " Plan "}}, ann.accessToken);
    ASSERT_EQ(open.status, 200);
    EXPECT_EQ(assistantRoutesText(open.json().at("thread"), "name"), QStringLiteral("Plan"));
    expected = QStringList{ann.userId, bo.userId};
    expected.sort();
    EXPECT_EQ(assistantRoutesMembers(open.json().at("thread")), expected);

    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/task-thread"),
                            Json{{"task_id", "t-2"}, {"seat_actor_ids", Json::array({"nobody"})}}, ann.accessToken)
                  .status,
              422);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/task-thread"),
                            Json{{"task_id", "t-2"}, {"seat_actor_ids", "x"}}, ann.accessToken)
                  .status,
              422);
}

// A team task's room and the threads under it are the team's: opening one keeps the window in
// that workspace instead of taking it to the personal one.
TEST_F(AssistantTaskRoutes, ATeamTasksRoomAndThreadsAreTheTeams)
{
    const QString team = server->createTeam(QStringLiteral("Crew"), QStringLiteral("team"), ann.userId);
    devbackend::standInPutTask(server->store(), Json{{"id", "t-team"}, {"title", "Goal"}, {"team_id", team.toStdString()},
                                                     {"created_by", ann.userId.toStdString()}});
    const QString actor = actorOf(home(ann));
    const HttpResult made = http.postJson(
        QStringLiteral("/api/v1/chat/task-thread"),
        Json{{"task_id", "t-team"}, {"private", true}, {"seat_actor_ids", Json::array({actor.toStdString()})}},
        ann.accessToken);
    ASSERT_EQ(made.status, 200);
    const Json thread = made.json().at("thread");
    EXPECT_EQ(server->store().room(assistantRoutesText(thread, "parent_room_id"))->teamId, team);
    EXPECT_EQ(server->store().room(assistantRoutesText(thread, "id"))->teamId, team);
    EXPECT_EQ(assistantRoutesText(thread, "team_id"), team);
}

} // namespace tolvik::test
