#include "models/chat/rooms/room_list_preview.h"

#include "models/chat/rooms/chat_room.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom roomListPreviewRoom(ChatRoomType type, const QString& content, const QString& senderId,
                             const QString& senderName)
{
    ChatRoom room;
    room.id = QStringLiteral("r-1");
    room.type = type;
    room.lastMessageContent = content;
    room.lastMessageSenderId = senderId;
    room.lastMessageSender = senderName;
    return room;
}

} // namespace

TEST(RoomListPreview, PreviewLine)
{
    const QString me = QStringLiteral("u-me");
    const ChatRoom group = roomListPreviewRoom(ChatRoomType::group, QStringLiteral("**Ship** it"), me,
                                               QStringLiteral("Ana Lee"));
    // The viewer's own message, sent under the viewer's full name.
    EXPECT_EQ(chatListPreview(group, me), QStringLiteral("You: Ship it"));
    // Seen by someone else: the sender's first name, or the label given.
    EXPECT_EQ(chatListPreview(group, QStringLiteral("u-2")), QStringLiteral("Ana: Ship it"));
    EXPECT_EQ(chatListPreview(group, std::nullopt, QStringLiteral("Juniper")), QStringLiteral("Juniper: Ship it"));
    EXPECT_EQ(chatListPreview(group, std::nullopt, QString()), QStringLiteral("Ship it"));

    ChatRoom named = group;
    named.lastMessageSender = QStringLiteral("you");
    EXPECT_EQ(chatListPreview(named, std::nullopt), QStringLiteral("You: Ship it"));
    named.lastMessageSender = QStringLiteral("  ");
    EXPECT_EQ(chatListPreview(named, std::nullopt), QStringLiteral("Ship it"));

    const ChatRoom direct = roomListPreviewRoom(ChatRoomType::direct, QStringLiteral("hi"), me, QStringLiteral("Ana"));
    EXPECT_EQ(chatListPreview(direct, me), QStringLiteral("hi"));

    ChatRoom empty = group;
    empty.lastMessageContent = QString();
    EXPECT_EQ(chatListPreview(empty, me), QStringLiteral("No messages yet"));
    empty.lastMessageContent.reset();
    EXPECT_EQ(chatListPreview(empty, me), QStringLiteral("No messages yet"));

    ChatRoom mail = empty;
    mail.hasInboundEmail = true;
    mail.mailSubject = QStringLiteral("Re: **Invoice** 42");
    EXPECT_EQ(chatListPreview(mail, me), QStringLiteral("Re: **Invoice** 42"));
}

TEST(RoomListPreview, SenderLabels)
{
    const AgentViewer viewer{QStringLiteral("own"), QStringLiteral("Juniper"), QStringLiteral("u-me"),
                             QStringLiteral("Ana")};
    ChatRoom room = roomListPreviewRoom(ChatRoomType::group, QStringLiteral("x"), QStringLiteral("u-2"),
                                        QStringLiteral("  Bo Berg "));
    const std::optional<QString> cached = QStringLiteral("Robert Berg");
    EXPECT_EQ(roomPreviewSenderLabel(room, cached, false, viewer), QStringLiteral("Robert"));
    EXPECT_EQ(roomPreviewSenderLabel(room, std::nullopt, false, viewer), QStringLiteral("Bo"));

    // Bridged rooms keep the name the message came with.
    room.externalSource = QStringLiteral("slack");
    EXPECT_EQ(roomPreviewSenderLabel(room, cached, false, viewer), QStringLiteral("Bo"));
    room.externalSource.reset();

    // Agents keep their whole label; the own assistant goes by the viewer's name for it.
    room.lastMessageSenderKind = QStringLiteral("agent");
    room.lastMessageSender = QStringLiteral("Research Bot (Ana)");
    EXPECT_EQ(roomPreviewSenderLabel(room, cached, false, viewer), QStringLiteral("Research Bot"));
    room.lastMessageSenderId = QStringLiteral("own");
    EXPECT_EQ(roomPreviewSenderLabel(room, cached, false, viewer), QStringLiteral("Juniper"));

    // Without a sender id nobody counts as an agent.
    room.lastMessageSenderId.reset();
    EXPECT_EQ(roomPreviewSenderLabel(room, cached, true, viewer), QStringLiteral("Research"));
    EXPECT_EQ(previewSenderLabel(true, false, cached, QStringLiteral("a-1"), QStringLiteral("Scout Agent"), viewer),
              QStringLiteral("Scout Agent"));
}

} // namespace tolvik
