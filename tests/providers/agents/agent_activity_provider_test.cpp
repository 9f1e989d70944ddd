#include "providers/agents/agent_activity_provider.h"

#include "models/chat/messages/chat_message.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik::test {
namespace {

ChatMessage activityProviderReply(const QString& room, const QString& agent, Instant at)
{
    ChatMessage m;
    m.id = room + QStringLiteral("-reply");
    m.roomId = room;
    m.senderId = agent;
    m.senderName = agent;
    m.actorKind = QStringLiteral("agent");
    m.messageType = MessageType::aiResponse;
    m.generationStatus = AgentGenerationStatus::streaming;
    m.content = QStringLiteral("Half way");
    m.createdAt = at;
    return m;
}

class AgentActivityProviderTest : public ::testing::Test
{
protected:
    void expectTurn(const QString& room, const char* trigger, const char* actor, const char* name)
    {
        Json event = Json::object();
        event["trigger_message_id"] = trigger;
        event["actor_id"] = actor;
        event["state"] = "accepted";
        event["agent_name"] = name;
        state.read(pendingAgentTurnsProvider).applyTurnEvent(room, event, std::nullopt, {}, {});
    }

    std::optional<QString> line(const QString& key)
    {
        const std::optional<AgentActivity> activity = state.read(agentActivityProvider(key)).state();
        return activity ? std::optional(agentActivityText(*activity)) : std::nullopt;
    }

    FakeClock clock;
    StateContainer state;
    QObject watcher;
};

TEST_F(AgentActivityProviderTest, KeysMergeRoomsAndStaleRepliesDropOut)
{
    expectTurn(QStringLiteral("a"), "m1", "ada", "Ada");
    state.read(messageCacheNotifierProvider)
        .setCacheFor(QStringLiteral("b"), {activityProviderReply(QStringLiteral("b"), QStringLiteral("Zed"), clock.now())});

    EXPECT_EQ(line(QString()), std::nullopt);
    EXPECT_EQ(line(QStringLiteral("a")), QStringLiteral("Ada is thinking…"));
    EXPECT_EQ(line(QStringLiteral("a,b")), QStringLiteral("Zed is working…"));

    std::vector<std::optional<RoomAgentStatus>> heard;
    auto& status = state.read(roomAgentStatusProvider(QStringLiteral("a,b")));
    listen(status, &watcher, [&](const std::optional<RoomAgentStatus>& s) { heard.push_back(s); });
    EXPECT_EQ(status.state(), (RoomAgentStatus{QStringLiteral("Zed"), AgentPhase::working}));

    // The accepted turn runs out after 90 s; the lead stays the same.
    clock.advanceMs(299'000);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(line(QStringLiteral("a")), std::nullopt);
    // 300 s after its last update the reply has stalled: recomputed at that
    // moment without any other change.
    clock.advanceMs(1'000);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back(), std::nullopt);
}

TEST_F(AgentActivityProviderTest, AReplyThatComesLaterStillStallsOnTime)
{
    std::vector<std::optional<AgentActivity>> heard;
    auto& activity = state.read(agentActivityProvider(QStringLiteral("c")));
    listen(activity, &watcher, [&](const std::optional<AgentActivity>& a) { heard.push_back(a); });
    EXPECT_EQ(activity.state(), std::nullopt);

    clock.advanceMs(10'000);
    state.read(messageCacheNotifierProvider)
        .setCacheFor(QStringLiteral("c"), {activityProviderReply(QStringLiteral("c"), QStringLiteral("Zed"), clock.now())});
    EXPECT_EQ(line(QStringLiteral("c")), QStringLiteral("Zed is working…"));
    ASSERT_EQ(heard.size(), 1u);

    clock.advanceMs(299'000);
    EXPECT_EQ(heard.size(), 1u);
    clock.advanceMs(1'000);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), std::nullopt);
}

TEST_F(AgentActivityProviderTest, ARoomsActivityReadsOnlyItsOwnRoomsTurns)
{
    auto& turnsOfA = state.read(pendingAgentTurnsForRoomProvider(QStringLiteral("a")));
    auto& activityOfA = state.read(agentActivityProvider(QStringLiteral("a")));
    int turnsHeard = 0;
    int activityHeard = 0;
    QObject::connect(&turnsOfA, &StateNotifierBase::dirtied, &watcher, [&] { ++turnsHeard; });
    QObject::connect(&activityOfA, &StateNotifierBase::dirtied, &watcher, [&] { ++activityHeard; });

    // Other rooms' turns come and go: room a's values are not even marked out of date.
    for (int i = 0; i < 5; ++i)
        expectTurn(QStringLiteral("other-%1").arg(i), "m1", "ada", "Ada");
    clock.advanceMs(100'000); // they run out
    EXPECT_EQ(turnsHeard, 0);
    EXPECT_EQ(activityHeard, 0);
    EXPECT_EQ(line(QStringLiteral("a")), std::nullopt);

    expectTurn(QStringLiteral("a"), "m2", "ada", "Ada");
    const int heardForOwnTurn = turnsHeard;
    EXPECT_GE(heardForOwnTurn, 1);
    EXPECT_EQ(turnsOfA.state().size(), 1);
    EXPECT_EQ(line(QStringLiteral("a")), QStringLiteral("Ada is thinking…"));
    // The same turn told again changes nothing.
    expectTurn(QStringLiteral("a"), "m2", "ada", "Ada");
    EXPECT_EQ(turnsHeard, heardForOwnTurn);
}

} // namespace
} // namespace tolvik::test
