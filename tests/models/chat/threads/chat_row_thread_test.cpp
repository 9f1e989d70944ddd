#include "models/chat/threads/row_thread.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom rowThreadRoom(const char* id, std::optional<const char*> parent = std::nullopt,
                       std::optional<const char*> source = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.type = ChatRoomType::group;
    if (parent)
        room.parentRoomId = QString::fromLatin1(*parent);
    if (source)
        room.sourceMessageId = QString::fromLatin1(*source);
    return room;
}

ChatMessage rowThreadMessage(const char* id, const char* home = "home", const char* metadata = nullptr)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.roomId = QString::fromLatin1(home);
    message.content = QStringLiteral("hello there");
    if (metadata)
        message.metadata = *parseJson(QString::fromUtf8(metadata));
    return message;
}

// "home" with thread "t1" started on message "m1"; "t2" elsewhere, started on "m9".
struct RowThreadWorld
{
    ChatRoom home = rowThreadRoom("home");
    ChatRoom t1 = rowThreadRoom("t1", "home", "m1");
    ChatRoom t2 = rowThreadRoom("t2", "other", "m9");
    RoomsByMessage bySource{{QStringLiteral("m1"), t1}, {QStringLiteral("m9"), t2}};
    RoomsById rooms{{QStringLiteral("home"), home}, {QStringLiteral("t1"), t1}, {QStringLiteral("t2"), t2}};

    RowThread decide(const ChatMessage& message, const ChatRoom& room, bool locked = false) const
    {
        return rowThread(message, room, bySource, rooms, locked);
    }
};

const char* const kRowThreadPointerToT2 = R"({"thread_reference": {"v": 1, "thread_room_id": "t2", "title": "Plan"}})";
const char* const kRowThreadPr = R"({"pr": {"repo": "acme/app", "number": 3, "state": "open"}})";
const char* const kRowThreadSharedTask = R"({"shared_item": {"type": "task", "id": "k1"}})";

} // namespace

TEST(RowThread, HeadedThreads)
{
    const RowThreadWorld world;
    EXPECT_EQ(threadHeadedBy(rowThreadMessage("m1"), QStringLiteral("home"), world.bySource, world.rooms)->id,
              QStringLiteral("t1"));
    // Never the room the message is shown in.
    EXPECT_EQ(threadHeadedBy(rowThreadMessage("m1"), QStringLiteral("t1"), world.bySource, world.rooms), std::nullopt);
    // A delegation's listed thread wins over the one started on the message; an unlisted one does not.
    EXPECT_EQ(threadHeadedBy(rowThreadMessage("m1", "home", R"({"delegation": {"thread_room_id": "t2"}})"),
                             QStringLiteral("home"), world.bySource, world.rooms)->id,
              QStringLiteral("t2"));
    EXPECT_EQ(threadHeadedBy(rowThreadMessage("m1", "home", R"({"delegation": {"thread_room_id": "gone"}})"),
                             QStringLiteral("home"), world.bySource, world.rooms)->id,
              QStringLiteral("t1"));
    EXPECT_EQ(threadHeadedBy(rowThreadMessage("m2", "home", kRowThreadPointerToT2), QStringLiteral("home"),
                             world.bySource, world.rooms)->id,
              QStringLiteral("t2"));
}

TEST(RowThread, HowTheRowIsDrawn)
{
    const RowThreadWorld world;
    ChatMessage call = rowThreadMessage("m1");
    call.messageType = MessageType::call;
    ChatMessage anchorInThread = rowThreadMessage("m1");
    ChatMessage deletedPr = rowThreadMessage("m5", "home", kRowThreadPr);
    deletedPr.isDeleted = true;
    ChatMessage onlyTheTask = rowThreadMessage("m6", "home", kRowThreadSharedTask);
    onlyTheTask.content = QStringLiteral(" https://app.tolvik.com/tasks/k1 ");
    ChatMessage headsAndShares = rowThreadMessage("m1", "home", kRowThreadSharedTask);

    const struct
    {
        const char* name;
        ChatMessage message;
        ChatRoom room;
        bool locked;
        std::optional<QString> threadId;
        ThreadRowDrawn drawn;
        bool replacesBody;
    } cases[] = {
        {"heads in its home room", rowThreadMessage("m1"), world.home, false, QStringLiteral("t1"),
         ThreadRowDrawn::instead, false},
        {"own anchor inside its thread", anchorInThread, world.t1, false, std::nullopt, ThreadRowDrawn::none, false},
        {"own anchor of an aside, heading another thread", anchorInThread, rowThreadRoom("aside", "home", "m1"), false,
         QStringLiteral("t1"), ThreadRowDrawn::under, false},
        {"call heading a thread", call, world.home, false, QStringLiteral("t1"), ThreadRowDrawn::none, false},
        {"plain message", rowThreadMessage("m2"), world.home, false, std::nullopt, ThreadRowDrawn::none, false},
        {"pointer to another thread", rowThreadMessage("m2", "home", kRowThreadPointerToT2), world.home, false,
         QStringLiteral("t2"), ThreadRowDrawn::instead, true},
        {"reference to the room itself", rowThreadMessage("m2", "t2", kRowThreadPointerToT2), world.t2, false,
         std::nullopt, ThreadRowDrawn::none, true},
        {"pull request", rowThreadMessage("m4", "home", kRowThreadPr), world.home, false, std::nullopt,
         ThreadRowDrawn::instead, true},
        {"deleted pull request", deletedPr, world.home, false, std::nullopt, ThreadRowDrawn::none, false},
        {"text sharing a task", rowThreadMessage("m6", "home", kRowThreadSharedTask), world.home, false, std::nullopt,
         ThreadRowDrawn::under, false},
        {"only a link to the shared task", onlyTheTask, world.home, false, std::nullopt, ThreadRowDrawn::instead, true},
        {"locked shared task", onlyTheTask, world.home, true, std::nullopt, ThreadRowDrawn::none, false},
        {"heads a thread and shares a task", headsAndShares, world.home, false, QStringLiteral("t1"),
         ThreadRowDrawn::under, false},
        {"delegation to a listed thread", rowThreadMessage("m7", "home", R"({"delegation": {"thread_room_id": "t2"}})"),
         world.home, false, QStringLiteral("t2"), ThreadRowDrawn::instead, true},
    };
    for (const auto& row : cases) {
        const RowThread decided = world.decide(row.message, row.room, row.locked);
        EXPECT_EQ(decided.threadId, row.threadId) << row.name;
        EXPECT_EQ(decided.drawn, row.drawn) << row.name;
        EXPECT_EQ(decided.replacesBody, row.replacesBody) << row.name;
    }

    // A placed copy that is the anchor of its home thread heads it natively.
    ChatRoom parent = rowThreadRoom("parent");
    ChatMessage promoted = rowThreadMessage("m1", "t1");
    EXPECT_EQ(rowThread(promoted, parent, world.bySource, world.rooms).drawn, ThreadRowDrawn::instead);
    // A message placed into another thread is drawn with the row under it.
    ChatMessage included = rowThreadMessage("m1", "home");
    const ChatRoom t3 = rowThreadRoom("t3", "home", "m3");
    EXPECT_EQ(rowThread(included, t3, world.bySource, world.rooms).drawn, ThreadRowDrawn::under);

    // A deleted message never yields a shared item or pull request.
    ChatMessage deletedShare = onlyTheTask;
    deletedShare.isDeleted = true;
    EXPECT_EQ(world.decide(deletedShare, world.home).sharedItem, std::nullopt);
    EXPECT_EQ(world.decide(deletedPr, world.home).pullRequest, std::nullopt);
    // A deleted delegation anchor keeps its row in place of the body, so the list draws nothing for it;
    // a deleted message that only heads a thread still draws as a deleted message.
    ChatMessage deletedAnchor = rowThreadMessage("m7", "home", R"({"delegation": {"thread_room_id": "t2"}})");
    deletedAnchor.isDeleted = true;
    EXPECT_TRUE(rowThreadHidesMessage(deletedAnchor, world.decide(deletedAnchor, world.home)));
    ChatMessage deletedHead = rowThreadMessage("m1");
    deletedHead.isDeleted = true;
    EXPECT_FALSE(rowThreadHidesMessage(deletedHead, world.decide(deletedHead, world.home)));
    EXPECT_FALSE(rowThreadHidesMessage(onlyTheTask, world.decide(onlyTheTask, world.home)));

    // A message heading a thread reports no pull request.
    EXPECT_EQ(world.decide(rowThreadMessage("m1", "home", kRowThreadPr), world.home).pullRequest, std::nullopt);
}

TEST(RowThread, PointersRepeatingARow)
{
    const RowThreadWorld world;
    const ChatMessage pointer = rowThreadMessage("p1", "home", kRowThreadPointerToT2);
    EXPECT_TRUE(pointerRepeatsRow(pointer, {QStringLiteral("m9"), QStringLiteral("p1")}, world.bySource, world.rooms));
    // The source message is not in the list.
    EXPECT_FALSE(pointerRepeatsRow(pointer, {QStringLiteral("p1")}, world.bySource, world.rooms));
    // The source message's own thread is another one.
    RoomsByMessage moved = world.bySource;
    moved.insert(QStringLiteral("m9"), world.t1);
    EXPECT_FALSE(pointerRepeatsRow(pointer, {QStringLiteral("m9")}, moved, world.rooms));
    // Shares and unlisted threads never repeat.
    const ChatMessage share = rowThreadMessage(
        "p2", "home", R"({"thread_share": {}, "thread_reference": {"v": 1, "thread_room_id": "t2"}})");
    EXPECT_FALSE(pointerRepeatsRow(share, {QStringLiteral("m9")}, world.bySource, world.rooms));
    const ChatMessage unlisted =
        rowThreadMessage("p3", "home", R"({"thread_reference": {"v": 1, "thread_room_id": "nowhere"}})");
    EXPECT_FALSE(pointerRepeatsRow(unlisted, {QStringLiteral("m9")}, world.bySource, world.rooms));
}

} // namespace tolvik
