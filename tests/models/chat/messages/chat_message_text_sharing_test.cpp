#include "models/chat/messages/message_text_sharing.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A row as it comes from the cache: every text a fresh copy of its own.
ChatMessage sharingMessage(int index, const char* room, const char* sender, const char* avatar)
{
    Json map = {{"id", "m" + std::to_string(index)},
                {"created_at", "2025-03-01T10:00:00Z"},
                {"room_id", room},
                {"sender_id", sender},
                {"sender_name", std::string("Name of ") + sender},
                {"audience", "private"},
                {"content", "text " + std::to_string(index)}};
    if (avatar)
        map["sender_avatar"] = avatar;
    else
        map["sender_avatar"] = nullptr;
    return ChatMessage::fromMap(map);
}

} // namespace

TEST(ChatMessageTextSharing, EqualTextsShareOneAndEveryValueStays)
{
    QList<ChatMessage> messages{sharingMessage(0, "r1", "u1", "a.png"), sharingMessage(1, "r1", "u2", nullptr),
                                sharingMessage(2, "r1", "u1", "a.png"), sharingMessage(3, "r2", "u1", nullptr)};
    QList<Json> before;
    for (const ChatMessage& message : messages)
        before.append(message.toMap());
    ASSERT_NE(messages[0].roomId->constData(), messages[1].roomId->constData());

    shareRepeatedTexts(messages);

    for (qsizetype i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].toMap(), before[i]) << i;
    EXPECT_EQ(messages[0].roomId->constData(), messages[2].roomId->constData());
    EXPECT_EQ(messages[0].senderId.constData(), messages[2].senderId.constData());
    EXPECT_EQ(messages[0].senderId.constData(), messages[3].senderId.constData());
    EXPECT_EQ(messages[0].senderName.constData(), messages[2].senderName.constData());
    EXPECT_EQ(messages[0].senderAvatar->constData(), messages[2].senderAvatar->constData());
    EXPECT_EQ(messages[0].audience.constData(), messages[3].audience.constData());
    // Different texts stay apart; an absent one stays absent.
    EXPECT_NE(messages[0].roomId->constData(), messages[3].roomId->constData());
    EXPECT_NE(messages[0].senderId, messages[1].senderId);
    EXPECT_FALSE(messages[1].senderAvatar.has_value());
}

} // namespace tolvik
