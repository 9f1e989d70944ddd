#include "providers/chat/history/room_gap_fill.h"
#include "providers/chat/rooms/room_visits.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "utils/time/iso_time.h"

#include "chat/chat_service.h"
#include "chat_state_backend_fixture.h"
#include "support/record_ids.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage openRoomMessage(const QString& id, const QString& roomId, qint64 seq)
{
    ChatMessage message;
    message.id = id;
    message.roomId = roomId;
    message.senderId = QStringLiteral("u-bob");
    message.content = id;
    message.serverSeqId = seq;
    message.createdAt = parseIsoStrict(QStringLiteral("2024-05-01T10:00:00Z"))->plusMicros(seq * 1000000);
    return message;
}

} // namespace

// The gap fill over the room history stores of the shared fixture, with Bob's room open.
class OpenRoomHistoryTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatStateBackendTest::SetUp();
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
        service->setReceiptGateway([] { return nullptr; });
        OpenRoomHost host;
        host.isAlive = [] { return true; };
        host.selectedChatId = [this] { return selectedChatId; };
        host.selectedChat = [this] { return selectedChat; };
        host.setSelectedChat = [this](const ChatRoom& room) { selectedChat = room; };
        host.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        gapFill = std::make_unique<RoomGapFill>(
            host, *stores, rooms, *cache,
            [this](QString room, qint64 after, qint64 limit) { return api.fetchMessagesSince(room, after, limit); },
            [this](QString room) { return service->markRoomAsRead(room); });
    }

    // `count` messages from Bob, stored by the stand-in with sequences 1..count.
    QList<ChatMessage> storeOnServer(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", roomId}, {"content", id}}, QString());
        }
        QList<ChatMessage> mapped;
        for (const Json& row : backend->roomMessages(roomId))
            mapped.append(*ChatService::mapServerRow(row, std::nullopt));
        return mapped;
    }
    QList<ChatMessage> withSeqs(const QList<ChatMessage>& all, std::initializer_list<std::pair<int, int>> ranges)
    {
        QList<ChatMessage> picked;
        for (const ChatMessage& message : all) {
            for (const auto& [first, last] : ranges) {
                if (*message.serverSeqId >= first && *message.serverSeqId <= last)
                    picked.append(message);
            }
        }
        return picked;
    }
    void openRoom(qint64 unread)
    {
        ChatRoom room;
        room.id = roomId;
        room.name = QStringLiteral("Plans");
        room.unreadCount = unread;
        rooms.setRooms({room});
        selectedChatId = roomId;
        openRoomId = roomId;
        selectedChat = room;
    }
    qsizetype sinceRequests() { return backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "GET").size(); }
    qsizetype readRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/read"), "POST").size();
    }

    test::RecordingAnalytics analytics;
    test::DevBackendAccount bob;
    QString roomId;
    ApiService api{ApiService::Options{[this] { return std::optional<QString>(alice.accessToken); },
                                       [] { return QStringLiteral("UTC"); }, nullptr}};
    std::optional<ChatRoom> selectedChat;
    std::unique_ptr<RoomGapFill> gapFill;
};

TEST_F(OpenRoomHistoryTest, AGapTheServerAnswersEmptyIsSeenOnceAndTheOpenRoomIsThenRead)
{
    const QList<ChatMessage> all = storeOnServer(20);
    stores->dmStoreUpsert(roomId, withSeqs(all, {{1, 10}, {15, 20}}), {});
    openRoom(3);
    backend->clearRequestLog();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", Json::array()}, {"has_more", false}}));

    test::waitForTask(gapFill->fillDetectedGaps(roomId));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "GET");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("after_seq")), QStringLiteral("10"));
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("4"));
    EXPECT_TRUE(stores->existingGapDetector(roomId)->detectGaps().isEmpty());

    // The range counts as seen: a second pass asks nothing.
    test::waitForTask(gapFill->fillDetectedGaps(roomId));
    EXPECT_EQ(sinceRequests(), 1);

    // The open room was read on the server and here.
    EXPECT_EQ(readRequests(), 1);
    const auto cleared = analytics.captured(QStringLiteral("chat_unread_cleared"));
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(cleared[0].properties["reason"], "read_receipt");
    EXPECT_EQ(cleared[0].properties["old_count"], 3);
    EXPECT_EQ(rooms.state().chatRooms.value(0).unreadCount, 0);
    EXPECT_EQ(selectedChat->unreadCount, 0);
    const auto ordering = analytics.captured(QStringLiteral("chat_ordering_issue"));
    ASSERT_EQ(ordering.size(), 1);
}

TEST_F(OpenRoomHistoryTest, FetchedGapRowsFillTheListsAndWhatTheServerLacksStaysAGap)
{
    const QList<ChatMessage> all = storeOnServer(20);
    stores->dmStoreUpsert(roomId, withSeqs(all, {{1, 10}, {15, 20}}), {});
    openRoom(0);
    // The server answers only sequence 12 of 11-14, and 16 beyond the gap.
    Json answer = Json::array();
    for (const Json& row : backend->roomMessages(roomId)) {
        const qint64 seq = row["server_seq_id"].get<qint64>();
        if (seq == 12 || seq == 16)
            answer.push_back(row);
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", answer}, {"has_more", false}}));

    test::waitForTask(gapFill->gapFillRoom(roomId));
    EXPECT_EQ(stores->existingGapDetector(roomId)->detectGaps(), (QList<SeqRange>{{11, 11}, {13, 14}}));
    EXPECT_TRUE(messages.state().messageIds.contains(QStringLiteral("m12")));
    EXPECT_EQ(messages.state().messages.size(), 17);
    EXPECT_EQ(lists.state().messagesByChatId.value(roomId).size(), 17);

    // A room no longer shown gets its cached list but neither the active list nor a read.
    selectedChat.reset();
    selectedChatId.reset();
    openRoomId.reset();
    messages.clearActive();
    backend->clearRequestLog();
    backend->clearOverrides();
    test::waitForTask(gapFill->gapFillRoom(roomId));
    EXPECT_TRUE(stores->existingGapDetector(roomId)->detectGaps().isEmpty());
    EXPECT_EQ(lists.state().messagesByChatId.value(roomId).size(), 20);
    EXPECT_TRUE(messages.state().messages.isEmpty());
    EXPECT_EQ(readRequests(), 0);
}

TEST_F(OpenRoomHistoryTest, AFailedGapReadEndsThePassAndKeepsTheGap)
{
    const QList<ChatMessage> all = storeOnServer(20);
    stores->dmStoreUpsert(roomId, withSeqs(all, {{1, 5}, {8, 10}, {15, 20}}), {});
    openRoom(2);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"), {500, {}, "boom"});
    test::waitForTask(gapFill->gapFillRoom(roomId));
    EXPECT_EQ(sinceRequests(), 1);
    EXPECT_EQ(stores->existingGapDetector(roomId)->detectGaps(), (QList<SeqRange>{{6, 7}, {11, 14}}));
    // The read still follows the pass.
    EXPECT_EQ(readRequests(), 1);
}

TEST_F(OpenRoomHistoryTest, AWideGapIsReadAThousandAtATime)
{
    stores->dmStoreUpsert(roomId, {openRoomMessage("a", roomId, 1), openRoomMessage("b", roomId, 5002)}, {});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", Json::array()}, {"has_more", false}}));
    test::waitForTask(gapFill->gapFillRoomV2(roomId));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "GET");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("after_seq")), QStringLiteral("1"));
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("1000"));
}

TEST(RoomGapFillRows, RowsBelongToTheGapBySequenceAndClearTime)
{
    const std::optional<QString> cleared = QStringLiteral("2024-05-01T10:00:00Z");
    struct Case
    {
        const char* name;
        Json row;
        std::optional<QString> clearedAt;
        bool expected;
    };
    const QList<Case> cases{
        {"inside, never cleared", Json{{"server_seq_id", 12}}, std::nullopt, true},
        {"at the gap's end", Json{{"server_seq_id", 14}, {"created_at", "2024-05-01T11:00:00Z"}}, cleared, true},
        {"past the gap's end", Json{{"server_seq_id", 15}}, std::nullopt, false},
        {"sequence as text", Json{{"server_seq_id", "12"}}, std::nullopt, false},
        {"no sequence", Json{{"id", "x"}}, std::nullopt, false},
        {"created before the clear", Json{{"server_seq_id", 12}, {"created_at", "2024-05-01T09:59:59Z"}}, cleared, false},
        {"created at the clear", Json{{"server_seq_id", 12}, {"created_at", "2024-05-01T10:00:00Z"}}, cleared, true},
        {"unreadable creation time", Json{{"server_seq_id", 12}, {"created_at", "yesterday"}}, cleared, true},
        {"no creation time", Json{{"server_seq_id", 12}}, cleared, true},
        {"unreadable clear time", Json{{"server_seq_id", 12}, {"created_at", "2024-05-01T09:00:00Z"}},
         QStringLiteral("soon"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomGapFill::inGapRange(c.row, 14, c.clearedAt), c.expected) << c.name;
}

TEST(RoomVisitsRules, ReleasingARoomKeepsClearsOrFallsBack)
{
    const QString a = QStringLiteral("a");
    const QString c = QStringLiteral("c");
    struct Case
    {
        std::optional<QString> next;
        std::optional<QString> selected;
        SelectionRelease expected;
    };
    const QList<Case> cases{
        {c, QStringLiteral("b"), SelectionRelease::keep},
        {std::nullopt, std::nullopt, SelectionRelease::keep},
        {a, a, SelectionRelease::keep},
        {std::nullopt, a, SelectionRelease::clear},
        {c, a, SelectionRelease::selectFallback},
    };
    for (const Case& x : cases)
        EXPECT_EQ(selectionAfterRelease(x.next, a, x.selected), x.expected) << x.next.value_or("-").toStdString();
}

} // namespace tolvik
