#include "models/agent_turns/pending_agent_turn.h"
#include "models/agent_turns/room_agent_activity.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kActivityNow = Instant::fromSeconds(1'714'557'600);

PendingAgentTurn activityTurn(const QString& actor, const QString& name, const QString& trigger = QStringLiteral("m1"))
{
    return PendingAgentTurn{QStringLiteral("r"), trigger, actor, name, kActivityNow, QStringLiteral("r"),
                            PendingAgentTurnState::pending};
}

ChatMessage activityReply(const QString& actor, const QString& name, AgentGenerationStatus status,
                          const QString& content, Instant updated = kActivityNow)
{
    ChatMessage m;
    m.id = QStringLiteral("reply-") + actor;
    m.senderId = actor;
    m.senderName = name;
    m.actorKind = QStringLiteral("agent");
    m.messageType = MessageType::aiResponse;
    m.generationStatus = status;
    m.content = content;
    m.createdAt = updated;
    return m;
}

ChatMessage activityVoice(const QString& id, const char* transcription)
{
    ChatMessage m;
    m.id = id;
    m.senderId = QStringLiteral("me");
    m.messageType = MessageType::audio;
    m.createdAt = kActivityNow;
    if (transcription) {
        Json ai = Json::object();
        ai["input_audio"] = Json::object();
        ai["input_audio"]["transcription_status"] = transcription;
        m.aiContext = ai;
    }
    return m;
}

QStringList activityLines(const QList<AgentActivity>& groups)
{
    QStringList lines;
    for (const AgentActivity& group : groups)
        lines.append(agentActivityText(group));
    return lines;
}

TEST(RoomAgentActivityTest, TurnsAndRepliesGroupByPhase)
{
    struct Case
    {
        const char* name;
        QList<PendingAgentTurn> turns;
        QList<ChatMessage> messages;
        QStringList lines;
    };
    const QList<Case> cases{
        {"nothing", {}, {}, {}},
        {"pending and already writing: working first, then thinking",
         {activityTurn("wendo", "Wendo")},
         {activityReply("wendo", "Wendo", AgentGenerationStatus::streaming, "Half way")},
         {"Wendo is working…", "Wendo is thinking…"}},
        {"pending and queued with nothing to show: listed once",
         {activityTurn("wendo", "Wendo")},
         {activityReply("wendo", " ", AgentGenerationStatus::queued, "")},
         {"Wendo is thinking…"}},
        {"needs you leads",
         {activityTurn("ada", "Ada")},
         {activityReply("zed", "Zed", AgentGenerationStatus::needsInput, "Which?"),
          activityReply("bo", "Bo", AgentGenerationStatus::streaming, "Doing")},
         {"Zed needs you", "Bo is working…", "Ada is thinking…"}},
        {"stale and finished replies have no phase",
         {},
         {activityReply("zed", "Zed", AgentGenerationStatus::streaming, "Old", kActivityNow.plusMillis(-300'000)),
          activityReply("bo", "Bo", AgentGenerationStatus::complete, "Done")},
         {}},
        {"voice trigger still transcribed: listening",
         {activityTurn("wendo", "Wendo", "v1")},
         {activityVoice("v1", "running")},
         {"Wendo is listening…"}},
        {"voice trigger transcribed: thinking",
         {activityTurn("wendo", "Wendo", "v1")},
         {activityVoice("v1", "complete")},
         {"Wendo is thinking…"}},
        {"one listening, one not: thinking",
         {activityTurn("a", "A", "v1"), activityTurn("b", "B", "t1")},
         {activityVoice("v1", nullptr)},
         {"A and B are thinking…"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activityLines(roomAgentActivity(c.turns, c.messages, std::nullopt, kActivityNow)), c.lines)
            << c.name;
}

TEST(RoomAgentActivityTest, TheIndicatorReadsTheThinkingGroupOnly)
{
    const QList<ChatMessage> working{activityReply("bo", "Bo", AgentGenerationStatus::streaming, "Doing")};
    EXPECT_EQ(pendingAgentTurnIndicatorLabel({}, working, std::nullopt, kActivityNow), std::nullopt);
    EXPECT_EQ(pendingAgentTurnIndicatorLabel({activityTurn("ada", "Ada")}, working, std::nullopt, kActivityNow),
              QStringLiteral("Ada is thinking…"));
    // The viewer's own assistant goes by the name the viewer gave it.
    const AgentViewer viewer{QStringLiteral("ada"), QStringLiteral("Penny"), QStringLiteral("me"), QStringLiteral("Mia")};
    EXPECT_EQ(pendingAgentTurnIndicatorLabel({activityTurn("ada", "Ada")}, {}, viewer, kActivityNow),
              QStringLiteral("Penny is thinking…"));
}

TEST(RoomAgentActivityTest, RoomKeysAndTargetKeys)
{
    EXPECT_TRUE(agentActivityRoomIds(QString()).isEmpty());
    EXPECT_EQ(agentActivityRoomIds(QStringLiteral("a,b")), (QStringList{"a", "b"}));
    EXPECT_EQ(agentTargetKey(AgentTargetKind::chat, QStringLiteral("r1")), QStringLiteral("chat:r1"));
    EXPECT_EQ(agentTargetKey(AgentTargetKind::task, QStringLiteral("t1")), QStringLiteral("task:t1"));
}

} // namespace
} // namespace tolvik
