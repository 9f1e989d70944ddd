#include "models/chat/rooms/chat_room.h"
#include "providers/sharing/share_chat_targets.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ChatRoom shareChatTestRoom(const QString& id, ChatRoomType type = ChatRoomType::group)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.participantIds = {QStringLiteral("me"), QStringLiteral("bo")};
    return room;
}

ChatParticipant shareChatTestMember(const QString& id, const QString& level = QStringLiteral("participate"),
                                    const QString& membership = QStringLiteral("internal"))
{
    ChatParticipant member;
    member.id = id;
    member.accessLevel = level;
    member.membershipClass = membership;
    return member;
}

TEST(ShareableRoomsTest, OnlyRoomsWhereMyPostSeatsTheItem)
{
    QList<ChatRoom> rooms;
    QMap<QString, QList<ChatParticipant>> rosters;
    rooms.append(shareChatTestRoom(QStringLiteral("plain")));
    ChatRoom thread = shareChatTestRoom(QStringLiteral("thread"));
    thread.parentRoomId = QStringLiteral("plain");
    rooms.append(thread);
    rooms.append(shareChatTestRoom(QStringLiteral("mail"), ChatRoomType::mail));
    ChatRoom aggregated = shareChatTestRoom(QStringLiteral("aggregated"));
    aggregated.mailAggregationType = QStringLiteral("inbox");
    rooms.append(aggregated);
    rooms.append(shareChatTestRoom(QStringLiteral("assistant"), ChatRoomType::assistant));
    ChatRoom outside = shareChatTestRoom(QStringLiteral("outside"));
    outside.externalSource = QStringLiteral("whatsapp");
    rooms.append(outside);
    ChatRoom local = shareChatTestRoom(QStringLiteral("local"));
    local.isPending = true;
    rooms.append(local);
    rooms.append(shareChatTestRoom(QStringLiteral("viewer")));
    rosters.insert(QStringLiteral("viewer"), {shareChatTestMember(QStringLiteral("me"), QStringLiteral("view"))});
    rooms.append(shareChatTestRoom(QStringLiteral("external")));
    rosters.insert(QStringLiteral("external"),
                   {shareChatTestMember(QStringLiteral("me"), QStringLiteral("participate"), QStringLiteral("external"))});
    rooms.append(shareChatTestRoom(QStringLiteral("not-in-roster")));
    rosters.insert(QStringLiteral("not-in-roster"), {shareChatTestMember(QStringLiteral("bo"))});
    rooms.append(shareChatTestRoom(QStringLiteral("seated")));
    rosters.insert(QStringLiteral("seated"), {shareChatTestMember(QStringLiteral("me"))});
    ChatRoom notMine = shareChatTestRoom(QStringLiteral("not-mine"));
    notMine.participantIds = {QStringLiteral("bo")};
    rooms.append(notMine);

    QStringList offered;
    for (const ChatRoom& room : shareableRooms(rooms, rosters, QStringLiteral("me")))
        offered.append(room.id);
    // Without a loaded roster the room's own member ids decide.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("plain"), QStringLiteral("seated")}));

    EXPECT_TRUE(shareableRooms(rooms, rosters, std::nullopt).isEmpty());
    EXPECT_TRUE(shareableRooms(rooms, rosters, QString()).isEmpty());
}

} // namespace

} // namespace tolvik
