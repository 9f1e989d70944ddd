#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvik {
namespace {

ChatMessage callTextsMessage(const char* sender, Json metadata = Json::object())
{
    ChatMessage message;
    message.id = QStringLiteral("c1");
    message.senderId = QString::fromLatin1(sender);
    message.messageType = MessageType::call;
    message.metadata = std::move(metadata);
    return message;
}

TEST(CallTexts, LengthsOnACard)
{
    const struct
    {
        qint64 seconds;
        const char* text;
    } cases[] = {{59, "59 sec"}, {60, "1 min"},       {119, "1 min"},          {3600, "1 h"},
                 {3660, "1 h 1 min"}, {7199, "1 h 59 min"}, {-5, "0 sec"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatCallLength(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(CallTexts, TitleLines)
{
    const ChatMessage fromAda = callTextsMessage("ada");
    const CallFacts facts = callFactsOf(fromAda);
    EXPECT_EQ(facts.callerId, QStringLiteral("ada"));

    CallPeople viewerCalled{QStringLiteral("ada"), QStringLiteral("Ada"), false, std::nullopt};
    EXPECT_EQ(callLineTitle(facts, CallRowState::ended, viewerCalled), QStringLiteral("Call started by you"));

    CallPeople unnamed{QStringLiteral("me"), std::nullopt, false, std::nullopt};
    EXPECT_EQ(callLineTitle(facts, CallRowState::missed, unnamed), QStringLiteral("Call from Someone"));

    CallPeople direct{QStringLiteral("me"), QStringLiteral("Ada"), true, QStringLiteral("Ada")};
    EXPECT_EQ(callLineTitle(facts, CallRowState::ended, direct), QStringLiteral("Call with Ada"));
    CallPeople directUnnamed{QStringLiteral("ada"), QStringLiteral("Ada"), true, std::nullopt};
    EXPECT_EQ(callLineTitle(facts, CallRowState::ended, directUnnamed), QStringLiteral("Call started by you"));

    // "caller_id" wins over the sender; a meeting's own title wins over everything.
    const CallFacts byNoor = callFactsOf(callTextsMessage("ada", Json{{"caller_id", "noor"}}));
    EXPECT_EQ(byNoor.callerId, QStringLiteral("noor"));
    ChatMessage meeting = callTextsMessage("ada", Json{{"kind", "meeting"}});
    meeting.content = QStringLiteral("  Weekly sync - notes to follow");
    EXPECT_EQ(callLineTitle(callFactsOf(meeting), CallRowState::missed, unnamed), QStringLiteral("Weekly sync"));
    meeting.content.clear();
    EXPECT_EQ(callFactsOf(meeting).meeting->title, QStringLiteral("Meeting"));
    meeting.metadata = Json{{"kind", "meeting"}, {"title", "Board review"}};
    EXPECT_EQ(callFactsOf(meeting).meeting->title, QStringLiteral("Board review"));

    ChatMessage timed = fromAda;
    timed.callDuration = std::chrono::milliseconds(3725900);
    EXPECT_EQ(callFactsOf(timed).durationSeconds, 3725);
}

} // namespace
} // namespace tolvik
