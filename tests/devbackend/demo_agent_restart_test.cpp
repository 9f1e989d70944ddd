#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "agents/demo_agent_script.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

QString restartText(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The demo workspace over a data file, its "Agent desk" shared by the demo user, Ada and Scout;
// the stand-in goes away and comes back over the same file as a restarted service does.
class DemoAgentRestartTest : public ::testing::TestWithParam<qint64>
{
protected:
    DemoAgentRestartTest()
    {
        seeded = server->seedDemo(QStringLiteral("demo-pass-agent-restart"));
        for (const auto& room : server->store().roomsOfUser(seeded.demoUserId)) {
            if (room.name == QLatin1String("Agent desk"))
                desk = room.id;
        }
        if (const auto agent = server->store().userByEmail(devbackend::demoAgentEmail()))
            scout = agent->id;
        if (const auto ada = server->store().userByEmail(QStringLiteral("ada@tolvik.local")))
            adaId = ada->id;
    }

    void ask(const QString& id, const char* text)
    {
        Json message{{"id", id.toStdString()}, {"room_id", desk.toStdString()}, {"content", text},
                     {"message_type", "text"},
                     {"mentions", Json::array({Json{{"user_id", scout.toStdString()}, {"start", 0}, {"end", 6}}})}};
        server->chat().send(seeded.demoUserId, message, QString());
    }

    // "<type> <state or status>" of a user's inbox entries after the first `skip`.
    QStringList eventsOf(const QString& userId, qsizetype skip)
    {
        QStringList seen;
        const auto entries = server->store().inboxAfter(userId, 0, 0, 100000);
        for (qsizetype i = skip; i < entries.size(); ++i) {
            const Json& entry = entries[i].second;
            const Json& data = entry["data"];
            QString what = restartText(entry, "type");
            if (!restartText(data, "state").isEmpty())
                what += QLatin1Char(' ') + restartText(data, "state");
            if (!restartText(data, "generation_status").isEmpty())
                what += QLatin1Char(' ') + restartText(data, "generation_status");
            seen << what;
        }
        return seen;
    }

    qsizetype inboxSize(const QString& userId)
    {
        return server->store().inboxAfter(userId, 0, 0, 100000).size();
    }

    // Scout's reply to a trigger, as stored.
    Json replyTo(const QString& trigger)
    {
        for (const Json& row : server->roomMessages(desk)) {
            const auto ai = row.find("ai_context");
            if (restartText(row, "sender_id") == scout && ai != row.end() && ai->is_object()
                && ai->contains("agent") && restartText((*ai)["agent"], "trigger_message_id") == trigger)
                return row;
        }
        return Json();
    }

    QString statusOfRun(const char* runId)
    {
        for (const Json& row : server->roomMessages(desk)) {
            const auto ai = row.find("ai_context");
            if (ai != row.end() && ai->is_object() && ai->contains("agent")
                && restartText((*ai)["agent"], "run_id") == QLatin1String(runId))
                return restartText(row, "generation_status");
        }
        return QString();
    }

    void restart()
    {
        server.stop();
        clock.advanceMs(5000);
        server.startAgain();
    }

    FakeClock clock;
    DevBackendFixture server;
    devbackend::SeedSummary seeded;
    QString desk;
    QString scout;
    QString adaId;
};

// Caught before its first step (still queued) and while streaming.
INSTANTIATE_TEST_SUITE_P(CaughtAt, DemoAgentRestartTest, ::testing::Values(qint64(600), qint64(1600)));

TEST_P(DemoAgentRestartTest, TheReplyCaughtByTheRestartEndsFailedForEveryMemberAndScoutAnswersAgain)
{
    ASSERT_FALSE(desk.isEmpty());
    ASSERT_FALSE(scout.isEmpty());
    ask(QStringLiteral("restart-m1"), "@Scout count the open tasks");
    clock.advanceMs(GetParam());
    const Json caught = replyTo(QStringLiteral("restart-m1"));
    ASSERT_TRUE(caught.is_object());
    EXPECT_EQ(restartText(caught, "generation_status"), GetParam() < 1500 ? "queued" : "streaming");

    const qsizetype demoSeen = inboxSize(seeded.demoUserId);
    const qsizetype adaSeen = inboxSize(adaId);
    restart();

    // Ended as failed, with an error the requester is shown and may retry.
    const Json ended = replyTo(QStringLiteral("restart-m1"));
    EXPECT_EQ(restartText(ended, "generation_status"), QStringLiteral("failed"));
    EXPECT_EQ(ended["ai_context"]["agent"]["error"]["code"], "interrupted");
    const ChatMessage message = ChatMessage::fromMap(ended);
    EXPECT_EQ(agentTurnStatus(message, Clock::instance().now()), AgentTurnStatus::failed);
    EXPECT_TRUE(agentFailureText(message, seeded.demoUserId).contains(QStringLiteral("service restarted")));
    EXPECT_TRUE(agentTurnIsRetryable(message, {message}, seeded.demoUserId));

    // Every member hears the update; the requester also hears the turn is over.
    EXPECT_EQ(eventsOf(seeded.demoUserId, demoSeen),
              (QStringList{"chat.message.updated failed", "chat.agent.turn finished"}));
    EXPECT_EQ(eventsOf(adaId, adaSeen), QStringList{"chat.message.updated failed"});
    // The seed's pictures of a working and a stalled reply are no run of the script: they stay.
    EXPECT_EQ(statusOfRun("demo-run-working"), QStringLiteral("streaming"));
    EXPECT_EQ(statusOfRun("demo-run-stalled"), QStringLiteral("queued"));

    // Nothing left of the old run moves it on, and a later start finds nothing more to end.
    clock.advanceMs(10000);
    EXPECT_EQ(restartText(replyTo(QStringLiteral("restart-m1")), "generation_status"), QStringLiteral("failed"));
    const qsizetype beforeSecond = inboxSize(seeded.demoUserId);
    restart();
    // As the program does on every start with "--seed demo": the seed over its own data.
    server->seedDemo(QStringLiteral("demo-pass-agent-restart"));
    EXPECT_TRUE(eventsOf(seeded.demoUserId, beforeSecond).isEmpty());

    // Asked again, Scout answers once, to the end.
    ask(QStringLiteral("restart-m2"), "@Scout count the open tasks again");
    clock.advanceMs(3100);
    EXPECT_EQ(eventsOf(seeded.demoUserId, beforeSecond),
              (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued",
                           "chat.message.updated streaming", "chat.message.updated complete",
                           "chat.agent.turn finished"}));
    EXPECT_EQ(restartText(replyTo(QStringLiteral("restart-m2")), "generation_status"), QStringLiteral("complete"));
}

// The interrupted reply's own retry runs it again to the end.
TEST_P(DemoAgentRestartTest, TheInterruptedReplyCanBeRetried)
{
    ask(QStringLiteral("retry-m1"), "@Scout count the open tasks");
    clock.advanceMs(GetParam());
    restart();
    const Json ended = replyTo(QStringLiteral("retry-m1"));
    ASSERT_EQ(restartText(ended, "generation_status"), QStringLiteral("failed"));
    const QString runId = restartText(ended["ai_context"]["agent"], "run_id");
    HttpProbe http(server.baseUrl());
    const HttpResult retried = http.postJson(QStringLiteral("/api/v1/chat/runs/") + runId + QStringLiteral("/retry"),
                                             Json::object(), server->signIn(seeded.demoUserId));
    ASSERT_EQ(retried.status, 200) << retried.body.toStdString();
    clock.advanceMs(3100);
    const Json done = replyTo(QStringLiteral("retry-m1"));
    EXPECT_EQ(restartText(done, "generation_status"), QStringLiteral("complete"));
    EXPECT_FALSE(done["ai_context"]["agent"].contains("error"));
}

} // namespace
} // namespace tolvik::test
