#include "models/agent_turns/node_agent.h"

#include "models/agent_turns/room_agent_activity.h"
#include "models/chat/rooms/chat_room.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ChatRoom nodeAgentRoom(const char* id, const char* root = nullptr)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    if (root)
        room.rootRoomId = QString::fromLatin1(root);
    return room;
}

} // namespace

TEST(NodeAgentTest, TheAccessibleTextNamesTheAgentOrFallsBackToThePhase)
{
    const QString title = QStringLiteral("Launch");
    const QString ada = QStringLiteral("Ada");
    struct Case
    {
        NodeAgent agent;
        QString text;
    };
    const std::vector<Case> cases = {
        {{ada, AgentPhase::needsYou}, QStringLiteral("Ada needs you on Launch")},
        {{ada, AgentPhase::working}, QStringLiteral("Ada is working on Launch")},
        {{ada, AgentPhase::thinking}, QStringLiteral("Ada is thinking about Launch")},
        {{std::nullopt, AgentPhase::needsYou}, QStringLiteral("Launch: Needs you")},
        {{std::nullopt, AgentPhase::working}, QStringLiteral("Launch: Working")},
        {{std::nullopt, AgentPhase::thinking}, QStringLiteral("Launch: Thinking")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nodeAgentText(c.agent, title), c.text);
}

TEST(NodeAgentTest, ALiveTargetIsWendoAtWorkForItsOwnKindOnly)
{
    const QSet<QString> live = {agentTargetKey(AgentTargetKind::task, QStringLiteral("t1")),
                                agentTargetKey(AgentTargetKind::chat, QStringLiteral("r1"))};
    EXPECT_EQ(liveTargetAgent(live, AgentTargetKind::task, QStringLiteral("t1")),
              (NodeAgent{QStringLiteral("Wendo"), AgentPhase::working}));
    EXPECT_EQ(liveTargetAgent(live, AgentTargetKind::chat, QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(liveTargetAgent(live, AgentTargetKind::task, QStringLiteral("r1")), std::nullopt);
    EXPECT_EQ(liveTargetAgent(live, AgentTargetKind::chat, QStringLiteral("r1"))->name, QStringLiteral("Wendo"));
}

TEST(NodeAgentTest, TheThreadKeyListsTheRoomsThreadsSorted)
{
    const QList<ChatRoom> rooms = {nodeAgentRoom("root"), nodeAgentRoom("b", "root"), nodeAgentRoom("a", "root"),
                                   nodeAgentRoom("c", "root"), nodeAgentRoom("x", "other"),
                                   // A room naming itself as its root is not its own thread.
                                   nodeAgentRoom("self", "self")};
    EXPECT_EQ(threadRoomKey(rooms, QStringLiteral("root")), QStringLiteral("a,b,c"));
    EXPECT_EQ(threadRoomKey(rooms, QStringLiteral("self")), QString());
    EXPECT_EQ(threadRoomKey(rooms, QStringLiteral("a")), QString());
}

} // namespace tolvik
