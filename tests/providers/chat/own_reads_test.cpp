#include "chat_receipts_fixture.h"

#include "database/chat/chat_send_queue_store.h"
#include "services/gateway/inbox_events.h"
#include "utils/time/iso_time.h"

#include "../../../devbackend/src/dev_backend.h"

namespace tolvik {
namespace {

QString ownReadsPath(const QString& roomId, const char* mark)
{
    return QStringLiteral("/api/v1/chat/rooms/%1/%2").arg(roomId, QLatin1String(mark));
}

InboxEvent ownReadsReceipt(const QString& roomId, const QString& userId, const QStringList& ids, bool roomRead)
{
    Json messageIds = Json::array();
    for (const QString& id : ids)
        messageIds.push_back(id.toStdString());
    InboxEvent event;
    event.kind = QStringLiteral("chat.receipt");
    event.roomId = roomId;
    event.data = Json{{"kind", "read"}, {"user_id", userId.toStdString()}, {"message_ids", messageIds},
                      {"room_read", roomRead}};
    return event;
}

InboxEvent ownReadsCounts(const QString& roomId, int unread, Instant readAt)
{
    InboxEvent event;
    event.kind = QStringLiteral("chat.counts");
    event.roomId = roomId;
    event.data = Json{{"unread", unread}, {"mention", 0}, {"read_at", formatWireTime(readAt).toStdString()}};
    return event;
}

devbackend::ScriptedAnswer ownReadsCountsAnswer(const QString& roomId, int unread)
{
    Json counts = Json::object();
    counts[roomId.toStdString()] = unread;
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"counts", counts}});
    answer.times = 0;
    return answer;
}

class OwnReadsTest : public test::ChatReceiptsFixture
{
protected:
    void SetUp() override
    {
        ChatReceiptsFixture::SetUp();
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), alice.userId,
                                     {alice.userId, bob.userId});
        backend->clearRequestLog();
    }

    ChatRoom unreadRoom(qint64 unread)
    {
        ChatRoom r = room(roomId, ChatRoomType::direct);
        r.unreadCount = unread;
        r.unreadMentionCount = unread ? 1 : 0;
        r.markedUnread = unread > 0;
        r.lastMessageId = QStringLiteral("m1");
        r.lastMessageAt = clock.now().plusMillis(-60'000);
        return r;
    }

    qsizetype readsSent() { return requests(ownReadsPath(roomId, "read")); }

    QString roomId;
};

TEST_F(OwnReadsTest, OpenRoomReadsAreCoalescedAndHeldWhileTheAppIsAway)
{
    selectedId = roomId;
    // Ten arrivals within the window: one read, at its end.
    for (int i = 0; i < 10; ++i) {
        reads->scheduleOpenRoomRead(roomId, alice.userId, QStringLiteral("m%1").arg(i));
        clock.advanceMs(30);
    }
    EXPECT_EQ(readsSent(), 0);
    clock.advanceMs(400 - 300);
    ASSERT_TRUE(test::pumpUntil([&] { return readsSent() == 1; }));
    EXPECT_EQ(bannersCleared, QStringList{roomId});

    // Hidden: an arriving message sends nothing.
    onScreen = false;
    reads->scheduleOpenRoomRead(roomId, alice.userId, QStringLiteral("m10"));
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_EQ(readsSent(), 1);

    // Resumed with the room still open: one read about 400 ms later.
    onScreen = true;
    reads->sendReadHeldWhileAway();
    clock.advanceMs(399);
    test::drainEvents();
    EXPECT_EQ(readsSent(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return readsSent() == 2; }));
    reads->sendReadHeldWhileAway();
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_EQ(readsSent(), 2) << "the held read goes once";

    // Held for a room closed meanwhile: dropped.
    onScreen = false;
    reads->scheduleOpenRoomRead(roomId, alice.userId, QStringLiteral("m11"));
    clock.advanceMs(400);
    selectedId = QStringLiteral("other");
    onScreen = true;
    reads->sendReadHeldWhileAway();
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_EQ(readsSent(), 2);
}

TEST_F(OwnReadsTest, RefusedReadStaysQueuedAndPendingUntilReleased)
{
    backend->overrideRoute("POST", ownReadsPath(roomId, "read"), devbackend::ScriptedAnswer::json(503, Json::object()));
    EXPECT_FALSE(test::waitForTask(reads->sendRoomRead(roomId)));
    EXPECT_TRUE(reads->holdsLocalRead(roomId));
    QList<Json> queued;
    ASSERT_TRUE(test::pumpUntil([&] {
        queued = test::waitForTask(cache->queues().getPendingChatActions());
        return !queued.isEmpty();
    }));
    EXPECT_EQ(queued.first().value("id", std::string()), "read:" + roomId.toStdString());
    EXPECT_EQ(queued.first().value("action", std::string()), "read");

    // A restarted holder finds the room pending again from the queue.
    OwnReads restarted(host(), window, *ticks, *cache, *service);
    test::waitForTask(restarted.restorePendingReads());
    EXPECT_TRUE(restarted.holdsLocalRead(roomId));
    restarted.releasePendingReadRoom(roomId);
    EXPECT_FALSE(restarted.holdsLocalRead(roomId));

    // Accepted: no longer pending, the queued row is gone.
    backend->clearOverrides();
    EXPECT_TRUE(test::waitForTask(reads->sendRoomRead(roomId)));
    EXPECT_FALSE(reads->holdsLocalRead(roomId));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return test::waitForTask(cache->queues().getPendingChatActions()).isEmpty(); }));
}

TEST_F(OwnReadsTest, LocalReadMatchesTheAccountInAnyCaseAndHoldsFortyFiveSeconds)
{
    rooms().setRooms({unreadRoom(3)});
    test::waitForTask(reads->markRoomReadLocally(roomId, QStringLiteral("somebody-else")));
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 3);
    EXPECT_FALSE(reads->holdsLocalRead(roomId));

    // The signed-in id as another source spells it.
    signedIn = alice.userId.toUpper();
    test::waitForTask(reads->markRoomReadLocally(roomId, alice.userId.toLower()));
    const ChatRoom read = rooms().state().chatRooms.first();
    EXPECT_EQ(read.unreadCount, 0);
    EXPECT_EQ(read.unreadMentionCount, 0);
    EXPECT_FALSE(read.markedUnread);
    EXPECT_EQ(missedCallsCleared, QStringList{roomId});
    EXPECT_TRUE(reads->holdsLocalRead(roomId));
    clock.advanceMs(44'999);
    EXPECT_TRUE(reads->holdsLocalRead(roomId));
    clock.advanceMs(1);
    EXPECT_FALSE(reads->holdsLocalRead(roomId));
}

TEST_F(OwnReadsTest, OwnReadsFromOtherDevicesMergeWithinTheirWindow)
{
    const QString unreadPath = QStringLiteral("/api/v1/chat/unread-counts");
    backend->overrideRoute("GET", unreadPath, ownReadsCountsAnswer(roomId, 1));
    rooms().setRooms({unreadRoom(3)});

    // Two reads 50 ms apart, each naming one message: one application naming both,
    // so it covers the room's latest message (m1) and clears the banners.
    reads->onInboxReceipt(ownReadsReceipt(roomId, alice.userId, {"m1"}, false));
    clock.advanceMs(50);
    reads->onInboxReceipt(ownReadsReceipt(roomId, alice.userId, {"m2"}, false));
    clock.advanceMs(100);
    ASSERT_TRUE(test::pumpUntil([&] { return !bannersCleared.isEmpty(); }));
    EXPECT_EQ(requests(unreadPath, "GET"), 1);
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 1);
    EXPECT_TRUE(rooms().state().chatRooms.first().markedUnread) << "kept while something is unread";

    // The open room: counts untouched; banners only for a whole-room read.
    selectedId = roomId;
    bannersCleared.clear();
    reads->onInboxReceipt(ownReadsReceipt(roomId, alice.userId, {"m3"}, false));
    reads->onInboxReceipt(ownReadsReceipt(roomId, alice.userId, {"m3"}, true));
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_EQ(bannersCleared, QStringList{roomId});
    EXPECT_EQ(requests(unreadPath, "GET"), 1);
}

TEST_F(OwnReadsTest, OwnReadIsNotWrittenWhenTheRoomChangedMeanwhile)
{
    const QString unreadPath = QStringLiteral("/api/v1/chat/unread-counts");
    auto slow = ownReadsCountsAnswer(roomId, 0);
    slow.delayMs = 300;
    backend->overrideRoute("GET", unreadPath, slow);
    rooms().setRooms({unreadRoom(3)});

    auto applying = reads->applyOwnRead(ReceiptEvent{roomId, alice.userId, {"m1"}, true, false});
    ASSERT_TRUE(test::pumpUntil([&] { return requests(unreadPath, "GET") == 1; }));
    rooms().updateRoomBy(roomId, [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageId = QStringLiteral("m9");
        next.unreadCount = 4;
        return next;
    });
    clock.advanceMs(300);
    test::waitForTask(std::move(applying));
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 4);
}

TEST_F(OwnReadsTest, CountsEventsZeroOnlyANewerReadOfARoomWithNothingAfterIt)
{
    const QString unreadPath = QStringLiteral("/api/v1/chat/unread-counts");
    backend->overrideRoute("GET", unreadPath, ownReadsCountsAnswer(roomId, 2));
    rooms().setRooms({unreadRoom(3)});
    const Instant readAt = clock.now();

    // Something still unread: no count changes, but the read time is kept.
    test::waitForTask(reads->applyInboxCounts(ownReadsCounts(roomId, 2, readAt)));
    test::waitForTask(reads->applyInboxCounts(ownReadsCounts(roomId, 0, readAt)));
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 3) << "the same read time again is refused";

    // Nothing unread and no message after the read: zeroed at once.
    test::waitForTask(reads->applyInboxCounts(ownReadsCounts(roomId, 0, readAt.plusMillis(1))));
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 0);
    EXPECT_FALSE(rooms().state().chatRooms.first().markedUnread);
    EXPECT_EQ(bannersCleared, QStringList{roomId});
    EXPECT_EQ(requests(unreadPath, "GET"), 0);

    // A message after the read: the server's count decides instead.
    rooms().setRooms({unreadRoom(3)});
    rooms().updateRoomBy(roomId, [&](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageAt = readAt.plusMillis(10);
        return next;
    });
    test::waitForTask(reads->applyInboxCounts(ownReadsCounts(roomId, 0, readAt.plusMillis(2))));
    EXPECT_EQ(rooms().state().chatRooms.first().unreadCount, 3);
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return rooms().state().chatRooms.first().unreadCount == 2; }));
    EXPECT_EQ(requests(unreadPath, "GET"), 1);
}

TEST_F(OwnReadsTest, MarkAsUnreadUndoesItsFlagWhenRefused)
{
    rooms().setRooms({unreadRoom(0)});
    selectedRoom = rooms().state().chatRooms.first();
    selectedId = roomId;
    const QString settings = QStringLiteral("/api/v1/chats/%1/settings").arg(roomId);
    backend->overrideRoute("PATCH", settings, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_FALSE(test::waitForTask(reads->markAsUnread(roomId)));
    EXPECT_FALSE(rooms().state().chatRooms.first().markedUnread);
    ASSERT_TRUE(selectedRoom);
    EXPECT_FALSE(selectedRoom->markedUnread);

    backend->clearOverrides();
    EXPECT_TRUE(test::waitForTask(reads->markAsUnread(roomId)));
    EXPECT_TRUE(rooms().state().chatRooms.first().markedUnread);
    EXPECT_FALSE(selectedRoom) << "the open room is closed";
}

TEST_F(OwnReadsTest, DeliveryAcknowledgementsAreCoalescedAndSkipOwnMessages)
{
    const Json fromBob{{"sender_id", bob.userId.toStdString()}};
    for (int i = 0; i < 5; ++i)
        reads->acknowledgeDelivery(roomId, fromBob);
    reads->acknowledgeDelivery(roomId, Json{{"sender_id", alice.userId.toStdString()}});
    clock.advanceMs(400);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(ownReadsPath(roomId, "delivered")) == 1; }));
    reads->acknowledgeDelivery(roomId, Json{{"sender_id", alice.userId.toStdString()}});
    clock.advanceMs(400);
    test::drainEvents();
    EXPECT_EQ(requests(ownReadsPath(roomId, "delivered")), 1);
}

} // namespace
} // namespace tolvik
