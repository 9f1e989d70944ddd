#include "models/chat/rooms/chat_list_filter.h"
#include "core/chat/chat_scoping.h"
#include "core/chat/room_work.h"
#include "core/theme/chat_list_geometry.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom listRulesRoom(ChatRoomType type)
{
    ChatRoom room;
    room.id = QStringLiteral("r");
    room.type = type;
    return room;
}

} // namespace

TEST(ChatListRules, FiltersKeepTheRightRooms)
{
    ChatRoom markedUnread = listRulesRoom(ChatRoomType::group);
    markedUnread.markedUnread = true;
    ChatRoom directWithGuests = listRulesRoom(ChatRoomType::direct);
    directWithGuests.hasEmailGuests = true;
    ChatRoom inboundMail = listRulesRoom(ChatRoomType::mail);
    inboundMail.hasInboundEmail = true;
    ChatRoom mirrored = listRulesRoom(ChatRoomType::group);
    mirrored.mirror = RoomMirror{QStringLiteral("C1"), std::nullopt};
    ChatRoom mentioned = listRulesRoom(ChatRoomType::group);
    mentioned.unreadCount = 2;
    mentioned.unreadMentionCount = 1;

    using F = ChatListFilter;
    const struct
    {
        const char* name;
        const ChatRoom& room;
        QList<F> passes;
    } cases[] = {
        {"marked unread", markedUnread, {F::unread, F::groups}},
        {"direct with guests", directWithGuests, {F::people, F::email}},
        {"inbound mail", inboundMail, {F::email}},
        {"mirrored channel", mirrored, {F::groups, F::apps}},
        {"mentioned", mentioned, {F::unread, F::mentions, F::groups}},
    };
    for (const auto& c : cases) {
        for (F filter : {F::unread, F::mentions, F::people, F::groups, F::email, F::apps})
            EXPECT_EQ(matchesChatListFilter(c.room, filter), c.passes.contains(filter))
                << c.name << " filter " << static_cast<int>(filter);
    }
}

TEST(ChatListRules, BadgeCountsByLevelAndTheUpdatesSplit)
{
    ChatRoom room = listRulesRoom(ChatRoomType::group);
    room.unreadCount = 3;
    room.notificationLevel = QStringLiteral("mentions");
    EXPECT_FALSE(countsOnChatBadge(room, false));
    room.unreadMentionCount = 1;
    EXPECT_TRUE(countsOnChatBadge(room, false));

    room.unreadMentionCount = 0;
    room.notificationLevel.reset();
    EXPECT_TRUE(countsOnChatBadge(room, true)) << "no level, inbox";
    room.defaultListSection = ChatListSection::updates;
    EXPECT_FALSE(countsOnChatBadge(room, true)) << "updates section with the split on counts mentions only";
    EXPECT_TRUE(countsOnChatBadge(room, false));
    room.listSection = ChatListSection::inbox;
    EXPECT_TRUE(countsOnChatBadge(room, true)) << "its own section wins over the default";
    room.notificationLevel = QStringLiteral("all");
    room.listSection = ChatListSection::updates;
    EXPECT_TRUE(countsOnChatBadge(room, true)) << "a level of its own is never replaced";
}

TEST(ChatListRules, WorkspaceScoping)
{
    const std::optional<QString> personal = QStringLiteral("p");
    const std::optional<QString> none;
    const std::optional<QString> team = QStringLiteral("t");
    const std::optional<QString> empty = QString();
    EXPECT_EQ(workspaceModeForRoom(none, personal), QStringLiteral("personal"));
    EXPECT_EQ(workspaceModeForRoom(empty, personal), QStringLiteral("personal"));
    EXPECT_EQ(workspaceModeForRoom(personal, personal), QStringLiteral("personal"));
    EXPECT_EQ(workspaceModeForRoom(team, personal), QStringLiteral("t"));

    EXPECT_TRUE(roomBelongsToWorkspace(none, personal, personal));
    EXPECT_TRUE(roomBelongsToWorkspace(personal, personal, personal));
    EXPECT_FALSE(roomBelongsToWorkspace(team, personal, personal));
    EXPECT_TRUE(roomBelongsToWorkspace(team, team, personal));
    EXPECT_FALSE(roomBelongsToWorkspace(none, team, personal));
    EXPECT_FALSE(roomBelongsToWorkspace(personal, team, personal));
}

TEST(ChatListRules, PushTeamHint)
{
    EXPECT_EQ(pushRoomTeamHint(Json{{"is_personal_team", "true"}, {"team_id", "t"}}), QString(""));
    EXPECT_EQ(pushRoomTeamHint(Json{{"is_personal_team", true}}), QString(""));
    EXPECT_EQ(pushRoomTeamHint(Json{{"is_personal_team", "false"}, {"team_id", "t"}}), QStringLiteral("t"));
    EXPECT_EQ(pushRoomTeamHint(Json{{"team_id", 7}}), std::nullopt);
    EXPECT_EQ(pushRoomTeamHint(Json::object()), std::nullopt);
}

TEST(ChatListRules, RoomWorkWordingAndInsets)
{
    const RoomWork work = RoomWork::fromJson(Json::parse(R"({"following": {"tasks": 1, "documents": 2.7}, "own_sharing": -3})"));
    EXPECT_EQ(work, (RoomWork{1, 2, 0}));
    EXPECT_EQ(roomWorkCount(work), QStringLiteral("1 task and 2 documents"));
    EXPECT_EQ(roomWorkOfferText(work), QStringLiteral("Also open the 1 task and 2 documents that still follow this room"));
    EXPECT_EQ(roomWorkCount(RoomWork::fromJson(Json::parse(R"({"following": {"documents": 1}})"))),
              QStringLiteral("1 document"));
    EXPECT_EQ(RoomWork::fromJson(Json::parse(R"({"following": [1], "own_sharing": "2"})")), RoomWork{});
    EXPECT_EQ(roomWorkCount(RoomWork{}), QString());
    EXPECT_EQ(roomOwnSharingNote(0), std::nullopt);
    EXPECT_EQ(roomOwnSharingNote(1), QStringLiteral("1 thing made here was given its own sharing and stays as it is."));
    EXPECT_EQ(roomOwnSharingNote(3), QStringLiteral("3 things made here were given their own sharing and stay as they are."));

    EXPECT_EQ(ChatListGeometry::threadRowInset(0), 36);
    EXPECT_EQ(ChatListGeometry::threadRowInset(1), 36);
    EXPECT_EQ(ChatListGeometry::threadRowInset(2), 48);
    EXPECT_EQ(ChatListGeometry::threadRowInset(5), 60);
}

} // namespace tolvik
