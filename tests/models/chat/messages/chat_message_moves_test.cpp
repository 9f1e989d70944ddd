#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_moves.h"

#include "utils/time/iso_time.h"

#include "support/record_ids.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant movesTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage movesTestMessage(const char* id, std::optional<const char*> movedAt = std::nullopt)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.roomId = QStringLiteral("r1");
    message.createdAt = movesTestAt("2024-05-01T09:00:00Z");
    if (movedAt)
        message.movedAt = movesTestAt(*movedAt);
    return message;
}

ChatMessage movesTestMarker(const char* id, const char* at, Json metadata)
{
    ChatMessage marker = movesTestMessage(id);
    marker.messageType = MessageType::system;
    marker.createdAt = movesTestAt(at);
    marker.metadata = std::move(metadata);
    return marker;
}

Json movesTestMovedMetadata(Json ids)
{
    return {{"system_event", "messages_moved"},
            {"messages_moved", {{"v", 1}, {"move_id", "mv1"}, {"message_ids", std::move(ids)}, {"count", 2}}}};
}

} // namespace

TEST(MessageMoves, MarkersDropWhatTheyMovedAwayUnlessMovedBackLater)
{
    const ChatMessage marker = movesTestMarker("mk", "2024-05-01T10:00:00Z", movesTestMovedMetadata({"m1", "m2"}));
    const QList<ChatMessage> messages{movesTestMessage("m1"), movesTestMessage("m2", "2024-05-01T10:05:00Z"),
                                      movesTestMessage("m3"), marker};
    EXPECT_EQ(test::idsOf(dropMovedMessages(messages)), (QStringList{"m2", "m3", "mk"}));

    // A marker of a move not yet confirmed hides nothing, and the list is handed back as it is.
    Json pending = movesTestMovedMetadata({"m1", "m2"});
    pending["pending_move_request_id"] = "req-1";
    const QList<ChatMessage> local{movesTestMessage("m1"), movesTestMessage("m2"),
                                   movesTestMarker("move-req-1", "2024-05-01T10:00:00Z", pending)};
    const QList<ChatMessage> kept = dropMovedMessages(local);
    EXPECT_TRUE(kept.isSharedWith(local));
    EXPECT_TRUE(movedAwayAt(local).isEmpty());

    // The latest of two markers naming one message wins; a thread move hides its anchor.
    const QList<ChatMessage> twice{
        movesTestMarker("mk1", "2024-05-01T09:00:00Z", movesTestMovedMetadata({"m1"})),
        movesTestMarker("mk2", "2024-05-01T11:00:00Z", movesTestMovedMetadata({"m1"})),
        movesTestMarker("tm", "2024-05-01T08:00:00Z",
                        {{"system_event", "thread_moved"},
                         {"thread_moved", {{"thread_id", "t1"}, {"anchor_message_id", "anchor"}}}}),
        movesTestMessage("m1", "2024-05-01T10:00:00Z"), movesTestMessage("anchor")};
    const QHash<QString, Instant> away = movedAwayAt(twice);
    EXPECT_EQ(away.value(QStringLiteral("m1")), movesTestAt("2024-05-01T11:00:00Z"));
    EXPECT_EQ(away.value(QStringLiteral("anchor")), movesTestAt("2024-05-01T08:00:00Z"));
    EXPECT_EQ(test::idsOf(dropMovedMessages(twice)), (QStringList{"mk1", "mk2", "tm"}));

    // Metadata on a message that is not a system message is no marker.
    ChatMessage text = movesTestMarker("x", "2024-05-01T12:00:00Z", movesTestMovedMetadata({"m3"}));
    text.messageType = MessageType::text;
    EXPECT_TRUE(dropMovedMessages({movesTestMessage("m3"), text}).size() == 2);
}

TEST(MessageMoves, MarkerReading)
{
    Json textCount = movesTestMovedMetadata({"m1", 7, "m2"});
    textCount["messages_moved"]["count"] = "2";
    textCount["messages_moved"]["moved_by_actor_id"] = "u1";
    const std::optional<MovedMarker> marker = movedMarkerOf(movesTestMarker("mk", "2024-05-01T10:00:00Z", textCount));
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->messageIds, (QStringList{"m1", "m2"}));
    EXPECT_EQ(marker->count, 2);
    EXPECT_EQ(marker->movedByActorId, QStringLiteral("u1"));
    EXPECT_EQ(marker->pendingMoveRequestId, std::nullopt);

    EXPECT_EQ(movedMarkerOf(movesTestMarker("mk", "2024-05-01T10:00:00Z", {{"system_event", "messages_moved"}})),
              std::nullopt);
    EXPECT_EQ(movedMarkerOf(movesTestMessage("m1")), std::nullopt);

    const Json thread = {{"system_event", "thread_moved"},
                         {"thread_moved",
                          {{"thread_id", "t1"}, {"to_room_id", "r2"}, {"to_title", ""}, {"call_session_pk", "c9"}}}};
    const std::optional<ThreadMovedMarker> moved = threadMovedMarkerOf(movesTestMarker("tm", "2024-05-01T10:00:00Z", thread));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->toRoomId, QStringLiteral("r2"));
    EXPECT_EQ(moved->toTitle, std::nullopt);
    EXPECT_EQ(moved->anchorMessageId, std::nullopt);
    EXPECT_EQ(moved->callSessionPk, QStringLiteral("c9"));
    Json noThread = thread;
    noThread["thread_moved"]["thread_id"] = "";
    EXPECT_FALSE(threadMovedMarkerOf(movesTestMarker("tm", "2024-05-01T10:00:00Z", noThread)).has_value());
}

TEST(MessageMoves, ServerAnswerAndInboxEvent)
{
    const Json answer = Json::parse(R"({"move_id": "mv1", "target_room_id": "r2", "marker_message_id": "mk1",
        "mode": "place", "moved": [{"message_id": "m1", "server_seq_id": 41, "from_room_id": "r1"},
        {"message_id": 77, "server_seq_id": "42"}, {}, "m3"], "unpinned_message_ids": ["m1", 5]})");
    const MoveResult result = MoveResult::fromJson(answer);
    EXPECT_EQ(result.moveId, QStringLiteral("mv1"));
    EXPECT_EQ(result.targetRoomId, QStringLiteral("r2"));
    EXPECT_EQ(result.markerMessageId, QStringLiteral("mk1"));
    EXPECT_EQ(result.moved, (QList<MovedMessage>{{QStringLiteral("m1"), 41}, {QStringLiteral("77"), std::nullopt},
                                                  {QString(), std::nullopt}}));
    EXPECT_EQ(result.unpinnedMessageIds, QStringList{"m1"});
    const MoveResult empty = MoveResult::fromJson(Json{{"moved", "x"}, {"unpinned_message_ids", 3}});
    EXPECT_TRUE(empty.moved.isEmpty());
    EXPECT_TRUE(empty.unpinnedMessageIds.isEmpty());

    const Json rows = {{"from_room_id", "r1"}, {"message_ids", {"m1"}}, {"messages", {{{"id", "m1"}}, "junk"}}};
    const MovedEvent arrival = MovedEvent::fromInbox(QStringLiteral("r2"), rows);
    EXPECT_FALSE(arrival.isRemoval);
    EXPECT_EQ(arrival.messageIds, QStringList{"m1"});
    ASSERT_EQ(arrival.messages.size(), 1u);
    EXPECT_EQ(arrival.messages[0]["id"], "m1");
    // The source room removes even when rows came; another room without a rows list removes too.
    EXPECT_TRUE(MovedEvent::fromInbox(QStringLiteral("r1"), rows).isRemoval);
    EXPECT_TRUE(MovedEvent::fromInbox(QStringLiteral("r2"), Json{{"from_room_id", "r1"}, {"message_ids", {"m1"}}}).isRemoval);
    EXPECT_EQ(MovedEvent::fromInbox(QStringLiteral("r2"), Json::object()).fromRoomId, QString());
}

TEST(MessageMoves, LocalMarkerUntilTheServerConfirms)
{
    const Instant now = movesTestAt("2024-05-01T10:00:00Z");
    const ChatMessage local = localMoveMarker(QStringLiteral("u1"), QStringLiteral("Ann"), {"m1", "m2"},
                                              QStringLiteral("req-1"), QStringLiteral("r1"), QStringLiteral("r2"),
                                              QStringLiteral("Plans"), now);
    EXPECT_EQ(local.id, QStringLiteral("move-req-1"));
    EXPECT_EQ(local.roomId, QStringLiteral("r1"));
    EXPECT_EQ(local.messageType, MessageType::system);
    EXPECT_EQ(local.senderName, QStringLiteral("Ann"));
    EXPECT_EQ(local.createdAt, now);
    EXPECT_TRUE(local.isOptimistic);
    EXPECT_EQ(local.suppressUnread, true);
    EXPECT_EQ(local.suppressPush, true);
    EXPECT_FALSE(local.countsUnread());
    EXPECT_EQ(*local.metadata, Json::parse(R"({"system_event": "messages_moved",
        "messages_moved": {"v": 1, "move_id": "move-req-1", "message_ids": ["m1", "m2"], "count": 2,
        "to_room_id": "r2", "to_title": "Plans", "moved_by_actor_id": "u1", "unpinned_message_ids": []},
        "pending_move_request_id": "req-1"})"));
    EXPECT_EQ(movedMarkerOf(local)->pendingMoveRequestId, QStringLiteral("req-1"));

    MoveResult result;
    result.unpinnedMessageIds = {QStringLiteral("m2")};
    const ChatMessage confirmed = confirmedMoveMarker(local, result, QStringLiteral("mk-9"));
    EXPECT_EQ(confirmed.id, QStringLiteral("mk-9"));
    EXPECT_FALSE(confirmed.isOptimistic);
    const std::optional<MovedMarker> marker = movedMarkerOf(confirmed);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->pendingMoveRequestId, std::nullopt);
    EXPECT_EQ((*confirmed.metadata)["messages_moved"]["move_id"], "mk-9"); // no move id: the marker id
    EXPECT_EQ((*confirmed.metadata)["messages_moved"]["unpinned_message_ids"], Json::array({"m2"}));
    result.moveId = QStringLiteral("mv-3");
    EXPECT_EQ((*confirmedMoveMarker(local, result, QStringLiteral("mk-9")).metadata)["messages_moved"]["move_id"], "mv-3");
    // Once confirmed, the marker hides what it moved.
    EXPECT_EQ(test::idsOf(dropMovedMessages({movesTestMessage("m1"), confirmed})), QStringList{"mk-9"});
}

} // namespace tolvik
