#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_crumbs.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

ChatRoom crumbRoom(const QString& id, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = id.toUpper();
    room.parentRoomId = std::move(parent);
    return room;
}

RoomsById crumbIndex(const QList<ChatRoom>& rooms)
{
    RoomsById index;
    for (const ChatRoom& room : rooms)
        index.insert(room.id, room);
    return index;
}

QStringList crumbIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids << room.id;
    return ids;
}

TEST(ThreadCrumbsTest, RoomsAboveWalksParentsOutermostFirstAndStopsAtGapsAndLoops)
{
    const ChatRoom top = crumbRoom("top");
    const ChatRoom mid = crumbRoom("mid", QStringLiteral("top"));
    const ChatRoom leaf = crumbRoom("leaf", QStringLiteral("mid"));
    EXPECT_EQ(crumbIds(roomsAbove(leaf, crumbIndex({top, mid, leaf}))), (QStringList{"top", "mid"}));
    // A top-level room has nothing above it.
    EXPECT_TRUE(roomsAbove(top, crumbIndex({top, mid, leaf})).isEmpty());
    // A parent the index lacks ends the walk before it: nothing is known above.
    EXPECT_TRUE(roomsAbove(leaf, crumbIndex({top, leaf})).isEmpty());
    // The walk keeps what it found below an unknown room.
    const ChatRoom orphan = crumbRoom("mid", QStringLiteral("gone"));
    EXPECT_EQ(crumbIds(roomsAbove(leaf, crumbIndex({orphan, leaf}))), (QStringList{"mid"}));

    // Parent links that loop end at the repetition, and never list the thread itself.
    const ChatRoom a = crumbRoom("a", QStringLiteral("b"));
    const ChatRoom b = crumbRoom("b", QStringLiteral("c"));
    const ChatRoom c = crumbRoom("c", QStringLiteral("a"));
    EXPECT_EQ(crumbIds(roomsAbove(a, crumbIndex({a, b, c}))), (QStringList{"c", "b"}));
    const ChatRoom self = crumbRoom("self", QStringLiteral("self"));
    EXPECT_TRUE(roomsAbove(self, crumbIndex({self})).isEmpty());
}

TEST(ThreadCrumbsTest, MoreThanFiveRoomsShowTheFirstAGapAndTheLast)
{
    QList<ChatRoom> rooms;
    for (int i = 1; i <= 6; ++i)
        rooms << crumbRoom(QStringLiteral("r%1").arg(i));
    const QList<std::optional<ChatRoom>> six = threadCrumbSlots(rooms);
    ASSERT_EQ(six.size(), 3);
    EXPECT_EQ(six[0]->id, "r1");
    EXPECT_FALSE(six[1].has_value());
    EXPECT_EQ(six[2]->id, "r6");

    rooms.removeLast();
    const QList<std::optional<ChatRoom>> five = threadCrumbSlots(rooms);
    ASSERT_EQ(five.size(), 5);
    for (const std::optional<ChatRoom>& slot : five)
        EXPECT_TRUE(slot.has_value());
    EXPECT_TRUE(threadCrumbSlots({}).isEmpty());
}

TEST(ThreadCrumbsTest, LatestReplyLine)
{
    ChatRoom thread = crumbRoom("t", QStringLiteral("room"));
    thread.sourceMessageId = QStringLiteral("m-source");
    thread.lastMessageId = QStringLiteral("m-2");
    thread.lastMessageAt = Instant::fromMicros(1'700'000'000'000'000);
    thread.lastMessageContent = QStringLiteral("  see **the** plan  ");

    EXPECT_EQ(threadLatestReplyLine(thread, QStringLiteral("Ann")), std::optional<QString>("Ann: see the plan"));
    EXPECT_EQ(threadLatestReplyLine(thread, QString()), std::optional<QString>("see the plan"));

    struct Case
    {
        const char* what;
        std::function<void(ChatRoom&)> change;
    };
    const Case none[] = {
        {"the last message is the source", [](ChatRoom& t) { t.lastMessageId = t.sourceMessageId; }},
        {"no time", [](ChatRoom& t) { t.lastMessageAt.reset(); }},
        {"no text", [](ChatRoom& t) { t.lastMessageContent.reset(); }},
        {"empty text", [](ChatRoom& t) { t.lastMessageContent = QString(); }},
        {"blank text", [](ChatRoom& t) { t.lastMessageContent = QStringLiteral("   "); }},
    };
    for (const Case& c : none) {
        ChatRoom changed = thread;
        c.change(changed);
        EXPECT_EQ(threadLatestReplyLine(changed, QStringLiteral("Ann")), std::nullopt) << c.what;
    }
}

} // namespace
} // namespace tolvik
