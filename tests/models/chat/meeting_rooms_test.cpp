#include "models/chat/rooms/meeting_rooms.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom meetingRoom(const char* id, ChatRoomType type, std::optional<qint64> lastSeconds = std::nullopt)
{
    ChatRoom room;
    room.id = QLatin1String(id);
    room.name = QLatin1String(id);
    room.type = type;
    room.teamId = QStringLiteral("w1");
    room.visibility = RoomVisibility::workspace;
    if (lastSeconds)
        room.lastMessageAt = Instant::fromSeconds(*lastSeconds);
    return room;
}

QStringList roomIds(const QList<ChatRoom>& rooms)
{
    QStringList out;
    for (const ChatRoom& room : rooms)
        out.append(room.id);
    return out;
}

TEST(MeetingRooms, PickableTypesOrderAndRecordableFilters)
{
    const RoomDisplayName name = [](const ChatRoom& room) { return room.name.value_or(QString()); };
    QList<ChatRoom> rooms;
    for (ChatRoomType type : {ChatRoomType::mail, ChatRoomType::contact, ChatRoomType::meeting, ChatRoomType::assistant,
                              ChatRoomType::document, ChatRoomType::embed, ChatRoomType::unknown})
        rooms.append(meetingRoom("never", type, 50));
    rooms.append(meetingRoom("old", ChatRoomType::group, 10));
    rooms.append(meetingRoom("quiet", ChatRoomType::team));
    rooms.append(meetingRoom("new", ChatRoomType::direct, 30));
    ChatRoom outside = meetingRoom("outside", ChatRoomType::group, 40);
    outside.externalSource = QStringLiteral("slack");
    rooms.append(outside);

    EXPECT_EQ(roomIds(pickableRooms(rooms, QString(), name)), (QStringList{"new", "old", "quiet"}));
    EXPECT_EQ(roomIds(pickableRooms(rooms, QStringLiteral(" NEV "), name)), QStringList{});
    EXPECT_EQ(roomIds(pickableRooms(rooms, QStringLiteral("OL"), name)), QStringList{"old"});

    ChatRoom otherTeam = meetingRoom("team2", ChatRoomType::group, 1);
    otherTeam.teamId = QStringLiteral("w2");
    ChatRoom privateRoom = meetingRoom("private", ChatRoomType::group, 2);
    privateRoom.visibility = RoomVisibility::private_;
    ChatRoom thread = meetingRoom("thread", ChatRoomType::group, 3);
    thread.parentRoomId = QStringLiteral("old");
    ChatRoom viewOnly = meetingRoom("view", ChatRoomType::group, 4);
    viewOnly.viewerAccessLevel = QStringLiteral("view");
    ChatRoom left = meetingRoom("left", ChatRoomType::group, 5);
    left.leftAt = Instant::fromSeconds(6);
    rooms += {otherTeam, privateRoom, thread, viewOnly, left};
    EXPECT_EQ(roomIds(recordableRooms(rooms, QString(), name, QStringLiteral("w1"))), (QStringList{"new", "old", "quiet"}));
}

ChatParticipant meetingMember(const char* id, const char* membership, const char* kind = "user")
{
    ChatParticipant p;
    p.id = QLatin1String(id);
    p.membershipClass = QLatin1String(membership);
    p.actorKind = QLatin1String(kind);
    return p;
}

TEST(MeetingRooms, GuestsAndTheViewerAsGuest)
{
    ChatRoom flagged = meetingRoom("r", ChatRoomType::group);
    flagged.hasExternalParticipants = true;
    const ChatRoom plain = meetingRoom("p", ChatRoomType::group);
    const QString me = QStringLiteral("me");
    const QList<ChatParticipant> internalMe = {meetingMember("me", "internal")};

    EXPECT_TRUE(roomHasGuests(flagged, internalMe, me));
    EXPECT_FALSE(roomHasGuests(flagged, {}, me)); // participants not loaded yet
    EXPECT_FALSE(roomHasGuests(flagged, {meetingMember("me", "external")}, me));
    EXPECT_FALSE(roomHasGuests(std::nullopt, internalMe, me));
    EXPECT_TRUE(roomHasGuests(plain, internalMe + QList{meetingMember("g", "external")}, me));
    EXPECT_FALSE(roomHasGuests(plain, internalMe + QList{meetingMember("bot", "external", "agent")}, me));

    EXPECT_TRUE(viewerIsRoomGuest({meetingMember("me", "external")}, me));
    EXPECT_FALSE(viewerIsRoomGuest(internalMe, me));
    EXPECT_FALSE(viewerIsRoomGuest({meetingMember("me", "external")}, QString()));
    EXPECT_FALSE(viewerIsRoomGuest({}, me));
}

} // namespace
} // namespace tolvik
