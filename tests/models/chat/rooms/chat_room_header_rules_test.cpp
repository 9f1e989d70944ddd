#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/room_header_rules.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant headerPerson(const QString& id, const QString& kind = QStringLiteral("user"))
{
    ChatParticipant person;
    person.id = id;
    person.name = id;
    person.actorKind = kind;
    return person;
}

TEST(RoomHeaderRulesTest, MemberSummaryDropsPhoneAndAddressNamesAndSortsIgnoringCase)
{
    EXPECT_EQ(summarizeMemberNames({"Zed", "Bob", "alice", "+44 20 7946 0958", "ops@example.com"}),
              QStringLiteral("alice, Bob, Zed"));
    EXPECT_EQ(summarizeMemberNames({"  Ann  ", "", "12345", "+12345", " "}), QStringLiteral("Ann"));
    EXPECT_EQ(summarizeMemberNames({}), QString());
}

TEST(RoomHeaderRulesTest, MemberSummaryStopsAtEightyCharactersAndCountsTheRest)
{
    const QString forty(40, QLatin1Char('a'));
    const QString thirtyEight(38, QLatin1Char('b'));
    // 40 + 2 + 38 = 80 fits exactly; the next name would pass it.
    EXPECT_EQ(summarizeMemberNames({forty, thirtyEight, "c"}), forty + ", " + thirtyEight + ", +1");
    // The first name is always taken; a later shorter one is not tried after a stop.
    const QString long90(90, QLatin1Char('a'));
    EXPECT_EQ(summarizeMemberNames({long90, "bob", "cy"}), long90 + ", +2");
    const QString seventyEight(78, QLatin1Char('a'));
    EXPECT_EQ(summarizeMemberNames({seventyEight, "bb", "c"}), seventyEight + ", +2");
}

TEST(RoomHeaderRulesTest, CountsAboveNinetyNineShowNinetyNinePlus)
{
    EXPECT_EQ(headerCountText(99), QStringLiteral("99"));
    EXPECT_EQ(headerCountText(100), QStringLiteral("99+"));
    EXPECT_EQ(headerCountText(120), QStringLiteral("99+"));
    EXPECT_EQ(embedMembersText(1), QStringLiteral("1 person"));
    EXPECT_EQ(embedMembersText(7), QStringLiteral("7 people"));
}

TEST(RoomHeaderRulesTest, TheCallButtonShowsWhileLoadingAndThenOnlyWithAnotherHuman)
{
    ChatRoom room;
    room.id = QStringLiteral("r");
    room.type = ChatRoomType::group;
    const std::optional<QString> viewer = QStringLiteral("me");
    const QList<ChatParticipant> withAgent{headerPerson("me"), headerPerson("bot", "agent")};
    EXPECT_TRUE(headerOffersCall(room, false, {}, viewer));
    EXPECT_FALSE(headerOffersCall(room, true, withAgent, viewer));
    EXPECT_TRUE(headerOffersCall(room, true, withAgent + QList<ChatParticipant>{headerPerson("ann")}, viewer));

    ChatRoom embed = room;
    embed.type = ChatRoomType::embed;
    EXPECT_FALSE(headerOffersCall(embed, false, {}, viewer));
    ChatRoom external = room;
    external.externalSource = QString(); // present, even empty, counts as external here
    EXPECT_FALSE(headerOffersCall(external, false, {}, viewer));
}

TEST(RoomHeaderRulesTest, ThreadsAndPendingStandaloneRoomsUseTheThreadTitle)
{
    ChatRoom thread;
    thread.id = QStringLiteral("t");
    thread.parentRoomId = QStringLiteral("p");
    EXPECT_TRUE(headerShowsThreadTitle(thread));
    EXPECT_FALSE(headerIsLocalPlaceholder(thread));

    ChatRoom standalone = thread;
    standalone.id = QStringLiteral("pending-standalone:1700000000000000");
    standalone.isPending = true;
    EXPECT_TRUE(headerIsLocalPlaceholder(standalone));

    ChatRoom group;
    group.id = QStringLiteral("g");
    EXPECT_FALSE(headerShowsThreadTitle(group));
}

} // namespace
} // namespace tolvik
