#include "models/chat/messages/chat_enums.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(ChatEnums, AdvanceMessageStatusOnlyMovesForward)
{
    using S = MessageStatus;
    struct Case
    {
        S current;
        S incoming;
        S expected;
    };
    const Case cases[] = {
        {S::read, S::delivered, S::read},       {S::sent, S::failed, S::failed},
        {S::delivered, S::failed, S::delivered}, {S::failed, S::sent, S::failed},
        {S::failed, S::pending, S::pending},     {S::pending, S::failed, S::failed},
        {S::read, S::failed, S::read},           {S::failed, S::read, S::failed},
        {S::sent, S::sent, S::sent},             {S::pending, S::delivered, S::delivered},
        {S::delivered, S::sent, S::delivered},   {S::sent, S::pending, S::sent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(advanceMessageStatus(c.current, c.incoming), c.expected)
            << messageStatusName(c.current).toStdString() << " <- " << messageStatusName(c.incoming).toStdString();
    }
}

TEST(ChatEnums, ResolveDmTick)
{
    EXPECT_EQ(resolveDmTick(false, false, MessageStatus::delivered), MessageTick::deliveredGray);
    EXPECT_EQ(resolveDmTick(false, false, MessageStatus::sent), MessageTick::single);
    EXPECT_EQ(resolveDmTick(false, false, MessageStatus::read), MessageTick::readBlue);
    EXPECT_EQ(resolveDmTick(true, false, MessageStatus::pending), MessageTick::deliveredGray);
    for (MessageStatus status : {MessageStatus::pending, MessageStatus::sent, MessageStatus::failed})
        EXPECT_EQ(resolveDmTick(false, true, status), MessageTick::readBlue);
}

TEST(ChatEnums, WireReadersFallBack)
{
    EXPECT_EQ(messageTypeFromWire(Json("voice")), MessageType::audio);
    EXPECT_EQ(messageTypeFromWire(Json("Voice")), MessageType::text);
    EXPECT_EQ(messageTypeFromWire(Json(nullptr)), MessageType::text);
    EXPECT_EQ(messageTypeFromWire(Json(7)), MessageType::text);
    EXPECT_EQ(messageTypeFromWire(Json("workflowOptions")), MessageType::workflowOptions);
    EXPECT_EQ(messageTypeName(MessageType::aiResponse), QStringLiteral("aiResponse"));

    EXPECT_EQ(messageStatusFromWire(Json("sending")), MessageStatus::sent);
    EXPECT_EQ(messageStatusFromWire(Json(nullptr)), MessageStatus::sent);
    EXPECT_EQ(messageStatusFromWire(Json(2)), MessageStatus::sent);
    EXPECT_EQ(messageStatusFromWire(Json("delivered")), MessageStatus::delivered);

    EXPECT_EQ(callStatusFromWire(Json("no_answer")), CallStatus::missed);
    EXPECT_EQ(callStatusFromWire(Json("noAnswer")), CallStatus::noAnswer);
    EXPECT_EQ(callStatusFromWire(Json(1)), std::nullopt);
    EXPECT_EQ(callTypeFromWire(Json("fax")), CallType::voice);
    EXPECT_EQ(callTypeFromWire(Json(nullptr)), std::nullopt);

    EXPECT_EQ(roomVisibilityFromString(QStringLiteral("workspace")), RoomVisibility::workspace);
    EXPECT_EQ(roomVisibilityFromString(std::nullopt), RoomVisibility::private_);
    EXPECT_EQ(roomVisibilityWire(RoomVisibility::private_), QStringLiteral("private"));
    EXPECT_EQ(embedRoomGroupFromWire(Json("team")), EmbedRoomGroup::team);
    EXPECT_EQ(embedRoomGroupFromWire(Json("Team")), EmbedRoomGroup::desk);
    EXPECT_EQ(chatListSectionFromWire(Json("Inbox")), std::nullopt);
    EXPECT_EQ(chatListSectionFromWire(Json("updates")), ChatListSection::updates);
}

TEST(ChatEnums, RoomTypeFallsBackToTypeOnlyWhenAbsent)
{
    EXPECT_EQ(readChatRoomType(Json{{"type", "group"}}), ChatRoomType::group);
    EXPECT_EQ(readChatRoomType(Json{{"room_type", nullptr}, {"type", "direct"}}), ChatRoomType::direct);
    EXPECT_EQ(readChatRoomType(Json{{"room_type", "club"}, {"type", "group"}}), ChatRoomType::unknown);
    EXPECT_EQ(readChatRoomType(Json{{"room_type", 3}, {"type", "group"}}), ChatRoomType::unknown);
    EXPECT_EQ(readChatRoomType(Json::object()), ChatRoomType::unknown);
    EXPECT_EQ(parseChatRoomType(Json("embed")), ChatRoomType::embed);
    EXPECT_EQ(parseChatRoomType(Json("unknown")), ChatRoomType::unknown);
}

TEST(ChatEnums, GenerationStatus)
{
    EXPECT_EQ(generationStatusWireValue(AgentGenerationStatus::needsInput), QStringLiteral("needs_input"));
    EXPECT_EQ(generationStatusWireValue(std::nullopt), std::nullopt);
    EXPECT_EQ(readGenerationStatus(Json{{"agent_run", {{"status", "streaming"}}}}), AgentGenerationStatus::streaming);
    EXPECT_EQ(readGenerationStatus(Json{{"generation_status", "needs_input"}}), AgentGenerationStatus::needsInput);
    EXPECT_EQ(readGenerationStatus(Json{{"generation_status", "needsInput"}, {"agent_run", {{"status", "queued"}}}}),
              AgentGenerationStatus::queued);
    EXPECT_EQ(readGenerationStatus(Json{{"agent_run", {{"status", "running"}}}}), std::nullopt);
}

} // namespace tolvik
