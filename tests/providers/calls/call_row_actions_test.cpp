#include "providers/calls/call_row_actions.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

ChatMessage ringCardMessage()
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderId = QStringLiteral("ada");
    message.senderName = QStringLiteral("Ada (sender)");
    message.messageType = MessageType::call;
    message.roomId = QStringLiteral("room-a");
    message.aiContext = Json{{"call_session_id", "s1"}, {"caller_id", "ada"}, {"call_type", "video"}};
    return message;
}

ChatParticipant ringCardPerson(const char* id, const char* name, std::optional<QString> avatar = std::nullopt)
{
    ChatParticipant person;
    person.id = QString::fromUtf8(id);
    person.name = QString::fromUtf8(name);
    person.avatar = std::move(avatar);
    return person;
}

TEST(CallRowRing, OnlyASessionThisDevicePresentsRings)
{
    CallRowRingPorts ports;
    EXPECT_EQ(callRowRingingSession(ports, {QStringLiteral("s1")}), std::nullopt) << "no ring owner, no ring";
    ports.presentsRing = [](const QString& id) { return id == QLatin1String("s2"); };
    EXPECT_EQ(callRowRingingSession(ports, {QStringLiteral("s1")}), std::nullopt);
    EXPECT_EQ(callRowRingingSession(ports, {QString(), QStringLiteral("s1"), QStringLiteral("s2")}), QStringLiteral("s2"));
}

TEST(CallRowRing, TheAnswerNamesTheLastParticipantWithTheCallersId)
{
    const QList<ChatParticipant> people{ringCardPerson("ada", "Old Ada"), ringCardPerson("bo", "Bo"),
                                        ringCardPerson("ada", "Ada", QStringLiteral("ada.png"))};
    const CallRowRingAnswer answer
        = callRowRingAnswerOf(ringCardMessage(), QStringLiteral("s1"), std::nullopt, people, QStringLiteral("held-1"));
    EXPECT_TRUE(answer.video);
    EXPECT_EQ(answer.callerId, QStringLiteral("ada"));
    EXPECT_EQ(answer.callerName, QStringLiteral("Ada"));
    EXPECT_EQ(answer.callerAvatar, QStringLiteral("ada.png"));
    EXPECT_EQ(answer.heldSessionId, QStringLiteral("held-1"));
    EXPECT_EQ(answer.participants.size(), 3);

    const CallRowRingAnswer unknown
        = callRowRingAnswerOf(ringCardMessage(), QStringLiteral("s1"), std::nullopt, {ringCardPerson("bo", "Bo")}, {});
    EXPECT_EQ(unknown.callerName, QStringLiteral("Ada (sender)")) << "without the caller among them, the sender";
    EXPECT_EQ(unknown.callerAvatar, std::nullopt);
}

TEST(CallRowRing, AFailedAnswerTakesTheRingRouteDownAndAnErrorIsTold)
{
    struct Case
    {
        const char* name;
        AcceptOutcome::Kind kind;
        bool throws;
        bool routeRemoved;
        std::optional<QString> told;
    };
    const QList<Case> cases{
        {"joinable", AcceptOutcome::Kind::joinable, false, false, std::nullopt},
        {"failed: the engine's own toast tells", AcceptOutcome::Kind::failed, false, true, std::nullopt},
        {"error", AcceptOutcome::Kind::joinable, true, true, QStringLiteral("Failed to join the call: no microphone")},
    };
    for (const Case& c : cases) {
        int removed = 0;
        QString acceptedSession;
        CallRowRingPorts ports;
        ports.removeRingRoute = [&removed] { ++removed; };
        ports.accept = [&acceptedSession, c](CallRowRingAnswer answer) -> QCoro::Task<AcceptOutcome> {
            acceptedSession = answer.sessionId;
            if (c.throws)
                throw std::runtime_error("no microphone");
            AcceptOutcome outcome;
            outcome.kind = c.kind;
            co_return outcome;
        };
        CallRowRingAnswer answer;
        answer.sessionId = QStringLiteral("s1");
        const std::optional<QString> told = test::waitForTask(answerCallRowRing(ports, answer));
        EXPECT_EQ(acceptedSession, QStringLiteral("s1")) << c.name;
        EXPECT_EQ(removed > 0, c.routeRemoved) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
    }
}

} // namespace
} // namespace tolvik
