#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "support/fakes/fake_clock.h"

#include "chat/chat_service.h"
#include "agents/agent_budget_events.h"
#include "api_context.h"
#include "agents/demo_agent_script.h"
#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice and the scripted agent Scout in one room.
class DemoAgentScriptTest : public ::testing::Test
{
protected:
    DemoAgentScriptTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        // The demo agent's own account, which every start of the stand-in scripts again.
        scout = server->createUser(devbackend::demoAgentEmail(), QStringLiteral("agent-password-1"),
                                   Json{{"display_name", "Scout"}, {"actor_kind", "agent"}});
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Desk"), QString(), alice.userId,
                                  {alice.userId, scout});
        devbackend::scriptDemoAgent(server->store(), server->chat(), server->events(), server.operator->(), scout);
    }

    void say(const char* id, const char* text, bool mention = true)
    {
        Json message{{"id", id}, {"room_id", room.toStdString()}, {"content", text}, {"message_type", "text"}};
        if (mention)
            message["mentions"] = Json::array({Json{{"user_id", scout.toStdString()}, {"start", 0}, {"end", 6}}});
        server->chat().send(alice.userId, message, QString());
    }

    // "<type> <state or status>" of alice's inbox entries since the last call.
    QStringList newEvents()
    {
        QStringList seen;
        for (const auto& [id, entry] : server->store().inboxAfter(alice.userId, 0, 0, 1000)) {
            const Json& data = entry["data"];
            QString what = QString::fromStdString(entry["type"].get<std::string>());
            if (data.contains("state"))
                what += QLatin1Char(' ') + QString::fromStdString(data["state"].get<std::string>());
            if (data.contains("reason"))
                what += QLatin1Char(' ') + QString::fromStdString(data["reason"].get<std::string>());
            if (data.contains("generation_status"))
                what += QLatin1Char(' ') + QString::fromStdString(data["generation_status"].get<std::string>());
            seen << what;
        }
        QStringList fresh = seen.mid(_seen);
        _seen = seen.size();
        return fresh;
    }

    Json replyRow()
    {
        for (const Json& row : server->roomMessages(room)) {
            if (row.value("sender_id", std::string()) == scout.toStdString())
                return row;
        }
        return Json();
    }

    HttpResult post(const QString& path)
    {
        return http.postJson(path, Json::object(), alice.accessToken);
    }

    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice;
    QString scout;
    QString room;
    qsizetype _seen = 0;
};

TEST_F(DemoAgentScriptTest, AMentionIsAcceptedStreamedAndFinished)
{
    newEvents();
    say("m1", "Scout, what is new?");
    EXPECT_EQ(newEvents(), (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued"}));
    clock.advanceMs(1500);
    EXPECT_EQ(newEvents(), QStringList{"chat.message.updated streaming"});
    const Json streaming = replyRow();
    EXPECT_EQ(streaming["ai_context"]["agent"]["steps"].size(), 2u);
    EXPECT_EQ(streaming["ai_context"]["agent"]["todos"].size(), 2u);
    EXPECT_TRUE(streaming["ai_context"]["agent"].contains("progress"));
    clock.advanceMs(1500);
    EXPECT_EQ(newEvents(), (QStringList{"chat.message.updated complete", "chat.agent.turn finished"}));
    EXPECT_EQ(replyRow()["actor_kind"], "agent");

    // Without a mention the agent stays quiet; told to, it declines.
    say("m2", "Just a note", false);
    say("m3", "Scout, please decline this one");
    EXPECT_EQ(newEvents(), (QStringList{"chat.message", "chat.message", "chat.agent.turn declined unavailable"}));
}

// A restarted stand-in over the same data answers as before, and only once per mention (a start
// that scripted the agent again on top of the first wiring would answer twice).
TEST_F(DemoAgentScriptTest, AfterARestartTheAgentStillAnswersAMentionOnce)
{
    server.stop();
    server.startAgain();
    newEvents();
    say("r1", "Scout, are you back?");
    EXPECT_EQ(newEvents(), (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued"}));
    clock.advanceMs(3000);
    EXPECT_EQ(newEvents(), (QStringList{"chat.message.updated streaming", "chat.message.updated complete",
                                        "chat.agent.turn finished"}));
    EXPECT_EQ(replyRow()["ai_context"]["agent"]["trigger_message_id"], "r1");

    // Twice over: the note of scripted agents is not doubled either.
    server.stop();
    server.startAgain();
    say("r2", "Scout, still there?");
    EXPECT_EQ(newEvents(), (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued"}));
}

TEST_F(DemoAgentScriptTest, StoppingTheRoomCancelsTheReplyAndRetryRestartsAFailedOne)
{
    say("m1", "Scout, look into it");
    newEvents();
    const HttpResult stopped = post(QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/runs/stop"));
    ASSERT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.json()["runs_stopped"], 1);
    EXPECT_EQ(newEvents(), QStringList{"chat.message.updated cancelled"});
    clock.advanceMs(5000);
    EXPECT_TRUE(newEvents().isEmpty());

    Json failed = replyRow();
    const QString runId = QString::fromStdString(failed["ai_context"]["agent"]["run_id"].get<std::string>());
    EXPECT_EQ(post(QStringLiteral("/api/v1/chat/runs/") + runId + QStringLiteral("/retry")).status, 404);
    failed["generation_status"] = "failed";
    server->store().replaceMessage(failed);
    EXPECT_EQ(post(QStringLiteral("/api/v1/chat/runs/unknown-run/retry")).status, 404);
    EXPECT_EQ(post(QStringLiteral("/api/v1/chat/runs/") + runId + QStringLiteral("/retry")).status, 200);
    clock.advanceMs(3000);
    EXPECT_EQ(newEvents(), (QStringList{"chat.message.updated queued", "chat.message.updated streaming",
                                        "chat.message.updated complete", "chat.agent.turn finished"}));
}

} // namespace tolvik::test

namespace tolvik::test {

// The budget notices the scripted agent's answers are checked against.
class DemoAgentBudgetTest : public DemoAgentScriptTest
{
protected:
    // The data of the budget events since the last call.
    QList<Json> budgetEvents()
    {
        QList<Json> found;
        const auto entries = server->store().inboxAfter(alice.userId, 0, 0, 1000);
        for (qsizetype i = _budgetSeen; i < entries.size(); ++i) {
            if (entries[i].second["type"] == "chat.agent.budget") {
                EXPECT_EQ(entries[i].second["scope"], "chat:" + room.toStdString());
                found.append(entries[i].second["data"]);
            }
        }
        _budgetSeen = entries.size();
        return found;
    }
    qsizetype _budgetSeen = 0;
};

TEST_F(DemoAgentBudgetTest, PersonalBudgetWarnsFromEightyPercentAndBlocksAtOneHundred)
{
    say("m0", "Scout, hello");
    EXPECT_TRUE(budgetEvents().isEmpty());

    devbackend::standInSetPersonalAiBudget(server->store(), alice.userId, 85.9);
    say("m1", "Scout, again");
    QList<Json> events = budgetEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["scope"], "personal");
    EXPECT_EQ(events[0]["used_percent"], 85.9);
    EXPECT_EQ(events[0]["blocked"], false);
    // Midnight UTC on the first of the next month.
    EXPECT_EQ(QString::fromStdString(events[0]["resets_at"].get<std::string>()).left(19), QStringLiteral("2024-06-01T00:00:00"));
    EXPECT_TRUE(newEvents().join(QLatin1Char(',')).contains(QStringLiteral("chat.agent.turn accepted")));

    devbackend::standInSetPersonalAiBudget(server->store(), alice.userId, 100);
    newEvents();
    say("m2", "Scout, once more");
    events = budgetEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["blocked"], true);
    EXPECT_FALSE(newEvents().join(QLatin1Char(',')).contains(QStringLiteral("chat.agent.turn")));
}

TEST_F(DemoAgentBudgetTest, AWorkspaceAtItsLimitBlocksWithItsAdmins)
{
    const QString ada = server->createUser(QStringLiteral("ada@example.com"), QStringLiteral("password-ada-1"),
                                           Json{{"display_name", "Ada Admin"}});
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada);
    server->addTeamMember(team, alice.userId, QStringLiteral("member"));
    room = server->createRoom(QStringLiteral("group"), QStringLiteral("Team desk"), team, alice.userId, {alice.userId, scout});
    devbackend::standInSetWorkspaceAi(server->store(), team, 500, std::nullopt, 400);
    budgetEvents();
    newEvents();
    say("w1", "Scout, summarise");
    const QList<Json> events = budgetEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["scope"], "workspace");
    EXPECT_EQ(events[0]["workspace_id"], team.toStdString());
    EXPECT_EQ(events[0]["can_raise"], false);
    EXPECT_EQ(events[0]["ceiling_binds"], false);
    EXPECT_EQ(events[0]["admins"], Json::array({"Ada Admin"}));
    EXPECT_FALSE(newEvents().join(QLatin1Char(',')).contains(QStringLiteral("chat.agent.turn")));

    // The server's ceiling binds below the workspace's own limit.
    devbackend::standInSetWorkspaceAi(server->store(), team, 500, 300, std::nullopt);
    say("w2", "Scout, again");
    const QList<Json> ceiling = budgetEvents();
    ASSERT_EQ(ceiling.size(), 1);
    EXPECT_EQ(ceiling[0]["ceiling_binds"], true);
}

} // namespace tolvik::test
