#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/room_activity.h"
#include "models/chat/rooms/tick_calculator.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant tickAt(const char* hhmm)
{
    return *parseIsoStrict(QStringLiteral("2024-05-01T%1:00Z").arg(QLatin1String(hhmm)));
}

ChatMessage tickMessage(MessageStatus status = MessageStatus::sent)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderId = QStringLiteral("me");
    message.createdAt = tickAt("10:00");
    message.status = status;
    return message;
}

ChatParticipant tickMember(const char* id, std::optional<Instant> joinedAt = std::nullopt, const char* kind = nullptr)
{
    ChatParticipant member;
    member.id = QString::fromLatin1(id);
    member.joinedAt = joinedAt;
    if (kind)
        member.actorKind = QString::fromLatin1(kind);
    return member;
}

QSet<QString> tickIds(std::initializer_list<const char*> ids)
{
    QSet<QString> out;
    for (const char* id : ids)
        out.insert(QString::fromLatin1(id));
    return out;
}

TEST(DeliveryTicks, GroupReceiptsRaiseTheTickAndLateJoinersDoNotCount)
{
    const QList<ChatParticipant> group{tickMember("me"), tickMember("ann"), tickMember("bo")};
    const ChatMessage sent = tickMessage();
    struct Case
    {
        const char* name;
        QSet<QString> delivered;
        QSet<QString> read;
        TickState expected;
    };
    const Case cases[] = {
        {"no receipts", {}, {}, TickState::sent},
        {"one delivered", tickIds({"ann"}), {}, TickState::delivered},
        {"one read", {}, tickIds({"ann"}), TickState::delivered},
        {"two read", {}, tickIds({"ann", "bo"}), TickState::read},
        {"read and delivered", tickIds({"bo"}), tickIds({"ann"}), TickState::delivered},
        {"receipts of strangers", tickIds({"zed"}), tickIds({"zed"}), TickState::sent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveTick(c.delivered, false, sent, group, c.read), c.expected) << c.name;

    // Bo joined a minute after the message: Ann's read alone makes it read.
    const QList<ChatParticipant> lateBo{tickMember("me"), tickMember("ann", tickAt("09:00")),
                                        tickMember("bo", tickAt("10:01"))};
    EXPECT_EQ(resolveTick({}, false, sent, lateBo, tickIds({"ann"})), TickState::read);
    // Everyone joined later: nobody to wait for, the message is sent.
    const QList<ChatParticipant> allLate{tickMember("me"), tickMember("bo", tickAt("10:01"))};
    EXPECT_EQ(resolveTick({}, false, sent, allLate, {}), TickState::sent);

    // Receipts never lower what the message's own status says.
    EXPECT_EQ(resolveTick({}, false, tickMessage(MessageStatus::delivered), group, {}), TickState::delivered);
    EXPECT_EQ(resolveTick(tickIds({"ann"}), false, tickMessage(MessageStatus::read), group, {}), TickState::read);
    // A read made before the message was sent is no read of it.
    const QList<TickReceipt> early{{QStringLiteral("ann"), std::nullopt, tickAt("09:59")}};
    EXPECT_EQ(TickCalculator::calc(TickState::sent, TickMessage{QStringLiteral("me"), std::nullopt, tickAt("10:00")},
                                   QList<ChatParticipant>{tickMember("me"), tickMember("ann")}, early),
              TickState::sent);
}

TEST(DeliveryTicks, MessagesThatShowNoTickAndTrustedFlags)
{
    const QList<ChatParticipant> group{tickMember("me"), tickMember("ann")};
    EXPECT_EQ(resolveTick({}, true, tickMessage(MessageStatus::pending), group, tickIds({"ann"})), TickState::none);
    ChatMessage agent = tickMessage();
    agent.actorKind = QStringLiteral("agent");
    EXPECT_EQ(resolveTick({}, true, agent, group, tickIds({"ann"})), TickState::none);
    const QList<ChatParticipant> onlyAgents{tickMember("me"), tickMember("bot", std::nullopt, "agent")};
    EXPECT_EQ(resolveTick({}, false, tickMessage(), onlyAgents, tickIds({"bot"})), TickState::none);

    // A direct room trusts the message's own flags, with or without members.
    ChatMessage readFlag = tickMessage();
    readFlag.isRead = true;
    EXPECT_EQ(resolveTick({}, true, readFlag, std::nullopt, {}), TickState::read);
    EXPECT_EQ(resolveTick({}, true, readFlag, QList<ChatParticipant>{}, {}), TickState::read);
    EXPECT_EQ(resolveTick({}, false, readFlag, std::nullopt, {}), TickState::sent);
    ChatMessage deliveredFlag = tickMessage();
    deliveredFlag.deliveredRecipientAt = tickAt("10:01");
    EXPECT_EQ(resolveTick({}, true, deliveredFlag, std::nullopt, {}), TickState::delivered);
    EXPECT_EQ(resolveTick({}, true, tickMessage(MessageStatus::failed), std::nullopt, {}), TickState::sent);
}

ChatRoom activityRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.createdAt = tickAt("08:00");
    room.updatedAt = tickAt("09:30");
    room.lastMessageId = QStringLiteral("old");
    room.lastMessageAt = tickAt("09:30");
    room.lastMessageContent = QStringLiteral("earlier");
    return room;
}

ChatMessage activityMessage(const char* id, const char* created, const char* content = "hello")
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.createdAt = tickAt(created);
    message.content = QString::fromUtf8(content);
    message.senderId = QStringLiteral("ann");
    message.senderName = QStringLiteral("Ann");
    return message;
}

TEST(RoomActivity, PreviewsFollowPositionTimeAndSkipWhatMustNotShow)
{
    // Placed at 10:05, created at 09:00: previews at 10:05.
    ChatMessage placed = activityMessage("p1", "09:00", "  moved in  ");
    placed.placedAt = tickAt("10:05");
    placed.actorKind = QStringLiteral("human");
    ChatRoom room = roomWithMessageActivity(activityRoom(), placed);
    EXPECT_EQ(room.lastMessageId, QStringLiteral("p1"));
    EXPECT_EQ(room.lastMessageAt, tickAt("10:05"));
    EXPECT_EQ(room.updatedAt, tickAt("10:05"));
    EXPECT_EQ(room.lastMessageContent, QStringLiteral("moved in"));
    EXPECT_EQ(room.lastMessageSender, QStringLiteral("Ann"));
    EXPECT_EQ(room.lastMessageSenderKind, QStringLiteral("human"));
    EXPECT_EQ(room.lastMessageAudience, QStringLiteral("internal"));

    // A private message leaves the preview alone but raises the viewer's activity.
    ChatMessage secret = activityMessage("s1", "11:00");
    secret.audience = QStringLiteral("private");
    const ChatRoom afterSecret = roomWithMessageActivity(room, secret);
    EXPECT_EQ(afterSecret.lastMessageId, QStringLiteral("p1"));
    EXPECT_EQ(afterSecret.viewerLastActivityAt, tickAt("11:00"));
    secret.createdAt = tickAt("10:30");
    EXPECT_EQ(roomWithMessageActivity(afterSecret, secret).viewerLastActivityAt, tickAt("11:00"));

    struct Case
    {
        const char* name;
        ChatMessage message;
    };
    ChatMessage older = activityMessage("h1", "09:00");
    ChatMessage blank = activityMessage("b1", "11:00", "   ");
    ChatMessage deleted = activityMessage("d1", "11:00");
    deleted.isDeleted = true;
    ChatMessage system = activityMessage("y1", "11:00");
    system.messageType = MessageType::system;
    ChatMessage quiet = activityMessage("q1", "11:00");
    quiet.suppressUnread = true;
    for (const Case& c : {Case{"history page", older}, Case{"blank text", blank}, Case{"deleted", deleted},
                          Case{"system", system}, Case{"kept out of unread", quiet}})
        EXPECT_EQ(roomWithMessageActivity(room, c.message).lastMessageId, QStringLiteral("p1")) << c.name;

    quiet.movedAt = tickAt("11:00");
    EXPECT_EQ(previewOf(quiet), QStringLiteral("hello"));
    ChatMessage photo = activityMessage("i1", "11:00", "");
    photo.messageType = MessageType::image;
    EXPECT_EQ(previewOf(photo), QStringLiteral("📷 Photo"));
    photo.messageType = MessageType::audio;
    EXPECT_EQ(previewOf(photo), QStringLiteral("🎤 Voice message"));
}

TEST(RoomActivity, EditsDeletionsAndFetchedLists)
{
    ChatRoom room = roomWithMessageActivity(activityRoom(), activityMessage("m2", "10:00", "first"));
    ChatMessage edited = activityMessage("m2", "10:00", "second");
    EXPECT_EQ(roomWithUpdatedMessage(room, edited).lastMessageContent, QStringLiteral("second"));
    EXPECT_EQ(roomWithUpdatedMessage(room, edited).updatedAt, room.updatedAt);
    edited.isDeleted = true;
    EXPECT_EQ(roomWithUpdatedMessage(room, edited).lastMessageContent, QStringLiteral("first"));

    // Deleting the last message falls back to the latest one with a preview.
    ChatMessage optimistic = activityMessage("local_1", "10:30", "pending");
    optimistic.isOptimistic = true;
    const QList<ChatMessage> held{activityMessage("m0", "09:00", "zero"), activityMessage("m1", "09:40", "one"),
                                  activityMessage("m1b", "09:40", "one too"), optimistic, activityMessage("m2", "10:00")};
    const ChatRoom fallback = roomWithoutDeletedPreview(room, QStringLiteral("m2"), held);
    EXPECT_EQ(fallback.lastMessageId, QStringLiteral("m1"));
    EXPECT_EQ(fallback.lastMessageAt, tickAt("09:40"));
    EXPECT_EQ(fallback.lastMessageContent, QStringLiteral("one"));
    EXPECT_EQ(roomWithoutDeletedPreview(room, QStringLiteral("other"), held).lastMessageId, QStringLiteral("m2"));
    const ChatRoom emptied = roomWithoutDeletedPreview(room, QStringLiteral("m2"), {optimistic});
    EXPECT_EQ(emptied.lastMessageId, QString());
    EXPECT_EQ(emptied.lastMessageContent, QString());
    EXPECT_EQ(emptied.lastMessageAt, room.createdAt);

    // A fetched copy older than what arrived here keeps the local preview...
    ChatRoom local = room;
    local.viewerLastActivityAt = tickAt("10:10");
    ChatRoom fetched = activityRoom(); // last message 09:30, updated 09:30
    fetched.updatedAt = tickAt("09:59");
    QList<ChatRoom> merged = preserveNewerRoomActivity({fetched}, {local});
    EXPECT_EQ(merged[0].lastMessageId, QStringLiteral("m2"));
    EXPECT_EQ(merged[0].lastMessageAt, tickAt("10:00"));
    EXPECT_EQ(merged[0].updatedAt, tickAt("10:00"));
    EXPECT_EQ(merged[0].viewerLastActivityAt, tickAt("10:10"));
    // ...unless the server had already moved on after it.
    fetched.updatedAt = tickAt("10:00");
    merged = preserveNewerRoomActivity({fetched}, {local});
    EXPECT_EQ(merged[0].lastMessageId, QStringLiteral("old"));
    ChatRoom unknown = fetched;
    unknown.id = QStringLiteral("r2");
    EXPECT_EQ(preserveNewerRoomActivity({unknown}, {local})[0].lastMessageId, QStringLiteral("old"));
}

} // namespace
} // namespace tolvik
