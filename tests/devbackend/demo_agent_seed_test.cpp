#include "models/agent_turns/agent_presentation.h"
#include "models/agent_turns/agent_row_filters.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"
#include "utils/time/clock.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// The demo room of agent replies, read over the wire as the app reads it, shows a reply in each state.
TEST(DemoSeedTest, TheAgentDeskHoldsAReplyInEveryState)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-agents"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    QString roomId;
    for (const auto& room : server->store().roomsOfUser(seeded.demoUserId)) {
        if (room.name == QLatin1String("Agent desk"))
            roomId = room.id;
    }
    ASSERT_FALSE(roomId.isEmpty());
    const HttpResult page =
        http.get(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/messages?limit=100"), token);
    ASSERT_EQ(page.status, 200);
    QList<ChatMessage> messages;
    const Json body = page.json();
    for (const Json& row : body["messages"])
        messages.append(ChatMessage::fromMap(row));

    const Instant now = Clock::instance().now();
    QList<AgentBodyKind> kinds;
    for (const ChatMessage& m : messages)
        kinds.append(agentBodyKindOf(m, now));
    for (AgentBodyKind kind : {AgentBodyKind::working, AgentBodyKind::stalled, AgentBodyKind::failed,
                               AgentBodyKind::stopped, AgentBodyKind::awaitingInput, AgentBodyKind::delegation,
                               AgentBodyKind::rich})
        EXPECT_TRUE(kinds.contains(kind)) << int(kind);

    // The working reply carries steps, to-do items and progress; the delegation anchor stays in the room.
    for (const ChatMessage& m : messages) {
        if (agentBodyKindOf(m, now) != AgentBodyKind::working)
            continue;
        const std::optional<AgentPresentation> p = agentPresentationOf(m);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->steps.isEmpty());
        EXPECT_EQ(agentTodoWorkingLabel(p->todos), QStringLiteral("Comparing the prices"));
        EXPECT_TRUE(agentProgressOf(m));
    }
    EXPECT_EQ(withoutFoldedDelegationAnchors(messages).size(), messages.size());
    // The one reply still running is the demo user's to stop.
    const std::optional<StoppableRun> run = stoppableAgentRun(messages, std::nullopt, now, seeded.demoUserId);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->runId, QStringLiteral("demo-run-working"));
    EXPECT_EQ(run->agentName, QStringLiteral("Scout"));
}

} // namespace
} // namespace tolvik::test
