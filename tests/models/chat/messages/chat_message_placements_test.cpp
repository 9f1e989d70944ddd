#include "models/chat/messages/message_placements.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/time/iso_time.h"

#include "support/record_ids.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant placementTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage placementTestMessage(const char* id, std::optional<const char*> home = "home",
                                 std::optional<qint64> serverSeq = std::nullopt)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    if (home)
        message.roomId = QString::fromLatin1(*home);
    message.senderId = QStringLiteral("other");
    message.content = QStringLiteral("hello");
    message.createdAt = placementTestAt("2024-05-01T10:00:00Z");
    message.serverSeqId = serverSeq;
    return message;
}

ChatMessage placementTestPlaced(const char* id, std::optional<qint64> placementSeq, const char* home = "home")
{
    ChatMessage message = placementTestMessage(id, home, 900);
    message.placementSeqId = placementSeq;
    message.placedAt = placementTestAt("2024-05-01T11:00:00Z");
    message.placedByActorId = QStringLiteral("placer");
    return message;
}

ChatRoom placementTestThread(std::optional<qint64> serverReplyCount = std::nullopt)
{
    ChatRoom thread;
    thread.id = QStringLiteral("thread");
    thread.parentRoomId = QStringLiteral("home");
    thread.sourceMessageId = QStringLiteral("anchor");
    thread.replyCount = serverReplyCount;
    return thread;
}

} // namespace

TEST(MessagePlacements, PlacedCopiesUseTheirRoomsSequence)
{
    const QString thread = QStringLiteral("thread");
    const ChatMessage homeless = placementTestMessage("m1", std::nullopt, 7);
    EXPECT_FALSE(isPlacedIn(homeless, thread));
    EXPECT_EQ(roomSeqOf(homeless, thread), 7);

    const ChatMessage native = placementTestMessage("m2", "thread", 8);
    EXPECT_FALSE(isPlacedIn(native, thread));
    EXPECT_EQ(roomSeqOf(native, thread), 8);
    EXPECT_TRUE(countsInRoom(native, thread));

    const ChatMessage placed = placementTestPlaced("m3", 40);
    EXPECT_TRUE(isPlacedIn(placed, thread));
    EXPECT_EQ(roomSeqOf(placed, thread), 40);
    EXPECT_EQ(roomSeqOf(placed, QStringLiteral("home")), 900);
    EXPECT_TRUE(countsInRoom(placed, thread));

    const ChatMessage unconfirmed = placementTestPlaced("m4", std::nullopt);
    EXPECT_EQ(roomSeqOf(unconfirmed, thread), std::nullopt);
    EXPECT_FALSE(countsInRoom(unconfirmed, thread));
    EXPECT_TRUE(countsInRoom(unconfirmed, QStringLiteral("home")));

    const QMap<QString, QList<ChatMessage>> byRoom{{QStringLiteral("b"), {native, placed}},
                                                   {QStringLiteral("a"), {placed}},
                                                   {QStringLiteral("c"), {homeless}}};
    EXPECT_EQ(roomsHoldingMessage(byRoom, QStringLiteral("m3")), (QStringList{"a", "b"}));
    EXPECT_TRUE(roomsHoldingMessage(byRoom, QStringLiteral("none")).isEmpty());
}

TEST(MessagePlacements, ReplyCountsAndTheirLabel)
{
    ChatMessage deleted = placementTestMessage("deleted", "thread");
    deleted.isDeleted = true;
    ChatMessage system = placementTestMessage("system", "thread");
    system.messageType = MessageType::system;
    ChatMessage streaming = placementTestMessage("streaming", "thread");
    streaming.generationStatus = AgentGenerationStatus::streaming;
    const QList<ChatMessage> notReplies{placementTestPlaced("anchor", 1), placementTestPlaced("unconfirmed", std::nullopt),
                                        deleted, system, streaming};
    QList<ChatMessage> fourReplies = notReplies;
    for (const char* id : {"r1", "r2", "r3"})
        fourReplies << placementTestMessage(id, "thread");
    fourReplies << placementTestPlaced("placed-reply", 5);

    EXPECT_EQ(replyCount(notReplies, placementTestThread()), 0);
    EXPECT_EQ(replyCount(fourReplies, placementTestThread()), 4);

    struct Case
    {
        std::optional<qint64> server;
        bool withReplies;
        std::optional<qint64> shown;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {3, true, 4, QStringLiteral("4 replies")},
        {9, true, 9, QStringLiteral("9 replies")},
        {std::nullopt, false, std::nullopt, std::nullopt},
        {0, false, 0, QStringLiteral("No replies yet")},
        {1, false, 1, QStringLiteral("1 reply")},
        {std::nullopt, true, 4, QStringLiteral("4 replies")},
    };
    for (const Case& c : cases) {
        const QList<ChatMessage>& messages = c.withReplies ? fourReplies : notReplies;
        const std::optional<qint64> shown = threadReplyCount(placementTestThread(c.server), messages);
        EXPECT_EQ(shown, c.shown) << c.server.value_or(-1);
        EXPECT_EQ(replyCountLabel(shown), c.label) << c.server.value_or(-1);
    }

    // Without any count, a last message still says the room has a reply.
    ChatRoom quiet = placementTestThread();
    EXPECT_FALSE(roomHasReply(quiet, {}));
    quiet.lastMessageAt = placementTestAt("2024-05-01T10:00:00Z");
    EXPECT_TRUE(roomHasReply(quiet, {}));
    EXPECT_FALSE(roomHasReply(placementTestThread(0), {}));
    EXPECT_TRUE(roomHasReply(placementTestThread(0), fourReplies));
}

TEST(MessagePlacements, ArrivalRaisesUnreadOnlyPastTheReadPointAndNotForTheViewer)
{
    const QString viewer = QStringLiteral("viewer");
    const ChatMessage placed = placementTestPlaced("m1", 13);
    ChatMessage own = placed;
    own.senderId = viewer;
    ChatMessage quiet = placed;
    quiet.suppressUnread = true;

    struct Case
    {
        const char* what;
        std::optional<QString> arrivedBy;
        ChatMessage message;
        std::optional<qint64> readSeq;
        std::optional<qint64> seq;
        bool open;
        bool counts;
    };
    const Case cases[] = {
        {"past the read point", QStringLiteral("placer"), placed, 12, 13, false, true},
        {"at the read point", QStringLiteral("placer"), placed, 12, 12, false, false},
        {"no read point", std::nullopt, placed, std::nullopt, 13, false, true},
        {"no sequence", QStringLiteral("placer"), placed, std::nullopt, std::nullopt, false, false},
        {"room open", QStringLiteral("placer"), placed, std::nullopt, 13, true, false},
        {"placed by the viewer", viewer, placed, std::nullopt, 13, false, false},
        {"sent by the viewer", QStringLiteral("placer"), own, std::nullopt, 13, false, false},
        {"suppressed", QStringLiteral("placer"), quiet, std::nullopt, 13, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrivalCountsUnread(c.arrivedBy, c.message, c.readSeq, c.seq, viewer, c.open), c.counts) << c.what;

    EXPECT_EQ(arrivedByOf(placed, QStringLiteral("thread")), QStringLiteral("placer"));
    ChatMessage moved = placementTestMessage("m2", "thread");
    moved.movedAt = placementTestAt("2024-05-01T12:00:00Z");
    moved.movedByActorId = QStringLiteral("mover");
    EXPECT_EQ(arrivedByOf(moved, QStringLiteral("thread")), QStringLiteral("mover"));
    EXPECT_EQ(arrivedByOf(placementTestMessage("m3", "thread"), QStringLiteral("thread")), std::nullopt);
}

TEST(MessagePlacements, UpdatesCountOnceForReadableMessagesPastTheReadPoint)
{
    const std::optional<QString> viewer = QStringLiteral("viewer");
    const QString thread = QStringLiteral("thread");
    const ChatMessage placed = placementTestPlaced("m1", 13);
    ChatMessage movedByViewer = placementTestMessage("m2", "thread", 20);
    movedByViewer.movedByActorId = viewer;

    EXPECT_TRUE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 12, placed, thread, {}));
    EXPECT_TRUE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 0, placed, thread, {}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 13, placed, thread, {}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(viewer, true, 0, placed, thread, {}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(std::nullopt, false, 0, placed, thread, {}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 0, placed, thread, {QStringLiteral("m1")}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 0, movedByViewer, thread, {}));
    EXPECT_FALSE(UnreadOnIncomingMessage::countsOnUpdate(viewer, false, 0, placementTestPlaced("m3", std::nullopt),
                                                         thread, {}));
}

TEST(MessagePlacements, PlacementEventsBecomeRows)
{
    const Json data = {{"message", {{"id", "m1"}, {"room_id", "home"}, {"server_seq_id", 900}}},
                       {"placement",
                        {{"server_seq_id", 40}, {"created_at", "2024-05-01T11:00:00Z"}, {"created_by_actor_id", "placer"}}}};
    const std::optional<Json> row = placedRowFrom(data);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)["placement_seq_id"], 40);
    EXPECT_EQ((*row)["placed_at"], "2024-05-01T11:00:00Z");
    EXPECT_EQ((*row)["placed_by_actor_id"], "placer");
    EXPECT_EQ((*row)["server_seq_id"], 900);
    EXPECT_EQ(placedByFrom(data), QStringLiteral("placer"));

    // Wrong-typed placement values are left out; no message object means no row.
    const Json odd = {{"message", {{"id", "m1"}}},
                      {"placement", {{"server_seq_id", "40"}, {"created_at", 5}, {"created_by_actor_id", 7}}}};
    EXPECT_EQ(*placedRowFrom(odd), (Json{{"id", "m1"}}));
    EXPECT_EQ(placedByFrom(odd), std::nullopt);
    EXPECT_EQ(placedRowFrom(Json{{"message", "m1"}}), std::nullopt);
    EXPECT_EQ(*placedRowFrom(Json{{"message", {{"id", "m1"}}}, {"placement", nullptr}}), (Json{{"id", "m1"}}));
}

TEST(MessagePlacements, ThreadAnchorMovesToTheFrontOnlyAsAPlacedCopy)
{
    const ChatRoom thread = placementTestThread();
    const ChatMessage anchor = placementTestPlaced("anchor", 1);
    const QList<ChatMessage> later{placementTestMessage("a", "thread"), placementTestMessage("b", "thread"),
                                   placementTestMessage("c", "thread"), anchor, placementTestMessage("d", "thread")};
    EXPECT_EQ(test::idsOf(threadAnchorFirst(later, thread)), (QStringList{"anchor", "a", "b", "c", "d"}));

    const QList<ChatMessage> first{anchor, placementTestMessage("a", "thread")};
    EXPECT_EQ(test::idsOf(threadAnchorFirst(first, thread)), test::idsOf(first));
    // A copy whose home is the thread is not the placed anchor.
    const QList<ChatMessage> nativeCopy{placementTestMessage("a", "thread"), placementTestMessage("anchor", "thread")};
    EXPECT_EQ(test::idsOf(threadAnchorFirst(nativeCopy, thread)), (QStringList{"a", "anchor"}));
    ChatRoom standalone = thread;
    standalone.sourceMessageId.reset();
    EXPECT_EQ(test::idsOf(threadAnchorFirst(later, standalone)), test::idsOf(later));
}

TEST(MessagePlacements, PatchedCopiesKeepEachRoomsPlacement)
{
    const ChatMessage roomCopy = placementTestPlaced("m1", 40);
    ChatMessage edited = placementTestMessage("m1", "home", 900);
    edited.content = QStringLiteral("edited");
    edited.placedByActorId = QStringLiteral("someone");

    const ChatMessage patched = withPlacementOf(edited, roomCopy);
    EXPECT_EQ(patched.content, QStringLiteral("edited"));
    EXPECT_EQ(patched.placementSeqId, 40);
    EXPECT_EQ(patched.placedAt, roomCopy.placedAt);
    EXPECT_EQ(patched.placedByActorId, std::nullopt);

    // The home room's copy has no placement: the placement of the new copy goes.
    const ChatMessage home = withPlacementOf(roomCopy, placementTestMessage("m1", "home", 900));
    EXPECT_EQ(home.placementSeqId, std::nullopt);
    EXPECT_EQ(home.placedAt, std::nullopt);

    const ChatMessage same = withPlacementOf(roomCopy, roomCopy);
    EXPECT_EQ(same.placedByActorId, QStringLiteral("placer"));
}

TEST(MessagePlacements, RolesInATranscript)
{
    ChatRoom parent;
    parent.id = QStringLiteral("home");
    ChatRoom thread = placementTestThread();
    thread.lastMessageAt = placementTestAt("2024-05-01T10:00:00Z");
    // "promoted" lives in thread t2, which was started on it, and is shown in t2's parent.
    ChatRoom t2 = thread;
    t2.id = QStringLiteral("t2");
    t2.sourceMessageId = QStringLiteral("promoted");
    const RoomsByMessage bySource = threadsBySourceMessage({thread, t2});

    EXPECT_EQ(placementRole(placementTestMessage("m", "home"), parent, bySource), PlacementRole::native);
    EXPECT_EQ(placementRole(placementTestMessage("m", std::nullopt), thread, bySource), PlacementRole::native);
    EXPECT_EQ(placementRole(placementTestPlaced("anchor", 1), thread, bySource), PlacementRole::ownAnchor);
    EXPECT_EQ(placementRole(placementTestPlaced("promoted", 2, "t2"), parent, bySource), PlacementRole::promotedAnchor);
    EXPECT_EQ(placementRole(placementTestPlaced("other", 3), thread, bySource), PlacementRole::included);
}

} // namespace tolvik
