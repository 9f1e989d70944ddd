#include "providers/agents/pending_agent_turns_notifier.h"

#include "../../../devbackend/src/agents/demo_agent_script.h"
#include "../../../devbackend/src/chat/chat_service.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/composer/message_attachments.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/inbox_events.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik::test {
namespace {

// One client of Alice's in a room with the demo agent, its pending turns fed as the window feeds
// them: every "chat.agent.turn" event applied, every change of the room's messages settled.
class AgentTurnRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice = backend.createAccount(QStringLiteral("turn-restart@example.com"), QStringLiteral("Alice"));
        scout = backend->createUser(devbackend::demoAgentEmail(), QStringLiteral("agent-password-1"),
                                    Json{{"display_name", "Scout"}, {"actor_kind", "agent"}});
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Desk"), QString(), alice.userId,
                                     {alice.userId, scout});
        // The stand-in as a developer runs it: started over a data file that holds the agent.
        backend.stop();
        backend.startAgain();

        gateway.setConnectionFactory([this](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [token = alice.accessToken]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(token);
            };
            options.randomDelayMs = [](qint64) { return qint64(0); };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        gateway.setUserIdSource([this] { return std::optional<QString>(alice.userId); });
        QObject::connect(&router, &ChatInboxRouter::messages, &router, [this](const InboxEvent& event) {
            if (event.roomId != roomId)
                return;
            const std::optional<ChatMessage> row = ChatService::mapServerRow(event.data, std::nullopt);
            if (!row)
                return;
            auto held = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == row->id; });
            if (held != messages.end())
                *held = *row;
            else
                messages.append(*row);
            if (!turns.isEmpty())
                turns.settle({{roomId, messages}}, {});
        });
        QObject::connect(&router, &ChatInboxRouter::agentTurns, &router, [this](const InboxEvent& event) {
            turns.applyTurnEvent(event.roomId, event.data, alice.userId, {{roomId, messages}}, {});
        });
        router.start(alice.userId);
        ASSERT_TRUE(pumpUntil([this] { return gateway.isConnected(); }, 20000));
    }

    void TearDown() override
    {
        router.stop();
        waitForTask(gateway.reset());
    }

    // As the composer sends a mention: the turn is predicted, then the stand-in takes the message.
    void ask(const QString& id)
    {
        ChatRoom room;
        room.id = roomId;
        room.type = ChatRoomType::group;
        room.createdBy = alice.userId;
        ChatParticipant me;
        me.id = alice.userId;
        me.name = QStringLiteral("Alice");
        me.actorKind = QStringLiteral("user");
        ChatParticipant agent;
        agent.id = scout;
        agent.name = QStringLiteral("Scout");
        agent.actorKind = QStringLiteral("agent");
        agent.accessLevel = QStringLiteral("participate");
        turns.openForSend({MessageMention(scout, QStringLiteral("Scout"), 0, 6)}, id,
                          QList<ChatParticipant>{me, agent}, room, messages, alice.userId);
        backend->chat().send(alice.userId,
                             Json{{"id", id.toStdString()}, {"room_id", roomId.toStdString()},
                                  {"content", "@Scout count the open tasks"}, {"message_type", "text"},
                                  {"mentions", Json::array({Json{{"user_id", scout.toStdString()}, {"start", 0}, {"end", 6}}})}},
                             QString());
    }

    const ChatMessage* replyTo(const QString& trigger) const
    {
        for (const ChatMessage& m : messages) {
            if (m.senderId == scout && m.aiContext && m.aiContext->contains("agent")
                && QString::fromStdString((*m.aiContext)["agent"].value("trigger_message_id", std::string())) == trigger)
                return &m;
        }
        return nullptr;
    }

    // Moves the fake clock on in small steps (30 s at most, well inside a turn's own timers) while
    // the sockets work, until `done` holds.
    bool stepUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            clock.advanceMs(100);
            pumpUntil(done, 200);
        }
        return done();
    }

    std::optional<AgentGenerationStatus> statusOf(const QString& trigger) const
    {
        const ChatMessage* reply = replyTo(trigger);
        return reply ? reply->generationStatus : std::nullopt;
    }

    FakeClock clock;
    DevBackendFixture backend;
    DevBackendAccount alice;
    QString scout;
    QString roomId;
    ChatGateway gateway;
    ChatInboxRouter router{&gateway};
    PendingAgentTurnsNotifier turns;
    QList<ChatMessage> messages;
};

TEST_F(AgentTurnRestartTest, AfterTheServiceRestartsTheClientSeesTheTurnEndedAndCanAskAgain)
{
    ask(QStringLiteral("turn-m1"));
    ASSERT_TRUE(pumpUntil([&] { return statusOf(QStringLiteral("turn-m1")) == AgentGenerationStatus::queued; }, 20000));
    ASSERT_EQ(turns.turnsForRoom(roomId).size(), 1);
    EXPECT_EQ(turns.turnsForRoom(roomId).front().state, PendingAgentTurnState::accepted);
    const Instant accepted = clock.now();

    // Gone 0.6 s into the turn, back a few seconds later; the client reconnects and catches up.
    clock.advanceMs(600);
    backend.stop();
    ASSERT_TRUE(pumpUntil([&] { return gateway.status() == GatewayStatus::reconnecting; }, 20000));
    clock.advanceMs(5000);
    backend.startAgain();
    const bool ended = stepUntil(
        [&] { return statusOf(QStringLiteral("turn-m1")) == AgentGenerationStatus::failed && turns.isEmpty(); });
    ASSERT_TRUE(ended);
    // Ended by what the service told, long before the turn's own timer would have dropped it.
    EXPECT_LT(clock.now().millisSince(accepted), PendingAgentTurnsNotifier::kAcceptedMs);
    const ChatMessage* reply = replyTo(QStringLiteral("turn-m1"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(agentTurnStatus(*reply, clock.now()), AgentTurnStatus::failed);
    EXPECT_FALSE(agentMessageIsActive(*reply, clock.now()));
    EXPECT_TRUE(agentTurnIsRetryable(*reply, messages, alice.userId));

    // Asked again, the turn is predicted (no reply counts as still running) and answered.
    ask(QStringLiteral("turn-m2"));
    EXPECT_EQ(turns.turnsForRoom(roomId).size(), 1);
    const bool answered = stepUntil(
        [&] { return statusOf(QStringLiteral("turn-m2")) == AgentGenerationStatus::complete && turns.isEmpty(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(statusOf(QStringLiteral("turn-m1")), AgentGenerationStatus::failed);
}

} // namespace
} // namespace tolvik::test
