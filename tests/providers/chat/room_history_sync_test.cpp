#include "providers/chat/history/room_history_sync.h"

#include "chat_state_backend_fixture.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "support/pump_until.h"
#include "support/record_ids.h"
#include "utils/memory/heap_trim.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

class RoomHistorySyncTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("R"), QString(), alice.userId,
                                     {alice.userId});
    }
    void send(const char* id)
    {
        test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")),
                                                   Json{{"id", id}, {"room_id", roomId.toStdString()}, {"content", id}}));
    }
    QStringList historyQueries()
    {
        QStringList out;
        for (const QString& path : {QStringLiteral("/api/v1/chat/messages"), QStringLiteral("/api/v1/chat/since")}) {
            for (const devbackend::HttpRequest& request : backend->requestsTo(path, "GET")) {
                const QUrlQuery query(request.query);
                out.append(path.section(QLatin1Char('/'), -1) + QStringLiteral(" limit=")
                           + query.queryItemValue(QStringLiteral("limit")));
            }
        }
        return out;
    }
    static Json reconcilePage(const Json& rows, bool hasMore, const char* nextCursor)
    {
        Json page{{"messages", rows}, {"has_more", hasMore}};
        if (nextCursor)
            page["next_cursor"] = nextCursor;
        page["next_cursor_id"] = "m9";
        return page;
    }

    QString roomId;
};

TEST_F(RoomHistorySyncTest, SyncedPagesFetchByWhatTheRoomHolds)
{
    send("s1");
    send("s2");
    // Nothing stored, no union: nothing fetched, still a finished sync.
    EXPECT_TRUE(test::waitForTask(history->syncMessagesInBackground(roomId, std::nullopt, false)));
    EXPECT_TRUE(historyQueries().isEmpty());

    // Nothing stored, union on: the newest 100 only.
    EXPECT_TRUE(test::waitForTask(history->syncMessagesInBackground(roomId)));
    EXPECT_EQ(historyQueries(), QStringList{"messages limit=100"});
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(roomId)), (QStringList{"s1", "s2"}));
    EXPECT_TRUE(test::waitForTask(cache->messages().getMessageById(QStringLiteral("s2"))).has_value());

    // Rows stored: what came after them, then the newest page of 30.
    backend->clearRequestLog();
    send("s3");
    EXPECT_TRUE(test::waitForTask(history->syncMessagesInBackground(roomId)));
    EXPECT_EQ(historyQueries(), (QStringList{"messages limit=30", "since limit=100"}));
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(roomId)), (QStringList{"s1", "s2", "s3"}));
}

TEST_F(RoomHistorySyncTest, AFailedFetchIsRecordedAsAFailedSync)
{
    send("s1");
    test::waitForTask(history->syncChatMessages(roomId));
    ASSERT_EQ(syncHealth.size(), 1);
    EXPECT_EQ(syncHealth[0], roomId + QStringLiteral(" ok public-api"));

    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    refused.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"), refused);
    syncTrigger = QStringLiteral("reconnect");
    test::waitForTask(history->syncChatMessages(roomId));
    ASSERT_EQ(syncHealth.size(), 2);
    EXPECT_EQ(syncHealth[1], roomId + QStringLiteral(" failed reconnect: chat sync failed"));
    const QUrlQuery asked(backend->requestsTo(QStringLiteral("/api/v1/chat/since")).last().query);
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("reason")), QStringLiteral("reconnect"));
}

TEST_F(RoomHistorySyncTest, SyncedPageKeepsUnechoedRowsOfTheOpenRoomAndMarksItsLoadState)
{
    selectedChatId = roomId;
    openRoomId = roomId;
    // Zero rows with nothing on screen: loaded and empty.
    test::waitForTask(history->applySyncedMessages(roomId, {}, {}, std::nullopt));
    EXPECT_EQ(openRoomLoads, QList<bool>{false});

    ChatMessage optimistic = message(QStringLiteral("local-1"), roomId, std::nullopt, "2030-01-01T00:00:00Z");
    optimistic.isOptimistic = true;
    optimistic.status = MessageStatus::pending;
    messages.setActiveMessages({optimistic});
    send("s1");
    EXPECT_TRUE(test::waitForTask(history->syncMessagesInBackground(roomId)));
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"s1", "local-1"}));
    EXPECT_EQ(openRoomLoads, (QList<bool>{false, true}));
    EXPECT_EQ(previewUpdates, QStringList{roomId + QStringLiteral("/s1")});
}

TEST_F(RoomHistorySyncTest, PlainMergeNeverTakesBackReadOrDelivered)
{
    ChatMessage held = message(QStringLiteral("m1"), roomId, 1, "2025-03-01T10:00:00Z");
    held.isRead = true;
    held.isDelivered = true;
    held.readAt = at("2025-03-01T10:05:00Z");
    ChatMessage incoming = held;
    incoming.isRead = false;
    incoming.isDelivered = false;
    incoming.readAt.reset();
    incoming.content = QStringLiteral("edited");
    const ChatMessage earlier = message(QStringLiteral("m0"), roomId, 0, "2025-03-01T09:00:00Z");
    const QList<ChatMessage> merged = history->mergeMessages({held}, {incoming, earlier}, roomId);
    ASSERT_EQ(test::idsOf(merged), (QStringList{"m0", "m1"}));
    EXPECT_EQ(merged[1].content, QStringLiteral("edited"));
    EXPECT_TRUE(merged[1].isRead);
    EXPECT_TRUE(merged[1].isDelivered);
    EXPECT_EQ(merged[1].readAt, held.readAt);
}

TEST_F(RoomHistorySyncTest, ReconcileStopsAfterTenPagesAndDismissedRowsLeaveEverywhere)
{
    const QList<ChatMessage> held{message(QStringLiteral("m1"), roomId, 1, "2025-03-01T10:00:00Z"),
                                  message(QStringLiteral("m2"), roomId, 2, "2025-03-01T10:01:00Z")};
    test::waitForTask(cache->messages().saveMessages(held));
    lists.setCacheFor(roomId, held);
    selectedChatId = roomId;
    openRoomId = roomId;
    messages.setActiveMessages(held);
    devbackend::ScriptedAnswer endless = devbackend::ScriptedAnswer::json(
        200, reconcilePage(Json::array({Json{{"id", "m1"}, {"dismissed", true}}}), true, "2025-03-01T10:00:00Z"));
    endless.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"), endless);

    test::waitForTask(history->reconcileRoom(roomId));

    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/reconcile"), "GET").size(), 10);
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(roomId)), QStringList{"m2"});
    EXPECT_EQ(test::idsOf(messages.state().messages), QStringList{"m2"});
    EXPECT_FALSE(test::waitForTask(cache->messages().getMessageById(QStringLiteral("m1"))).has_value());
    ASSERT_FALSE(removals.isEmpty());
    EXPECT_EQ(removals.first().messageIds, QSet<QString>{"m1"});
    EXPECT_EQ(history->reconcileCursorOf(roomId),
              (ReconcileCursor{QStringLiteral("2025-03-01T10:00:00Z"), QStringLiteral("m9")}));
    const auto stored = test::waitForTask(cache->syncState().roomReconcileCursor(roomId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->after, QStringLiteral("2025-03-01T10:00:00Z"));
}

TEST_F(RoomHistorySyncTest, ReconcileRowsByKind)
{
    const ChatMessage native = message(QStringLiteral("native"), roomId, 1, "2025-03-01T10:00:00Z");
    ChatMessage placed = message(QStringLiteral("placed"), QStringLiteral("room-home"), 4, "2025-03-01T10:01:00Z");
    placed.placementSeqId = 2;
    lists.setCacheFor(roomId, {native, placed});
    // The first walk starts from the oldest held change; a page without a
    // next cursor ends it and stores none.
    Json rows = Json::array({Json{{"id", 5}, {"dismissed", true}},
                             Json{{"id", "placed"}, {"unplaced", true}},
                             Json{{"id", "native"}, {"unplaced", true}}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"),
                           devbackend::ScriptedAnswer::json(200, reconcilePage(rows, true, "")));

    test::waitForTask(history->reconcileRoom(roomId));

    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/chat/reconcile"), "GET");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(QUrlQuery(asked[0].query).queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("2025-03-01T10:00:00")));
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(roomId)), QStringList{"native"})
        << "only the placed copy leaves; a dismissed row without a text id is ignored";
    EXPECT_EQ(uncounted, (QStringList{roomId + "/placed", roomId + "/native"}));
    EXPECT_EQ(history->reconcileCursorOf(roomId), std::nullopt);
    EXPECT_EQ(test::waitForTask(cache->syncState().roomReconcileCursor(roomId)), std::nullopt);
}

// An edit made while this client was away reaches it through the reconcile feed: the room's
// preview hears of the changed row as the store and the cached list take it.
TEST_F(RoomHistorySyncTest, AReconciledEditReachesTheRoomPreview)
{
    lists.setCacheFor(roomId, {message(QStringLiteral("m1"), roomId, 1, "2025-03-01T10:00:00Z")});
    const Json edited{{"id", "m1"},
                      {"room_id", roomId.toStdString()},
                      {"sender_id", "u-bob"},
                      {"content", "after the edit"},
                      {"created_at", "2025-03-01T10:00:00Z"},
                      {"updated_at", "2025-03-01T11:00:00Z"},
                      {"server_seq_id", 1}};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"),
                           devbackend::ScriptedAnswer::json(200, reconcilePage(Json::array({edited}), false, nullptr)));

    test::waitForTask(history->reconcileRoom(roomId));

    EXPECT_EQ(changedPreviews, QStringList{roomId + QStringLiteral("/m1: after the edit")});
    const QList<ChatMessage> held = lists.state().messagesByChatId.value(roomId);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().content, QStringLiteral("after the edit"));
}

// A page of changed rows reaches the room's preview as one run, oldest first, and asks for the
// freed heap back once things are quiet.
TEST_F(RoomHistorySyncTest, APageOfChangedRowsReachesThePreviewAsOneRun)
{
    const auto edited = [this](const char* id, const char* at) {
        return Json{{"id", id},        {"room_id", roomId.toStdString()}, {"sender_id", "u-bob"},
                    {"content", id},   {"created_at", at},                {"updated_at", "2025-03-01T11:00:00Z"},
                    {"server_seq_id", 1}};
    };
    const Json rows = Json::array({edited("m1", "2025-03-01T10:00:00Z"), edited("m2", "2025-03-01T10:01:00Z"),
                                   edited("m3", "2025-03-01T10:02:00Z")});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"),
                           devbackend::ScriptedAnswer::json(200, reconcilePage(rows, false, nullptr)));
    ASSERT_TRUE(test::pumpUntil([] { return !heapTrimPending(); }));

    test::waitForTask(history->reconcileRoom(roomId));

    EXPECT_EQ(previewChangeRuns, 1);
    EXPECT_EQ(changedPreviews, (QStringList{roomId + "/m1: m1", roomId + "/m2: m2", roomId + "/m3: m3"}));
    EXPECT_TRUE(heapTrimPending());
}

TEST_F(RoomHistorySyncTest, FinalizedRowsReplaceStaleOnesOfTheOpenList)
{
    selectedChatId = roomId;
    openRoomId = roomId;
    ChatMessage sentNow = message(QStringLiteral("p1"), roomId, std::nullopt, "2025-03-01T10:00:00Z");
    sentNow.status = MessageStatus::pending;
    sentNow.isDelivered = false;
    ChatMessage stillPending = message(QStringLiteral("p2"), roomId, std::nullopt, "2025-03-01T10:01:00Z");
    stillPending.status = MessageStatus::pending;
    messages.setActiveMessages({sentNow, stillPending});
    ChatMessage stored = sentNow;
    stored.status = MessageStatus::sent;
    stored.serverSeqId = 1;
    stored.fileUrl = QStringLiteral("https://files.example/p1.png");
    test::waitForTask(cache->messages().saveMessages({stored, stillPending}));

    test::waitForTask(history->reconcileFinalizedFromDb());

    const QList<ChatMessage>& open = messages.state().messages;
    ASSERT_EQ(test::idsOf(open), (QStringList{"p1", "p2"}));
    EXPECT_EQ(open[0].status, MessageStatus::sent);
    EXPECT_TRUE(open[0].isDelivered);
    EXPECT_EQ(open[1].status, MessageStatus::pending);
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(roomId)), (QStringList{"p1", "p2"}));
}

TEST_F(RoomHistorySyncTest, OpenListWritesAreSkippedOnlyForTheSameMessages)
{
    selectedChatId = roomId;
    openRoomId = roomId;
    const QList<ChatMessage> list{message(QStringLiteral("a"), roomId, 1, "2025-03-01T10:00:00Z"),
                                  message(QStringLiteral("elsewhere"), QStringLiteral("other"), 1,
                                          "2025-03-01T10:00:30Z")};
    history->setMessagesAndUpdateCache(list);
    EXPECT_EQ(test::idsOf(messages.state().messages), QStringList{"a"}) << "rows of other rooms are left out";
    const QList<ChatMessage> cached = lists.state().messagesByChatId.value(roomId);

    history->setMessagesAndUpdateCache(list);
    EXPECT_TRUE(isSameMessageList(lists.state().messagesByChatId.value(roomId), cached)) << "nothing changed";

    QList<ChatMessage> edited = list;
    edited[0].content = QStringLiteral("edited");
    history->setMessagesAndUpdateCache(edited);
    EXPECT_EQ(lists.state().messagesByChatId.value(roomId).first().content, QStringLiteral("edited"));
}

} // namespace
} // namespace tolvik
