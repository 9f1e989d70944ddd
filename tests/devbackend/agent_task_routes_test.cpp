#include "agents/agent_task_routes.h"
#include "tasks/task_routes.h"

#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>

namespace tolvik::test {

TEST(AgentTaskRoutes, SummaryGoesToItsOwnerOnlyAndEachPutPublishesAnAgentRun)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
    const DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"));
    const QString path = QStringLiteral("/api/v1/agent-tasks/tasks/task-1/summary");

    EXPECT_EQ(http.get(path, alice.accessToken).status, 404);
    const Json summary{{"id", "task-1"}, {"status", "running"}, {"tool_executions", Json::array()}};
    devbackend::standInPutAgentTaskSummary(server->store(), server->events(), alice.userId, summary);

    const HttpResult mine = http.get(path, alice.accessToken);
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.json(), summary);
    EXPECT_EQ(http.get(path, bob.accessToken).status, 404);
    EXPECT_EQ(http.get(path).status, 401);

    const auto entries = server->store().inboxAfter(alice.userId, 0, 0, 1000);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().second.at("type"), "agent.run");
    EXPECT_EQ(entries.front().second.at("data"), (Json{{"run_id", "task-1"}, {"status", "running"}}));
    EXPECT_TRUE(server->store().inboxAfter(bob.userId, 0, 0, 1000).isEmpty());
}

} // namespace tolvik::test

namespace tolvik::test {

namespace {

QStringList agentRunStatusesIn(devbackend::Store& store, const QString& userId)
{
    QStringList statuses;
    for (const auto& [id, entry] : store.inboxAfter(userId, 0, 0, 1000)) {
        if (entry.value("type", std::string()) == "agent.run")
            statuses.append(QString::fromStdString(entry.at("data").value("status", std::string())));
    }
    return statuses;
}

} // namespace

TEST(AgentTaskRoutes, AutomationsBelongToTheirCreatorAndTheirWorkspacesMembers)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@example.com"));
    const DevBackendAccount bo = server.createAccount(QStringLiteral("bo@example.com"));
    const QString acme = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    const QString triggers = QStringLiteral("/api/v1/agent-tasks/triggers");

    const HttpResult created = http.postJson(triggers, Json{{"name", "Digest"}, {"trigger_type", "interval"},
                                                            {"interval_seconds", 3600}, {"team_id", acme.toStdString()}},
                                             ana.accessToken);
    ASSERT_EQ(created.status, 201);
    const std::string id = created.json()["trigger"]["id"];
    const QString one = triggers + QLatin1Char('/') + QString::fromStdString(id);

    // Backend-made kinds, a schedule without its times, and a stranger's workspace are refused.
    for (const Json& body : {Json{{"name", "W"}, {"trigger_type", "wait"}}, Json{{"name", "C"}, {"trigger_type", "cron"}},
                             Json{{"name", "I"}, {"trigger_type", "interval"}, {"interval_seconds", 0}}})
        EXPECT_EQ(http.postJson(triggers, body, ana.accessToken).status, 422) << body.dump();
    EXPECT_EQ(http.postJson(triggers, Json{{"name", "X"}, {"trigger_type", "direct"}, {"team_id", acme.toStdString()}},
                            bo.accessToken)
                  .status,
              403);
    EXPECT_EQ(http.get(triggers + QStringLiteral("?team_id=") + acme, bo.accessToken).status, 403);
    EXPECT_EQ(http.get(triggers + QStringLiteral("?team_id=") + acme, ana.accessToken).json()["triggers"].size(), 1u);
    EXPECT_EQ(http.get(triggers, bo.accessToken).json()["triggers"].size(), 0u);

    EXPECT_EQ(http.send("PATCH", one, R"({"is_active":false})", {{"Authorization", "Bearer " + bo.accessToken.toUtf8()}}).status,
              404);
    const HttpResult patched =
        http.send("PATCH", one, R"({"is_active":false,"process_document_id":null})",
                  {{"Authorization", "Bearer " + ana.accessToken.toUtf8()}, {"Content-Type", "application/json"}});
    ASSERT_EQ(patched.status, 200);
    EXPECT_EQ(patched.json()["trigger"]["is_active"], false);
    EXPECT_EQ(http.send("DELETE", one, {}, {{"Authorization", "Bearer " + bo.accessToken.toUtf8()}}).status, 404);
    EXPECT_EQ(http.send("DELETE", one, {}, {{"Authorization", "Bearer " + ana.accessToken.toUtf8()}}).status, 200);
    EXPECT_EQ(http.get(triggers + QStringLiteral("?team_id=") + acme, ana.accessToken).json()["triggers"].size(), 0u);
}

TEST(AgentTaskRoutes, ARunGoesPendingRunningCompletedOnItsOwnersInboxAndAlertsNeedTheCurrentToken)
{
    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@example.com"));
    const QString acme = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    const QString triggers = QStringLiteral("/api/v1/agent-tasks/triggers");
    const HttpResult created = http.postJson(
        triggers, Json{{"name", "Alerts"}, {"trigger_type", "direct"}, {"team_id", acme.toStdString()}}, ana.accessToken);
    const QString one = triggers + QLatin1Char('/') + QString::fromStdString(created.json()["trigger"]["id"]);

    const HttpResult started = http.postJson(one + QStringLiteral("/run"), Json::object(), ana.accessToken);
    ASSERT_EQ(started.status, 202);
    EXPECT_EQ(agentRunStatusesIn(server->store(), ana.userId), QStringList{QStringLiteral("pending")});
    clock.advanceMs(devbackend::kAgentRunStepMs);
    clock.advanceMs(devbackend::kAgentRunStepMs);
    EXPECT_EQ(agentRunStatusesIn(server->store(), ana.userId),
              (QStringList{QStringLiteral("pending"), QStringLiteral("running"), QStringLiteral("completed")}));
    const Json runs = http.get(QStringLiteral("/api/v1/agent-tasks/tasks?work_only=true"), ana.accessToken).json()["tasks"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["status"], "completed");
    EXPECT_EQ(runs[0]["team_id"], acme.toStdString());
    EXPECT_EQ(http.get(triggers + QStringLiteral("?team_id=") + acme, ana.accessToken).json()["triggers"][0]["run_count"], 1);

    const Json secret = http.postJson(one + QStringLiteral("/webhook-secret"), Json::object(), ana.accessToken).json();
    const QString hook = QUrl(QString::fromStdString(secret["url"])).path();
    const QByteArray token = QByteArray::fromStdString(secret["token"]);
    // Only a hash of the token is kept.
    EXPECT_FALSE(server->store().meta(QStringLiteral("agent-trigger-secret:") + one.section(QLatin1Char('/'), -1))->contains(
        QString::fromLatin1(token)));
    EXPECT_EQ(http.send("POST", hook, {}, {{"Authorization", "Bearer wrong"}}).status, 401);
    EXPECT_EQ(http.send("POST", hook, {}, {{"Authorization", "Bearer " + token}}).status, 202);
    http.postJson(one + QStringLiteral("/webhook-secret"), Json::object(), ana.accessToken);
    EXPECT_EQ(http.send("POST", hook, {}, {{"Authorization", "Bearer " + token}}).status, 401);
    clock.advanceMs(devbackend::kAgentRunStepMs);
    clock.advanceMs(devbackend::kAgentRunStepMs);
}

} // namespace tolvik::test

namespace tolvik::test {

// A task's run is followed by everyone who may see the task, not only by the automation's maker,
// and "Run in Chat" leaves its answer in the automation's room.
TEST(AgentTaskRoutes, ATasksRunIsHeardAndListedByEveryoneWhoSeesTheTaskAndAnswersInItsRoom)
{
    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@example.com"));
    const DevBackendAccount bo = server.createAccount(QStringLiteral("bo@example.com"));
    const DevBackendAccount cy = server.createAccount(QStringLiteral("cy@example.com"));
    const QString acme = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    server->store().setTeamMember(acme, bo.userId, QStringLiteral("member"), 0);
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), acme, ana.userId,
                                            {ana.userId, bo.userId});
    devbackend::standInPutTask(server->store(), Json{{"id", "task-ship"}, {"title", "Ship"}, {"team_id", acme.toStdString()},
                                                     {"created_by", ana.userId.toStdString()}});
    const HttpResult created = http.postJson(
        QStringLiteral("/api/v1/agent-tasks/triggers"),
        Json{{"name", "Status note"}, {"trigger_type", "direct"}, {"team_id", acme.toStdString()},
             {"prompt_template", "Post the status"}, {"owning_task_id", "task-ship"}, {"room_id", room.toStdString()}},
        ana.accessToken);
    ASSERT_EQ(created.status, 201);
    const QString run = QStringLiteral("/api/v1/agent-tasks/triggers/")
        + QString::fromStdString(created.json()["trigger"]["id"]) + QStringLiteral("/run");
    ASSERT_EQ(http.postJson(run, Json::object(), ana.accessToken).status, 202);
    clock.advanceMs(devbackend::kAgentRunStepMs);
    clock.advanceMs(devbackend::kAgentRunStepMs);

    const QStringList steps{QStringLiteral("pending"), QStringLiteral("running"), QStringLiteral("completed")};
    EXPECT_EQ(agentRunStatusesIn(server->store(), ana.userId), steps);
    EXPECT_EQ(agentRunStatusesIn(server->store(), bo.userId), steps);
    EXPECT_TRUE(agentRunStatusesIn(server->store(), cy.userId).isEmpty());

    const QString taskRuns = QStringLiteral("/api/v1/agent-tasks/tasks?owning_task_id=task-ship&team_id=") + acme;
    const Json bos = http.get(taskRuns, bo.accessToken).json()["tasks"];
    ASSERT_EQ(bos.size(), 1u);
    EXPECT_EQ(bos[0]["status"], "completed");
    EXPECT_TRUE(http.get(taskRuns, cy.accessToken).json()["tasks"].empty());
    // Bo's own list of runs still holds only his.
    EXPECT_TRUE(http.get(QStringLiteral("/api/v1/agent-tasks/tasks"), bo.accessToken).json()["tasks"].empty());

    // The answer is in the room, and the run says where.
    const std::string answerId = bos[0].value("response_message_id", std::string());
    ASSERT_FALSE(answerId.empty());
    const std::optional<Json> answer = server->store().messageById(QString::fromStdString(answerId));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["room_id"], room.toStdString());
    EXPECT_EQ((*answer)["actor_kind"], "agent");
    EXPECT_EQ((*answer)["content"], bos[0]["result_text"]);
    EXPECT_EQ(bos[0]["result_data"]["message_id"], answerId);
    EXPECT_EQ(bos[0]["result_data"]["room_id"], room.toStdString());
    bool heard = false;
    for (const auto& [id, entry] : server->store().inboxAfter(bo.userId, 0, 0, 1000))
        heard = heard || (entry.value("type", std::string()) == "chat.message" && entry.at("data").value("id", std::string()) == answerId);
    EXPECT_TRUE(heard);
}

} // namespace tolvik::test
