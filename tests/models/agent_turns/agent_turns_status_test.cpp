#include "models/agent_turns/agent_turn_rules.h"

#include "models/agents/agent_activity.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include "support/fixtures/agent_reply_fixture.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr qint64 kStatusSecond = 1'000'000;

// A reply of agent "Ada" last updated `secondsAgo` before the fake clock's now.
ChatMessage statusReply(const test::FakeClock& clock, AgentGenerationStatus status, qint64 secondsAgo,
                        const QString& content = QString(), const char* aiContext = nullptr)
{
    ChatMessage m = test::agentReply(status, clock.now().plusMicros(-3600 * kStatusSecond), content, aiContext);
    m.updatedAt = clock.now().plusMicros(-secondsAgo * kStatusSecond);
    return m;
}

AgentActivity statusActivity(AgentPhase phase, std::initializer_list<std::pair<bool, const char*>> agents)
{
    AgentActivity activity;
    activity.phase = phase;
    for (const auto& [listening, name] : agents)
        activity.agents.append({listening, QString::fromUtf8(name)});
    return activity;
}

} // namespace

TEST(AgentTurnStatus, QueuedAndStreamingRepliesStallAtThreeHundredSeconds)
{
    test::FakeClock clock;
    const Instant now = clock.now();
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::queued, 300), now), AgentTurnStatus::stalled);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::queued, 299), now), AgentTurnStatus::thinking);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::streaming, 299, QStringLiteral("Half")), now),
              AgentTurnStatus::working);
    // Progress alone is something to show.
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::streaming, 10, QString(),
                                          R"({"agent": {"progress": {"started_at": "2024-05-01T09:59:00Z"}}})"),
                              now),
              AgentTurnStatus::working);
    // Never updated: the creation time counts.
    ChatMessage fresh = statusReply(clock, AgentGenerationStatus::queued, 0);
    fresh.updatedAt.reset();
    fresh.createdAt = now.plusMicros(-299 * kStatusSecond);
    EXPECT_EQ(agentTurnStatus(fresh, now), AgentTurnStatus::thinking);
    clock.advanceMs(1000);
    EXPECT_EQ(agentTurnStatus(fresh, clock.now()), AgentTurnStatus::stalled);
    // Without `now` the clock decides.
    EXPECT_TRUE(isWendoReplyStale(now.plusMicros(-299 * kStatusSecond)));
    EXPECT_FALSE(isWendoReplyStale(now.plusMicros(-200 * kStatusSecond)));
}

TEST(AgentTurnStatus, EndedAndWaitingRepliesByGenerationStatus)
{
    test::FakeClock clock;
    const Instant now = clock.now();
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::needsInput, 3600), now), AgentTurnStatus::needsYou);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::cancelled, 1), now), AgentTurnStatus::stopped);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::failed, 1, QStringLiteral("…")), now),
              AgentTurnStatus::stalled);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::failed, 1, QStringLiteral("Partial")), now),
              AgentTurnStatus::failed);
    EXPECT_EQ(agentTurnStatus(statusReply(clock, AgentGenerationStatus::failed, 1, QStringLiteral("…"),
                                          R"({"agent": {"error": {"code": "boom"}}})"),
                              now),
              AgentTurnStatus::failed);
    EXPECT_FALSE(agentTurnStatus(statusReply(clock, AgentGenerationStatus::complete, 1), now));

    ChatMessage anchor = statusReply(clock, AgentGenerationStatus::streaming, 1);
    anchor.metadata = *parseJson(QStringLiteral(R"({"delegation": {"status": "running"}})"));
    EXPECT_FALSE(agentTurnStatus(anchor, now));
    ChatMessage person = statusReply(clock, AgentGenerationStatus::streaming, 1);
    person.actorKind = QStringLiteral("human");
    EXPECT_FALSE(agentTurnStatus(person, now));
    ChatMessage deleted = statusReply(clock, AgentGenerationStatus::needsInput, 1);
    deleted.isDeleted = true;
    EXPECT_FALSE(agentTurnStatus(deleted, now));
}

TEST(AgentTurnStatus, StatusLinesNameTheAgentForTheViewer)
{
    test::FakeClock clock;
    ChatMessage reply = statusReply(clock, AgentGenerationStatus::needsInput, 1);
    reply.senderId = QStringLiteral("my-bot");
    reply.senderOwnerUserId = QStringLiteral("u-me");
    EXPECT_EQ(agentTurnStatusText(reply, AgentTurnStatus::needsYou, std::nullopt), QStringLiteral("Ada needs you"));
    EXPECT_EQ(agentTurnStatusText(reply, AgentTurnStatus::stalled, std::nullopt), QStringLiteral("Ada stopped responding."));
    EXPECT_FALSE(agentTurnStatusText(reply, AgentTurnStatus::working, std::nullopt));
    EXPECT_FALSE(agentTurnStatusText(reply, AgentTurnStatus::thinking, std::nullopt));
    EXPECT_EQ(agentTurnStatusText(reply, AgentTurnStatus::failed, std::nullopt), QStringLiteral("Ada couldn't answer this."));

    // The viewer's own assistant reads under the viewer's name for it.
    const AgentViewer viewer{QStringLiteral("my-bot"), QStringLiteral("Pilot"), QStringLiteral("u-me"), QStringLiteral("Me")};
    EXPECT_EQ(agentTurnStatusText(reply, AgentTurnStatus::needsYou, QStringLiteral("u-me"), viewer),
              QStringLiteral("Pilot needs you"));
}

TEST(AgentTurnStatus, FailureTextShowsABlockedUsageOnlyToItsRequester)
{
    test::FakeClock clock;
    const ChatMessage blocked = statusReply(clock, AgentGenerationStatus::failed, 1, QString(), R"({"agent": {
        "error": {"code": "usage_blocked", "message": "Your AI budget is used up.", "requester_user_id": "u1"}}})");
    EXPECT_EQ(agentFailureText(blocked, QStringLiteral("u1")), QStringLiteral("Your AI budget is used up."));
    EXPECT_EQ(agentFailureText(blocked, QStringLiteral("u2")), QStringLiteral("Ada couldn't answer this."));
    EXPECT_EQ(agentFailureText(blocked, std::nullopt), QStringLiteral("Ada couldn't answer this."));
    const ChatMessage other = statusReply(clock, AgentGenerationStatus::failed, 1, QString(),
                                          R"({"agent": {"error": {"code": "tool_error", "message": "Tool crashed"}}})");
    EXPECT_EQ(agentFailureText(other, std::nullopt), QStringLiteral("Tool crashed"));
    const ChatMessage blank = statusReply(clock, AgentGenerationStatus::failed, 1, QString(),
                                          R"({"agent": {"error": {"code": "tool_error", "message": "   "}}})");
    EXPECT_EQ(agentFailureText(blank, std::nullopt), QStringLiteral("Ada couldn't answer this."));
}

TEST(AgentTurnStatus, ActivityLinesBySizeAndPhase)
{
    const struct
    {
        AgentActivity activity;
        const char* text;
    } rows[] = {
        {statusActivity(AgentPhase::needsYou, {{false, "Ada"}}), "Ada needs you"},
        {statusActivity(AgentPhase::needsYou, {{false, "A"}, {false, "B"}, {false, "C"}}), "3 agents need you"},
        {statusActivity(AgentPhase::working, {{false, "Ada"}}), "Ada is working…"},
        {statusActivity(AgentPhase::working, {{false, "A"}, {false, "B"}}), "2 agents are working…"},
        {statusActivity(AgentPhase::thinking, {{false, "A"}, {false, "B"}}), "A and B are thinking…"},
        {statusActivity(AgentPhase::thinking, {{true, "A"}, {true, "B"}}), "A and B are listening…"},
        {statusActivity(AgentPhase::thinking, {{true, "A"}, {false, "B"}}), "A and B are thinking…"},
        {statusActivity(AgentPhase::thinking, {{true, "Ada"}}), "Ada is listening…"},
        {statusActivity(AgentPhase::thinking, {{true, "A"}, {true, "B"}, {true, "C"}}), "3 agents are listening…"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(agentActivityText(row.activity), QString::fromUtf8(row.text)) << row.text;
    EXPECT_EQ(agentTypeLabel(QStringLiteral("weekly_cleanup")), QStringLiteral("Library Cleanup"));
    EXPECT_EQ(agentTypeLabel(QStringLiteral("x")), QStringLiteral("X"));
}

TEST(AgentTurnStatus, ProgressDetailAndElapsedTime)
{
    const Instant start = Instant::fromSeconds(1714557600);
    const auto after = [&](qint64 micros) { return start.plusMicros(micros); };
    EXPECT_EQ(agentElapsedText(start, after(59'900'000)), QStringLiteral("59s"));
    EXPECT_EQ(agentElapsedText(start, after(60 * kStatusSecond)), QStringLiteral("1m 00s"));
    EXPECT_EQ(agentElapsedText(start, after(125 * kStatusSecond)), QStringLiteral("2m 05s"));
    EXPECT_EQ(agentElapsedText(start, after(-5 * kStatusSecond)), QStringLiteral("0s"));
    EXPECT_EQ(agentElapsedText(start, after(3725 * kStatusSecond)), QStringLiteral("62m 05s"));

    EXPECT_EQ(agentProgressDetail(AgentTurnProgress{QStringLiteral("Working"), 3, 1, start}, after(125 * kStatusSecond)),
              QStringLiteral("3 done, 1 failed · 2m 05s"));
    EXPECT_EQ(agentProgressDetail(AgentTurnProgress{QStringLiteral("Working"), 0, 0, start}, after(42 * kStatusSecond)),
              QStringLiteral("0 done · 42s"));
}

} // namespace tolvik
