#include "models/chat/rooms/chat_lenses.h"

#include "models/chat/rooms/chat_room.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom lensRoom(const QString& id, ChatRoomType type = ChatRoomType::group)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    return room;
}

ChatRoom lensMailRoom(const QString& id, qint64 internalMembers)
{
    ChatRoom room = lensRoom(id, ChatRoomType::mail);
    room.hasInboundEmail = true;
    room.internalMemberCount = internalMembers;
    return room;
}

TEST(ChatLensesTest, GatesTurnTheChosenLensIntoTheShownOne)
{
    const ChatLensGates none{false, false};
    const ChatLensGates calendar{true, false};
    const ChatLensGates split{false, true};
    const ChatLensGates both{true, true};
    struct Case
    {
        ChatListLens chosen;
        ChatLensGates gates;
        ChatListLens shown;
    };
    const Case cases[] = {
        {ChatListLens::calls, calendar, ChatListLens::chats},
        {ChatListLens::calls, both, ChatListLens::inbox},
        {ChatListLens::calls, none, ChatListLens::calls},
        {ChatListLens::calls, split, ChatListLens::calls},
        {ChatListLens::updates, none, ChatListLens::chats},
        {ChatListLens::inbox, calendar, ChatListLens::chats},
        {ChatListLens::updates, split, ChatListLens::updates},
        {ChatListLens::chats, split, ChatListLens::inbox},
        {ChatListLens::mail, both, ChatListLens::inbox},
        {ChatListLens::mail, none, ChatListLens::mail},
        {ChatListLens::archived, none, ChatListLens::archived},
        {ChatListLens::archived, both, ChatListLens::archived},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lensForGate(c.chosen, c.gates), c.shown)
            << chatListLensLabel(c.chosen).toStdString() << " calendar " << c.gates.calendar << " split "
            << c.gates.inboxUpdates;
}

TEST(ChatLensesTest, OrderFollowsTheGatesAndSteppingStopsAtEitherEnd)
{
    using L = ChatListLens;
    EXPECT_EQ(chatLensOrder({false, false}), (QList<L>{L::chats, L::calls, L::mail, L::archived}));
    EXPECT_EQ(chatLensOrder({true, false}), (QList<L>{L::chats, L::mail, L::archived}));
    EXPECT_EQ(chatLensOrder({false, true}), (QList<L>{L::inbox, L::updates, L::calls, L::archived}));
    EXPECT_EQ(chatLensOrder({true, true}), (QList<L>{L::inbox, L::updates, L::archived}));

    const QList<L> order = chatLensOrder({false, false});
    EXPECT_EQ(chatLensStep(order, L::chats, 1), L::calls);
    EXPECT_EQ(chatLensStep(order, L::mail, -1), L::calls);
    EXPECT_EQ(chatLensStep(order, L::archived, 1), std::nullopt);
    EXPECT_EQ(chatLensStep(order, L::chats, -1), std::nullopt);
    EXPECT_EQ(chatLensStep(order, L::inbox, 1), std::nullopt) << "a lens the order lacks steps nowhere";
}

TEST(ChatLensesTest, RoomsBelongToLensesAndSubFilters)
{
    const ChatRoom soloMail = lensMailRoom(QStringLiteral("m1"), 1);
    const ChatRoom sharedMail = lensMailRoom(QStringLiteral("m2"), 2);
    EXPECT_TRUE(roomInLens(soloMail, ChatListLens::mail));
    EXPECT_TRUE(roomInLens(soloMail, ChatListLens::inbox));
    EXPECT_FALSE(roomInLens(soloMail, ChatListLens::chats));
    EXPECT_TRUE(roomInLens(sharedMail, ChatListLens::chats));
    EXPECT_TRUE(roomInLens(sharedMail, ChatListLens::mail));

    // No section of its own nor a default: inbox.
    const ChatRoom plain = lensRoom(QStringLiteral("p"));
    EXPECT_EQ(chatListSectionOf(plain), ChatListSection::inbox);
    EXPECT_TRUE(roomInLens(plain, ChatListLens::inbox));
    EXPECT_FALSE(roomInLens(plain, ChatListLens::updates));
    EXPECT_FALSE(roomInLens(plain, ChatListLens::calls));
    EXPECT_FALSE(roomInLens(plain, ChatListLens::archived));
    // Its own section wins over the default.
    ChatRoom moved = lensRoom(QStringLiteral("u"));
    moved.defaultListSection = ChatListSection::updates;
    EXPECT_TRUE(roomInLens(moved, ChatListLens::updates));
    moved.listSection = ChatListSection::inbox;
    EXPECT_TRUE(roomInLens(moved, ChatListLens::inbox));

    const ChatRoom team = lensRoom(QStringLiteral("t"), ChatRoomType::team);
    EXPECT_TRUE(roomInLens(team, ChatListLens::chats)) << "listed under All";
    EXPECT_FALSE(matchesChatSubtab(team, ChatSubtab::groups));
    EXPECT_TRUE(matchesChatSubtab(lensRoom(QStringLiteral("g")), ChatSubtab::groups));
    EXPECT_TRUE(matchesChatSubtab(lensRoom(QStringLiteral("d"), ChatRoomType::direct), ChatSubtab::dms));
    EXPECT_FALSE(matchesChatSubtab(lensRoom(QStringLiteral("d"), ChatRoomType::direct), ChatSubtab::groups));
    ChatRoom marked = lensRoom(QStringLiteral("r"));
    EXPECT_FALSE(matchesChatSubtab(marked, ChatSubtab::unread));
    marked.markedUnread = true;
    EXPECT_TRUE(matchesChatSubtab(marked, ChatSubtab::unread));
    ChatRoom unreadSoloMail = soloMail;
    unreadSoloMail.unreadCount = 3;
    EXPECT_FALSE(matchesChatSubtab(unreadSoloMail, ChatSubtab::unread)) << "outside the Chats lens";
}

TEST(ChatLensesTest, PillCountsCountTheirOwnRooms)
{
    ChatRoom soloMail = lensMailRoom(QStringLiteral("m1"), 1);
    soloMail.unreadCount = 2;
    ChatRoom sharedMail = lensMailRoom(QStringLiteral("m2"), 2);
    sharedMail.unreadCount = 5;
    const ChatRoom quietMail = lensMailRoom(QStringLiteral("m3"), 1);
    EXPECT_EQ(unreadMailCount({soloMail, sharedMail, quietMail}), 1);

    ChatRoom update = lensRoom(QStringLiteral("u1"));
    update.defaultListSection = ChatListSection::updates;
    update.markedUnread = true;
    ChatRoom readUpdate = lensRoom(QStringLiteral("u2"));
    readUpdate.listSection = ChatListSection::updates;
    ChatRoom threadUpdate = update;
    threadUpdate.id = QStringLiteral("u3");
    threadUpdate.parentRoomId = QStringLiteral("u1");
    ChatRoom archivedUpdate = update;
    archivedUpdate.id = QStringLiteral("u4");
    archivedUpdate.isArchived = true;
    ChatRoom unsectioned = lensRoom(QStringLiteral("n"));
    unsectioned.unreadCount = 4;
    EXPECT_EQ(unreadUpdatesCount({update, readUpdate, threadUpdate, archivedUpdate, unsectioned}), 1);

    EXPECT_EQ(archivedLensCount({archivedUpdate, threadUpdate}), 1);
}

TEST(ChatLensesTest, TextsOfLensesAndFilters)
{
    EXPECT_EQ(chatLensSearchHint(ChatListLens::mail), QStringLiteral("Search mail..."));
    EXPECT_EQ(chatLensSearchHint(ChatListLens::inbox), QStringLiteral("Search chats..."));
    EXPECT_EQ(chatLensSearchHint(ChatListLens::archived), QStringLiteral("Search archived chats..."));
    EXPECT_EQ(chatLensEmptyText(ChatListLens::chats, false), QStringLiteral("No chats yet"));
    EXPECT_EQ(chatLensEmptyText(ChatListLens::inbox, true), QStringLiteral("No matching chats"));
    EXPECT_EQ(chatLensEmptyText(ChatListLens::updates, false), QStringLiteral("No updates yet"));
    EXPECT_EQ(chatLensEmptyText(ChatListLens::archived, false), QStringLiteral("No archived chats"));
    EXPECT_EQ(chatLensEmptyText(ChatListLens::archived, true), QStringLiteral("No matching archived chats"));

    QStringList pills;
    for (const ChatFilterPillSpec& pill : chatFilterPills())
        pills << pill.label;
    EXPECT_EQ(pills, (QStringList{"All", "Unread", "DMs", "Groups"}));
    EXPECT_EQ(chatListFilterLabel(ChatListFilter::email), QStringLiteral("Email"));
    EXPECT_EQ(chatListFilterLabel(ChatListFilter::mentions), QStringLiteral("Mentions"));
    ASSERT_EQ(chatListFilterGroups().size(), 2);
    EXPECT_EQ(chatListFilterGroups()[0].caption, QStringLiteral("Status"));
    EXPECT_EQ(chatListFilterGroups()[1].options.size(), 4);
}

} // namespace
} // namespace tolvik
