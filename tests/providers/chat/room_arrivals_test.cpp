#include "providers/chat/history/room_arrivals.h"

#include "chat_state_backend_fixture.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/sqlite_db.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/record_ids.h"
#include "support/fakes/recording_analytics.h"

namespace tolvik {

namespace {

const QString kArrivalsRoom = QStringLiteral("room-open");
const QString kArrivalsOther = QStringLiteral("room-other");

} // namespace

// The arrivals of one window over alice's chat cache, the stand-in and a fake clock.
class RoomArrivalsTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        RoomArrivalsHost host;
        host.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        host.displayName = [this] { return displayName; };
        host.selectedChatId = [this] { return selectedChatId; };
        host.openRoomId = [this] { return openRoomId; };
        host.isRoomOnScreen = [this](const QString& roomId) { return onScreen.contains(roomId); };
        host.readSeq = [this](const QString& roomId) { return readSeqs.value(roomId, 0); };
        host.noteLocalRead = [this](const QString& roomId) { localReads << roomId; };
        host.scheduleOpenRoomRead = [this](const QString& roomId, const QString&, const QString& messageId) {
            readRequests << roomId + QLatin1Char('/') + messageId;
        };
        host.syncMessagesInBackground = [this](const QString& roomId) { backgroundSyncs << roomId; };
        host.savedRoomInOtherWorkspace = [this](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
            co_return savedElsewhere.contains(roomId) ? std::optional<ChatRoom>(savedElsewhere.value(roomId))
                                                      : std::nullopt;
        };
        arrivals = std::make_unique<RoomArrivals>(std::move(host), *service, *cache, *stores, *writes, messages, lists,
                                                  rooms);
        QObject::connect(&messages, &StateNotifierBase::changed, &publishWatch, [this] { ++publications; });
    }
    void TearDown() override
    {
        arrivals.reset();
        ChatStateBackendTest::TearDown();
    }

    static ChatRoom room(const QString& id, const char* lastAt = "2024-05-01T09:00:00Z")
    {
        ChatRoom r;
        r.id = id;
        r.type = ChatRoomType::group;
        r.name = id;
        r.createdAt = at("2024-04-01T10:00:00Z");
        r.updatedAt = r.createdAt;
        r.lastMessageAt = at(lastAt);
        return r;
    }
    // A server row of the room, created `secondsAgo` before the fake clock's now.
    Json row(const QString& id, const QString& roomId, const QString& sender, const QString& content,
             double secondsAgo = 0) const
    {
        const Instant created = clock.now().plusMicros(-static_cast<qint64>(secondsAgo * 1'000'000));
        return Json{{"id", id},        {"room_id", roomId},          {"sender_id", sender},
                    {"content", content}, {"message_type", "text"}, {"created_at", formatWireTime(created)}};
    }
    // An optimistic text row of alice made `secondsAgo` before now.
    ChatMessage localRow(const QString& id, const QString& content, double secondsAgo)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = kArrivalsRoom;
        m.senderId = alice.userId;
        m.content = content;
        m.status = MessageStatus::pending;
        m.isOptimistic = true;
        m.clientKey = QStringLiteral("key-") + id;
        m.createdAt = clock.now().plusMicros(-static_cast<qint64>(secondsAgo * 1'000'000));
        return m;
    }
    void openRoom(const QList<ChatMessage>& shown)
    {
        selectedChatId = kArrivalsRoom;
        openRoomId = kArrivalsRoom;
        messages.setActiveMessages(shown);
        lists.setCacheFor(kArrivalsRoom, shown);
        publications = 0;
    }
    QList<ChatMessage> stored(const QString& roomId)
    {
        test::drainEvents();
        return test::waitForTask(cache->messages().getMessages(roomId, 100));
    }
    ChatRoom listed(const QString& roomId) { return *listedRoom(rooms.state().chatRooms, roomId); }

    // Rooms "r-0" to "r-<count - 1>", listed.
    void listRooms(int count)
    {
        QList<ChatRoom> listed;
        for (int i = 0; i < count; ++i)
            listed.append(room(QStringLiteral("r-%1").arg(i)));
        rooms.setRooms(listed);
    }

    // The inbox dispatch as the app wires it, with other rooms' messages going to the arrivals.
    std::unique_ptr<ChatInboxDispatch> otherRoomsDispatch(ChatInboxRouter& router)
    {
        InboxDispatchHost host;
        host.startRouter = [] {};
        host.onGatewayReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        InboxHandlers handlers;
        handlers.handleGlobalMessageInsert = [this](const QString& roomId, const Json& data) {
            arrivals->handleGlobalMessageInsert(roomId, data);
        };
        auto dispatch = std::make_unique<ChatInboxDispatch>(std::move(host), std::move(handlers), &router);
        dispatch->setupGatewayInbox();
        return dispatch;
    }
    // The room update of one arrival, as a sync or the batch starts it.
    void update(const QString& roomId, const ChatMessage& message)
    {
        test::waitForTask(arrivals->updateChatRoomFromIncomingMessage(roomId, message));
    }
    ChatMessage fromBob(const QString& id, const QString& content, const char* createdAt = "2024-05-01T09:30:00Z")
    {
        ChatMessage m = message(id, kArrivalsOther, std::nullopt, createdAt);
        m.senderId = QStringLiteral("u-bob");
        m.content = content;
        return m;
    }

    test::FakeClock clock;
    test::RecordingAnalytics analytics;
    test::DevBackendAccount bob;
    std::unique_ptr<RoomArrivals> arrivals;
    std::optional<QString> displayName;
    QSet<QString> onScreen;
    QHash<QString, qint64> readSeqs;
    QHash<QString, ChatRoom> savedElsewhere;
    QStringList localReads;
    QStringList readRequests;
    QStringList backgroundSyncs;
    QObject publishWatch;
    int publications = 0;
};

TEST_F(RoomArrivalsTest, TheFirstArrivalsOfTheSelectedRoomArePublishedAtTheEndOfTheirTurnAndTheNextOnesOncePerInterval)
{
    openRoom({});
    // Two frames of one read: one batch, taken in when the turn ends.
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m1", kArrivalsRoom, QStringLiteral("u-bob"), "one", 1));
    arrivals->handleActiveMessageInsert(kArrivalsRoom,
                                        Json{{"new", row("m2", kArrivalsRoom, QStringLiteral("u-bob"), "two", 0.9)}});
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 2);
    EXPECT_TRUE(stored(kArrivalsRoom).isEmpty());

    clock.advanceMs(0);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"m1", "m2"}));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsRoom)), (QStringList{"m1", "m2"}));
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 0);
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_receive_success")).size(), 2);
    // Somebody else's messages ask for the open room to be read.
    EXPECT_EQ(readRequests, (QStringList{kArrivalsRoom + "/m1", kArrivalsRoom + "/m2"}));
    QStringList saved = test::idsOf(stored(kArrivalsRoom));
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"m1", "m2"}));

    // Arrivals within the interval after a batch wait for its end, together.
    clock.advanceMs(10);
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m3", kArrivalsRoom, QStringLiteral("u-bob"), "three", 0.8));
    clock.advanceMs(5);
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m4", kArrivalsRoom, QStringLiteral("u-bob"), "four", 0.7));
    clock.advanceMs(RoomArrivals::kBatchIntervalMs - 16);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 2);
    clock.advanceMs(1);
    EXPECT_EQ(publications, 2);
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"m1", "m2", "m3", "m4"}));

    // After a quiet interval the next arrival shows at the end of its turn again.
    clock.advanceMs(1000);
    EXPECT_EQ(publications, 2);
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m5", kArrivalsRoom, QStringLiteral("u-bob"), "five", 0.6));
    clock.advanceMs(0);
    EXPECT_EQ(publications, 3);
}

TEST_F(RoomArrivalsTest, AStreamThatNeverPausesShowsOncePerInterval)
{
    openRoom({});
    // One arrival every 25 ms for 300 ms (a busy room, short of a flood): batches at 0, 100, 200 and 300 ms.
    for (int i = 0; i < 12; ++i) {
        arrivals->handleActiveMessageInsert(
            kArrivalsRoom, row(QStringLiteral("s%1").arg(i), kArrivalsRoom, QStringLiteral("u-bob"), "stream", 1 - i * 0.01));
        clock.advanceMs(25);
    }
    EXPECT_EQ(publications, 4);
    EXPECT_EQ(messages.state().messages.size(), 12);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 0);
    clock.advanceMs(1000);
    EXPECT_EQ(publications, 4) << "nothing is left to publish";
}

// A peer's flood arrives a few messages a batch, and each batch redraws the whole transcript: a
// batch whose delivery took long holds the next back for four times as long (at most 250 ms), so
// the flood cannot take the whole main thread; a cheap one keeps the 100 ms interval.
TEST_F(RoomArrivalsTest, ABatchThatTookLongHoldsTheNextBackInProportion)
{
    openRoom({});
    qint64 deliveryMs = 0;
    QObject slowDraw;
    QObject::connect(&messages, &StateNotifierBase::changed, &slowDraw, [this, &deliveryMs] {
        if (deliveryMs > 0)
            clock.advanceMs(std::exchange(deliveryMs, 0));
    });
    struct Case
    {
        qint64 tookMs;
        qint64 nextGapMs;
    };
    int n = 0;
    for (const Case& c : {Case{0, RoomArrivals::kBatchIntervalMs}, Case{40, 160}, Case{5, RoomArrivals::kBatchIntervalMs},
                          Case{100, ArrivalBatchPace::kLongestGapMs}}) {
        SCOPED_TRACE(c.tookMs);
        clock.advanceMs(1000);
        const int before = publications;
        deliveryMs = c.tookMs;
        arrivals->handleActiveMessageInsert(
            kArrivalsRoom, row(QStringLiteral("f%1").arg(n++), kArrivalsRoom, QStringLiteral("u-bob"), "flood", 0.5));
        // Published at once after the quiet, taking its time; its cost is read on the turn after.
        clock.advanceMs(c.tookMs + 1);
        EXPECT_EQ(publications, before + 1);
        arrivals->handleActiveMessageInsert(
            kArrivalsRoom, row(QStringLiteral("f%1").arg(n++), kArrivalsRoom, QStringLiteral("u-bob"), "flood", 0.4));
        clock.advanceMs(c.nextGapMs - c.tookMs - 2);
        EXPECT_EQ(publications, before + 1) << "held back until the gap ends";
        clock.advanceMs(1);
        EXPECT_EQ(publications, before + 2);
    }
    EXPECT_EQ(messages.state().messages.size(), 8);
}

// Each batch lays out the whole transcript again and builds a screen of new rows: while messages
// come faster than anyone reads them, each batch holds the next back twice as long (at most half
// a second); a slower stream keeps the 100 ms interval, and a quiet takes the gap back to it.
TEST_F(RoomArrivalsTest, AFloodSpacesItsBatchesFurtherAndAQuietEndsThat)
{
    openRoom({});
    QList<qint64> shownAt;
    QObject watch;
    QObject::connect(&messages, &StateNotifierBase::changed, &watch,
                     [this, &shownAt] { shownAt.append(clock.monotonicMicros() / 1000); });
    int n = 0;
    // One message every `everyMs` for `forMs`; the gaps between the batches that showed them.
    auto stream = [&](qint64 everyMs, qint64 forMs) {
        shownAt.clear();
        for (qint64 at = 0; at < forMs; at += everyMs) {
            arrivals->handleActiveMessageInsert(
                kArrivalsRoom, row(QStringLiteral("s%1").arg(n++), kArrivalsRoom, QStringLiteral("u-bob"), "stream", 0.5));
            clock.advanceMs(everyMs);
        }
        clock.advanceMs(ArrivalBatchPace::kFloodLongestGapMs);
        QList<qint64> gaps;
        for (qsizetype i = 1; i < shownAt.size(); ++i)
            gaps.append(shownAt[i] - shownAt[i - 1]);
        return gaps;
    };
    const qint64 shortest = RoomArrivals::kBatchIntervalMs;
    // 100 a second: the first batch at once, then 100, 200, 400 ms and half a second.
    EXPECT_EQ(stream(10, 2000), (QList<qint64>{shortest, 200, 400, 500, 500, 500}));
    EXPECT_EQ(messages.state().messages.size(), n);
    clock.advanceMs(5000);
    // 25 a second reads as a conversation, however long it goes on.
    EXPECT_EQ(stream(40, 1000), QList<qint64>(10, shortest));
    EXPECT_EQ(messages.state().messages.size(), n);
    // After a flood and a quiet, the next message shows at the end of its turn, the one after 100 ms later.
    stream(10, 1500);
    clock.advanceMs(5000);
    shownAt.clear();
    arrivals->handleActiveMessageInsert(kArrivalsRoom,
                                        row(QStringLiteral("s%1").arg(n++), kArrivalsRoom, QStringLiteral("u-bob"), "after", 0.5));
    const qint64 sentAt = clock.monotonicMicros() / 1000;
    clock.advanceMs(1);
    arrivals->handleActiveMessageInsert(kArrivalsRoom,
                                        row(QStringLiteral("s%1").arg(n++), kArrivalsRoom, QStringLiteral("u-bob"), "after", 0.4));
    clock.advanceMs(shortest);
    ASSERT_EQ(shownAt.size(), 2);
    EXPECT_EQ(shownAt[0], sentAt);
    EXPECT_EQ(shownAt[1] - shownAt[0], shortest);
    EXPECT_EQ(messages.state().messages.size(), n);
}

TEST_F(RoomArrivalsTest, LaterBatchesKeepTheWholeOpenListAndWhatChangedInItMeanwhile)
{
    openRoom({});
    auto sequenced = [this](const QString& id, int seq) {
        Json r = row(id, kArrivalsRoom, QStringLiteral("u-bob"), id, 1 - seq * 0.01);
        r["server_seq_id"] = seq;
        return r;
    };
    arrivals->handleActiveMessageInsert(kArrivalsRoom, sequenced("m1", 1));
    arrivals->handleActiveMessageInsert(kArrivalsRoom, sequenced("m2", 2));
    clock.advanceMs(0);
    ASSERT_EQ(test::idsOf(messages.state().messages), (QStringList{"m1", "m2"}));

    // An edit reaches the open list, not the room's store, between two batches.
    ChatMessage edited = messages.state().messages[0];
    edited.content = QStringLiteral("m1 edited");
    edited.updatedAt = clock.now();
    messages.replaceActive(edited);

    const struct
    {
        const char* id;
        int seq;
        QStringList shown;
    } batches[] = {
        {"m3", 3, {"m1", "m2", "m3"}},
        // The list now is the one the last batch published: only the new row goes into the store.
        {"m4", 4, {"m1", "m2", "m3", "m4"}},
        {"m5", 5, {"m1", "m2", "m3", "m4", "m5"}},
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.id);
        clock.advanceMs(RoomArrivals::kBatchIntervalMs);
        arrivals->handleActiveMessageInsert(kArrivalsRoom, sequenced(QString::fromLatin1(batch.id), batch.seq));
        clock.advanceMs(RoomArrivals::kBatchIntervalMs);
        EXPECT_EQ(test::idsOf(messages.state().messages), batch.shown);
        EXPECT_EQ(messages.state().messageIds, QSet<QString>(batch.shown.cbegin(), batch.shown.cend()));
        EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsRoom)), batch.shown);
        EXPECT_EQ(test::idsOf(stores->storeFor(kArrivalsRoom)->toList()), batch.shown);
        EXPECT_TRUE(isSameMessageList(lists.cacheFor(kArrivalsRoom), messages.state().messages))
            << "the cache and the open list share one list, not a copy each";
        EXPECT_EQ(messages.state().messages[0].content, QStringLiteral("m1 edited"));
    }
}

// A later batch that adds a row, brings that row again with new metadata and answers an optimistic row
// changes the open list, its ids, the room's store and its cached list alike, in the rows' order.
TEST_F(RoomArrivalsTest, ALaterBatchsCopiesAndEchoesChangeTheRowsItAddsAndTheRowsShown)
{
    const ChatMessage earlier = message(QStringLiteral("old"), kArrivalsRoom, 1, "2024-05-01T08:00:00Z");
    const ChatMessage local = localRow(QStringLiteral("local_1714557600000_9"), QStringLiteral("on my way"), 3);
    openRoom({earlier, local});
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m1", kArrivalsRoom, QStringLiteral("u-bob"), "one", 2));
    clock.advanceMs(RoomArrivals::kBatchIntervalMs);
    ASSERT_EQ(test::idsOf(messages.state().messages), (QStringList{"old", local.id, "m1"}));

    clock.advanceMs(RoomArrivals::kBatchIntervalMs);
    Json added = row("m2", kArrivalsRoom, QStringLiteral("u-bob"), "two", 1);
    added["server_seq_id"] = 7;
    arrivals->handleActiveMessageInsert(kArrivalsRoom, added);
    added["metadata"] = Json{{"summary", "late"}};
    arrivals->handleActiveMessageInsert(kArrivalsRoom, added);
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("s9", kArrivalsRoom, alice.userId, "on my way", 2.5));
    clock.advanceMs(RoomArrivals::kBatchIntervalMs);

    const QStringList shown{"old", "s9", "m1", "m2"};
    const QList<ChatMessage>& open = messages.state().messages;
    EXPECT_EQ(test::idsOf(open), shown);
    EXPECT_EQ(messages.state().messageIds, QSet<QString>(shown.cbegin(), shown.cend()));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsRoom)), shown);
    EXPECT_EQ(test::idsOf(stores->storeFor(kArrivalsRoom)->toList()), shown);
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open[1].clientKey, local.clientKey);
    EXPECT_EQ(open[3].metadata, (Json{{"summary", "late"}}));
    EXPECT_EQ(open[0], earlier);
}

TEST_F(RoomArrivalsTest, ABatchOfTheOpenRoomChangesItsRoomInOneDelivery)
{
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    openRoom({});
    int roomDeliveries = 0;
    QObject::connect(&rooms, &StateNotifierBase::changed, &publishWatch, [&] { ++roomDeliveries; });
    for (int i = 0; i < 20; ++i)
        arrivals->handleActiveMessageInsert(
            kArrivalsRoom, row(QStringLiteral("b%1").arg(i), kArrivalsRoom, QStringLiteral("u-bob"), "burst", 1 - i * 0.01));
    clock.advanceMs(RoomArrivals::kBatchIntervalMs);
    ASSERT_TRUE(test::pumpUntil([&] { return listed(kArrivalsRoom).lastMessageId == QStringLiteral("b19"); }));
    test::drainEvents();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(roomDeliveries, 1) << "twenty arrivals, one change of their room";
}

TEST_F(RoomArrivalsTest, AnOwnEchoReplacesItsOptimisticRowOnlyWithinSixWholeSeconds)
{
    struct Case
    {
        const char* what;
        double age;        // seconds from the optimistic row's making to the match
        const char* echo;  // the echo's content
        bool replaces;
    };
    const QList<Case> cases{
        {"5.9 s", 5.9, "hello there", true},
        {"a creation time ahead of now", -3, "hello there", true},
        {"6.0 s", 6.0, "hello there", false},
        {"one space more", 1, "hello there ", false},
        {"one space less", 1, "hellothere", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString localId = QStringLiteral("local_1714557600000_%1").arg(++n);
        const QString serverId = QStringLiteral("srv-%1").arg(n);
        // Matched when the batch runs, at the end of the arrival's turn.
        const ChatMessage local = localRow(localId, QStringLiteral("hello there"), c.age);
        const ChatMessage earlier = message(QStringLiteral("old-%1").arg(n), kArrivalsRoom, 1, "2024-05-01T08:00:00Z");
        stores->clear();
        openRoom({earlier, local});
        arrivals->handleActiveMessageInsert(
            kArrivalsRoom, row(serverId, kArrivalsRoom, alice.userId, QString::fromUtf8(c.echo)));
        clock.advanceMs(100);

        const QList<ChatMessage>& shown = messages.state().messages;
        if (c.replaces) {
            ASSERT_EQ(test::idsOf(shown), (QStringList{earlier.id, serverId})) << c.what;
            EXPECT_EQ(shown[1].clientKey, local.clientKey) << c.what;
            EXPECT_EQ(shown[1].status, MessageStatus::sent) << c.what;
            EXPECT_FALSE(messages.state().messageIds.contains(localId)) << c.what;
        } else {
            EXPECT_TRUE(messages.state().messageIds.contains(localId)) << c.what;
            EXPECT_TRUE(messages.state().messageIds.contains(serverId)) << c.what;
            EXPECT_EQ(shown.size(), 3) << c.what;
        }
        EXPECT_TRUE(readRequests.isEmpty()) << c.what << ": the user's own message asks for no read";
    }
}

TEST_F(RoomArrivalsTest, TwoEchoesOfTheSameTextInOneBatchEachTakeTheirOwnRow)
{
    const ChatMessage first = localRow(QStringLiteral("local_1_0"), QStringLiteral("ok"), 2);
    const ChatMessage second = localRow(QStringLiteral("local_1_1"), QStringLiteral("ok"), 1);
    openRoom({first, second});
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("s1", kArrivalsRoom, alice.userId, "ok", 2));
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("s2", kArrivalsRoom, alice.userId, "ok", 1));
    clock.advanceMs(100);

    const QList<ChatMessage>& shown = messages.state().messages;
    ASSERT_EQ(test::idsOf(shown), (QStringList{"s1", "s2"}));
    EXPECT_EQ(shown[0].clientKey, first.clientKey);
    EXPECT_EQ(shown[1].clientKey, second.clientKey);
}

TEST_F(RoomArrivalsTest, CopiesOfShownRowsAndRowsThatCannotBeReadAreHandledWithoutInsertion)
{
    ChatMessage sent = message(QStringLiteral("m-sent"), kArrivalsRoom, 5, "2024-05-01T09:00:00Z");
    ChatMessage pending = message(QStringLiteral("m-pending"), kArrivalsRoom, std::nullopt, "2024-05-01T09:01:00Z");
    pending.status = MessageStatus::pending;
    pending.isRead = true;
    openRoom({sent, pending});

    // A copy of a shown, sent row never enters a batch; new server metadata is adopted at once.
    Json sentCopy = row("m-sent", kArrivalsRoom, QStringLiteral("u-bob"), "m-sent");
    sentCopy["created_at"] = "2024-05-01T09:00:00Z";
    arrivals->handleActiveMessageInsert(kArrivalsRoom, sentCopy);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 0);
    sentCopy["server_seq_id"] = 5;
    sentCopy["metadata"] = Json{{"summary", "new"}};
    arrivals->handleActiveMessageInsert(kArrivalsRoom, sentCopy);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 0);
    EXPECT_EQ(messages.state().messages[0].metadata, (Json{{"summary", "new"}}));

    // A pending row is replaced by its copy: sent, its read flag kept.
    Json pendingCopy = row("m-pending", kArrivalsRoom, QStringLiteral("u-bob"), "m-pending");
    pendingCopy["created_at"] = "2024-05-01T09:01:00Z";
    pendingCopy["updated_at"] = "2024-05-01T09:01:01Z";
    arrivals->handleActiveMessageInsert(kArrivalsRoom, pendingCopy);
    clock.advanceMs(100);
    const ChatMessage landed = messages.state().messages[1];
    EXPECT_EQ(landed.id, QStringLiteral("m-pending"));
    EXPECT_EQ(landed.status, MessageStatus::sent);
    EXPECT_TRUE(landed.isRead);
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_receive_duplicate")).size(), 1);
    EXPECT_TRUE(analytics.captured(QStringLiteral("chat_receive_success")).isEmpty());

    // Without a creation time the room is synced in the background instead.
    arrivals->handleActiveMessageInsert(kArrivalsRoom, Json{{"id", "m-bad"}, {"content", "x"}});
    arrivals->handleActiveMessageInsert(kArrivalsRoom, Json{{"record", Json{{"id", "m-bad"}}}});
    EXPECT_EQ(backgroundSyncs, (QStringList{kArrivalsRoom, kArrivalsRoom}));
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 0);
}

TEST_F(RoomArrivalsTest, ABatchOfARoomLeftBeforeItRanStaysOutOfTheOpenList)
{
    openRoom({});
    arrivals->handleActiveMessageInsert(kArrivalsRoom, row("m1", kArrivalsRoom, QStringLiteral("u-bob"), "one"));
    const ChatMessage otherShown = message(QStringLiteral("b1"), kArrivalsOther, 1, "2024-05-01T08:00:00Z");
    selectedChatId = kArrivalsOther;
    openRoomId = kArrivalsOther;
    messages.setActiveMessages({otherShown});
    clock.advanceMs(100);

    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"b1"}));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsRoom)), (QStringList{"m1"}));
    EXPECT_EQ(test::idsOf(stored(kArrivalsRoom)), (QStringList{"m1"}));
    EXPECT_TRUE(readRequests.isEmpty());
}

TEST_F(RoomArrivalsTest, AnotherRoomsArrivalGoesToItsCachedListAndCountsOnce)
{
    displayName = QStringLiteral("Ann");
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    arrivals->handleGlobalMessageInsert(kArrivalsOther,
                                        row("g1", kArrivalsOther, QStringLiteral("u-bob"), "plain news"));
    ASSERT_TRUE(test::pumpUntil([&] { return listed(kArrivalsOther).unreadCount == 1; }));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsOther)), (QStringList{"g1"}));
    EXPECT_EQ(test::idsOf(stored(kArrivalsOther)), (QStringList{"g1"}));
    // Newest first: the room with the arrival moves to the top, with its preview.
    EXPECT_EQ(rooms.state().chatRooms.first().id, kArrivalsOther);
    EXPECT_EQ(listed(kArrivalsOther).lastMessageId, QStringLiteral("g1"));
    EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, 0);

    // The same message again through a sync counts nothing.
    const ChatMessage again = lists.cacheFor(kArrivalsOther).first();
    update(kArrivalsOther, again);
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, 1);

    struct Case
    {
        const char* content;
        qint64 mentions;
    };
    const QList<Case> cases{{"hey @ANN!", 1}, {"@Annabel are you there", 1}, {"cc @ann", 2}, {"ann@example.com", 2}};
    int n = 0;
    for (const Case& c : cases) {
        update(kArrivalsOther, fromBob(QStringLiteral("t%1").arg(++n), QString::fromUtf8(c.content),
                                       "2024-05-01T11:00:00Z"));
        EXPECT_EQ(listed(kArrivalsOther).unreadCount, 1 + n) << c.content;
        EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, c.mentions) << c.content;
    }
    EXPECT_TRUE(localReads.isEmpty());
}

// A private row alice is not in never becomes a message here: not in the open room, not in another
// room's list, preview or counts; one naming her, or one she sent, does.
TEST_F(RoomArrivalsTest, AMessagePrivateToOthersReachesNoListPreviewOrCount)
{
    auto privateRow = [this](const QString& id, const QString& roomId, const QString& sender, const Json& to) {
        Json r = row(id, roomId, sender, QStringLiteral("just between us"), 1);
        r["audience"] = "private";
        if (!to.is_null())
            r["private_to"] = to;
        return r;
    };
    const std::string me = alice.userId.toStdString();
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    openRoom({});
    arrivals->handleActiveMessageInsert(kArrivalsRoom, privateRow("p1", kArrivalsRoom, "u-bob", Json{"u-bob", "u-cy"}));
    arrivals->handleActiveMessageInsert(kArrivalsRoom, privateRow("p2", kArrivalsRoom, "u-bob", Json()));
    arrivals->handleActiveMessageInsert(kArrivalsRoom, privateRow("p3", kArrivalsRoom, "u-bob", Json{"u-bob", me}));
    arrivals->handleActiveMessageInsert(kArrivalsRoom, privateRow("p4", kArrivalsRoom, alice.userId, Json()));
    clock.advanceMs(0);
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"p3", "p4"}));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsRoom)), (QStringList{"p3", "p4"}));

    const ChatRoom before = listed(kArrivalsOther);
    arrivals->handleGlobalMessageInsert(kArrivalsOther, privateRow("q1", kArrivalsOther, "u-bob", Json{"u-bob"}));
    arrivals->handleGlobalMessageInsert(kArrivalsOther, privateRow("q2", kArrivalsOther, "u-bob", Json()));
    arrivals->handleGlobalMessageInsert(kArrivalsOther, row("g1", kArrivalsOther, QStringLiteral("u-bob"), "shared"));
    ASSERT_TRUE(test::pumpUntil([&] { return listed(kArrivalsOther).lastMessageId == QStringLiteral("g1"); }));
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsOther)), (QStringList{"g1"}));
    EXPECT_EQ(test::idsOf(stored(kArrivalsOther)), (QStringList{"g1"}));
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, before.unreadCount + 1);
    EXPECT_EQ(listed(kArrivalsOther).lastMessageContent, QStringLiteral("shared"));
}

TEST_F(RoomArrivalsTest, WhatTheRoomCountsDependsOnViewingOwnershipCursorAndAge)
{
    struct Case
    {
        const char* what;
        std::function<void(ChatMessage&)> shape;
        std::function<void()> before;
        qint64 unread; // from 3
        bool readHere;
    };
    const QList<Case> cases{
        {"somebody else's", [](ChatMessage&) {}, [] {}, 4, false},
        {"viewed on a screen", [](ChatMessage&) {}, [this] { onScreen.insert(kArrivalsOther); }, 0, true},
        {"the open room", [](ChatMessage&) {}, [this] { openRoomId = kArrivalsOther; }, 0, true},
        {"the user's own from another device", [this](ChatMessage& m) { m.senderId = alice.userId; }, [] {}, 0, true},
        {"at the read cursor", [](ChatMessage& m) { m.serverSeqId = 7; }, [this] { readSeqs.insert(kArrivalsOther, 7); },
         3, false},
        {"older than the preview", [](ChatMessage& m) { m.createdAt = at("2024-05-01T08:00:00Z"); }, [] {}, 3, false},
        {"moved here by the user", [this](ChatMessage& m) { m.movedByActorId = alice.userId; }, [] {}, 3, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        onScreen.clear();
        openRoomId.reset();
        readSeqs.clear();
        localReads.clear();
        ChatRoom start = room(kArrivalsOther);
        start.unreadCount = 3;
        start.unreadMentionCount = 1;
        rooms.setRooms({start});
        c.before();
        ChatMessage m = fromBob(QStringLiteral("c%1").arg(++n), QStringLiteral("news"));
        c.shape(m);
        update(kArrivalsOther, m);
        EXPECT_EQ(listed(kArrivalsOther).unreadCount, c.unread) << c.what;
        EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, c.unread == 0 ? 0 : 1) << c.what;
        EXPECT_EQ(localReads.size(), c.readHere ? 1 : 0) << c.what;
    }
}

TEST_F(RoomArrivalsTest, AReplyToTheUsersMessageCountsAsAMentionWhereverTheParentIsKnown)
{
    rooms.setRooms({room(kArrivalsOther)});
    ChatMessage mine = fromBob(QStringLiteral("p-db"), QStringLiteral("mine"), "2024-05-01T08:00:00Z");
    mine.senderId = alice.userId;
    test::waitForTask(cache->messages().saveMessages({mine}));
    ChatMessage reply = fromBob(QStringLiteral("r1"), QStringLiteral("answer"));
    reply.replyToId = mine.id;
    update(kArrivalsOther, reply);
    EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, 1);

    // A reply to somebody else's message held in the room's list is no mention.
    ChatMessage theirs = fromBob(QStringLiteral("p-list"), QStringLiteral("theirs"), "2024-05-01T08:00:00Z");
    lists.setCacheFor(kArrivalsOther, {theirs});
    ChatMessage other = fromBob(QStringLiteral("r2"), QStringLiteral("answer"), "2024-05-01T09:31:00Z");
    other.replyToId = theirs.id;
    update(kArrivalsOther, other);
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, 2);
    EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, 1);
}

TEST_F(RoomArrivalsTest, AnUnknownRoomIsFetchedAndListedFirstARoomOfAnotherWorkspaceOnlySaved)
{
    bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString fresh = backend->createRoom(QStringLiteral("group"), QStringLiteral("Fresh"), QString(),
                                              bob.userId, {alice.userId, bob.userId});
    rooms.setRooms({room(kArrivalsRoom)});
    ChatMessage m = fromBob(QStringLiteral("f1"), QStringLiteral("welcome"), "2024-05-01T09:59:00Z");
    m.roomId = fresh;
    m.senderId = bob.userId;
    update(fresh, m);
    ASSERT_EQ(rooms.state().chatRooms.size(), 2);
    EXPECT_EQ(rooms.state().chatRooms.first().id, fresh);
    EXPECT_EQ(listed(fresh).unreadCount, 1);
    EXPECT_EQ(listed(fresh).lastMessageId, QStringLiteral("f1"));

    // Saved for another workspace: the saved room changes, the list does not.
    ChatRoom elsewhere = room(QStringLiteral("room-elsewhere"));
    savedElsewhere.insert(elsewhere.id, elsewhere);
    test::waitForTask(cache->rooms().saveChatRooms({elsewhere}));
    ChatMessage there = fromBob(QStringLiteral("e1"), QStringLiteral("over here"));
    there.roomId = elsewhere.id;
    update(elsewhere.id, there);
    EXPECT_EQ(rooms.state().chatRooms.size(), 2);
    const std::optional<ChatRoom> saved = test::waitForTask(cache->rooms().getCachedChatRoom(elsewhere.id));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->unreadCount, 1);
    EXPECT_EQ(saved->lastMessageId, QStringLiteral("e1"));
}

TEST_F(RoomArrivalsTest, AnArrivalTellsOnlyItsRoomAndKeepsTheListNewestFirst)
{
    QList<ChatRoom> many;
    for (int i = 0; i < 40; ++i)
        many.append(room(QStringLiteral("quiet-%1").arg(i), "2024-05-01T09:10:00Z"));
    many.append(room(kArrivalsOther, "2024-05-01T09:00:00Z"));
    rooms.setRooms(many);
    test::waitForTask(cache->rooms().saveChatRooms({room(kArrivalsOther, "2024-05-01T09:00:00Z")}));
    QList<KeyChanges> told;
    std::optional<QCoro::Task<std::optional<ChatRoom>>> readBack;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges& changes) {
        told.append(changes);
        // Read back from the listener: the chat cache has the arrival.
        if (!readBack)
            readBack.emplace(cache->rooms().getCachedChatRoom(kArrivalsOther));
    });

    update(kArrivalsOther, fromBob(QStringLiteral("n1"), QStringLiteral("news")));

    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0].everything());
    EXPECT_EQ(told[0].ids(), QSet<QString>{kArrivalsOther});
    EXPECT_TRUE(told[0].touches(kArrivalsOther, RoomChange::lastMessage));
    EXPECT_TRUE(told[0].touches(kArrivalsOther, RoomChange::unread));
    EXPECT_EQ(rooms.state().chatRooms.first().id, kArrivalsOther) << "newest activity first, as before";
    ASSERT_TRUE(readBack);
    const std::optional<ChatRoom> saved = test::waitForTask(std::move(*readBack));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->lastMessageId, QStringLiteral("n1"));
}

TEST_F(RoomArrivalsTest, TenFramesOfOneSocketReadReachListenersAsOneDeliveryNamingTheirRooms)
{
    listRooms(30);
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    QList<KeyChanges> roomDeliveries;
    QList<KeyChanges> cacheDeliveries;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges& c) { roomDeliveries.append(c); });
    listenKeys(lists, &publishWatch, kAllFields, [&](const KeyChanges& c) { cacheDeliveries.append(c); });

    QSet<QString> burst;
    for (int i = 0; i < 10; ++i) {
        const QString roomId = QStringLiteral("r-%1").arg(i * 3);
        burst.insert(roomId);
        router.route(QStringLiteral("chat.message"), QStringLiteral("chat:") + roomId,
                     row(QStringLiteral("burst-%1").arg(i), roomId, QStringLiteral("u-bob"), "news"), alice.userId);
    }
    EXPECT_TRUE(roomDeliveries.isEmpty()) << "held until the turn ends";
    EXPECT_TRUE(cacheDeliveries.isEmpty()) << "held until the turn ends";
    ASSERT_TRUE(test::pumpUntil([&] { return !roomDeliveries.isEmpty(); }));
    test::drainEvents();

    ASSERT_EQ(roomDeliveries.size(), 1);
    EXPECT_FALSE(roomDeliveries[0].everything());
    EXPECT_EQ(roomDeliveries[0].ids(), burst);
    for (const QString& id : burst) {
        EXPECT_TRUE(roomDeliveries[0].touches(id, RoomChange::lastMessage)) << qPrintable(id);
        EXPECT_EQ(listed(id).unreadCount, 1) << qPrintable(id);
    }
    ASSERT_EQ(cacheDeliveries.size(), 1);
    EXPECT_EQ(cacheDeliveries[0].ids(), burst);
}

// A catch-up brings frames for other rooms turn after turn: they are taken in
// once a turn brings none, or after kGatherMostTurns turns, not once a turn.
TEST_F(RoomArrivalsTest, ABurstOverManyTurnsReachesListenersOnceATurnBringsNoMore)
{
    // More rooms than a spell's frames, so each room has one arrival in the first spell.
    const int roomCount = 4 * RoomArrivals::kGatherMostTurns;
    listRooms(roomCount);
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    QList<KeyChanges> roomDeliveries;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges& c) { roomDeliveries.append(c); });
    int sent = 0;
    // Two frames a turn; the event loop runs once between turns, as between socket reads.
    const auto turns = [&](int count) {
        for (int t = 0; t < count; ++t) {
            for (int f = 0; f < 2; ++f, ++sent) {
                const QString roomId = QStringLiteral("r-%1").arg(sent % roomCount);
                router.route(QStringLiteral("chat.message"), QStringLiteral("chat:") + roomId,
                             row(QStringLiteral("spell-%1").arg(sent), roomId, QStringLiteral("u-bob"), "news"),
                             alice.userId);
            }
            QCoreApplication::processEvents();
        }
    };
    turns(RoomArrivals::kGatherMostTurns - 2);
    EXPECT_TRUE(roomDeliveries.isEmpty()) << "turns that keep bringing frames wait";
    EXPECT_EQ(arrivals->gatheredCount(), sent);

    // A turn without frames takes in the whole spell, told once.
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil([&] { return arrivals->gatheredCount() == 0 && !roomDeliveries.isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(roomDeliveries.size(), 1);
    EXPECT_EQ(roomDeliveries[0].ids().size(), sent);
    EXPECT_EQ(listed(QStringLiteral("r-0")).lastMessageId, QStringLiteral("spell-0"));

    // A spell that never pauses is still taken in, every kGatherMostTurns turns.
    roomDeliveries.clear();
    turns(RoomArrivals::kGatherMostTurns * 3);
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil([&] { return arrivals->gatheredCount() == 0; }));
    test::drainEvents();
    EXPECT_GE(roomDeliveries.size(), 3);
    EXPECT_LE(roomDeliveries.size(), 5);
    const int last = sent - 1;
    EXPECT_EQ(listed(QStringLiteral("r-%1").arg(last % roomCount)).lastMessageId, QStringLiteral("spell-%1").arg(last));
    // spell-1, spell-(1 + roomCount), ...: each counted once.
    int toRoom1 = 0;
    for (int i = 1; i < sent; i += roomCount)
        ++toRoom1;
    ASSERT_GE(toRoom1, 2);
    EXPECT_EQ(listed(QStringLiteral("r-1")).unreadCount, toRoom1);
}

// In a catch-up the clock moves: a spell is taken in once it has waited the longest wait,
// however many turns that took, and then at most once per wait.
TEST_F(RoomArrivalsTest, ASpellThatNeverPausesIsTakenInOncePerLongestWait)
{
    listRooms(10);
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    QList<KeyChanges> roomDeliveries;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges& c) { roomDeliveries.append(c); });
    constexpr qint64 kTurnMs = 4;
    int sent = 0;
    // Two frames a turn, as a socket read brings them.
    const auto turns = [&](int count) {
        for (int t = 0; t < count; ++t) {
            for (int f = 0; f < 2; ++f, ++sent) {
                const QString roomId = QStringLiteral("r-%1").arg(sent % 10);
                router.route(QStringLiteral("chat.message"), QStringLiteral("chat:") + roomId,
                             row(QStringLiteral("burst-%1").arg(sent), roomId, QStringLiteral("u-bob"), "news"),
                             alice.userId);
            }
            clock.advanceMs(kTurnMs);
            QCoreApplication::processEvents();
        }
    };
    const int perWait = int(RoomArrivals::kGatherLongestWaitMs / kTurnMs);
    ASSERT_LT(perWait, RoomArrivals::kGatherMostTurns) << "the wait ends the spell, not the turn count";
    turns(perWait - 2);
    EXPECT_TRUE(roomDeliveries.isEmpty()) << "less than the longest wait: still gathering";
    turns(4 * perWait);
    EXPECT_GE(roomDeliveries.size(), 3);
    EXPECT_LE(roomDeliveries.size(), 5);
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil([&] { return arrivals->gatheredCount() == 0; }));
    const int last = sent - 1;
    EXPECT_EQ(listed(QStringLiteral("r-%1").arg(last % 10)).lastMessageId, QStringLiteral("burst-%1").arg(last));
    EXPECT_EQ(listed(QStringLiteral("r-3")).unreadCount, (sent + 6) / 10) << "each arrival counted once";
}

TEST_F(RoomArrivalsTest, ATurnsArrivalsToTwoRoomsWriteEachRoomOnceBeforeTheyAreTold)
{
    listRooms(5);
    // Every row write of the rooms table, counted by the file itself.
    const std::shared_ptr<SqliteDb> db = test::waitForTask(cache->database());
    test::waitForTask(db->execute(QStringLiteral("CREATE TEMP TABLE room_writes (id TEXT)")));
    test::waitForTask(db->execute(QStringLiteral("CREATE TEMP TRIGGER room_writes_count AFTER INSERT ON main.chat_rooms "
                                                 "BEGIN INSERT INTO room_writes VALUES (NEW.id); END")));
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    // Read back from the listener: the cache already has the turn's last arrival of each room.
    std::optional<QCoro::Task<std::optional<ChatRoom>>> first;
    std::optional<QCoro::Task<std::optional<ChatRoom>>> second;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges&) {
        if (!first) {
            first.emplace(cache->rooms().getCachedChatRoom(QStringLiteral("r-1")));
            second.emplace(cache->rooms().getCachedChatRoom(QStringLiteral("r-3")));
        }
    });

    for (int i = 0; i < 10; ++i) {
        const QString roomId = i % 2 == 0 ? QStringLiteral("r-1") : QStringLiteral("r-3");
        router.route(QStringLiteral("chat.message"), QStringLiteral("chat:") + roomId,
                     row(QStringLiteral("turn-%1").arg(i), roomId, QStringLiteral("u-bob"), "news", 1 - i * 0.01),
                     alice.userId);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return first.has_value(); }));
    const std::optional<ChatRoom> one = test::waitForTask(std::move(*first));
    const std::optional<ChatRoom> two = test::waitForTask(std::move(*second));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->lastMessageId, QStringLiteral("turn-8"));
    EXPECT_EQ(one->unreadCount, 5);
    EXPECT_EQ(two->lastMessageId, QStringLiteral("turn-9"));
    EXPECT_EQ(two->unreadCount, 5);
    test::drainEvents();
    const SqlRows writes =
        test::waitForTask(db->query(QStringLiteral("SELECT id, COUNT(*) FROM room_writes GROUP BY id ORDER BY id")));
    ASSERT_EQ(writes.rows.size(), 2);
    EXPECT_EQ(writes.rows[0].at(0).asText(), QStringLiteral("r-1"));
    EXPECT_EQ(writes.rows[0].at(1).asInt64(), 1) << "ten arrivals, one write per room";
    EXPECT_EQ(writes.rows[1].at(1).asInt64(), 1);
}

// Another room's messages of a turn are gathered; whatever reads them next in
// the same turn finds them in place, as if each had been taken in on arrival.
TEST_F(RoomArrivalsTest, GatheredArrivalsAreInPlaceForWhatComesNextInTheTurn)
{
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    dispatch->handlers().takeInGatheredArrivals = [this] { arrivals->takeInGatheredArrivals(); };
    // What the cached list holds when each later handler runs.
    QStringList seenByUpdate;
    QStringList seenByMarker;
    dispatch->handlers().applyMessageUpdate = [&](const QString& roomId, const Json&) {
        seenByUpdate = test::idsOf(lists.state().messagesByChatId.value(roomId));
    };
    dispatch->handlers().applyMoveMarker = [&](const QString& roomId, const Json& data) {
        if (JsonRead::text(data, "message_type") == QLatin1String("system"))
            seenByMarker = test::idsOf(lists.state().messagesByChatId.value(roomId));
    };
    const auto send = [&](const QString& kind, const Json& data) {
        router.route(kind, QStringLiteral("chat:") + kArrivalsOther, data, alice.userId);
    };

    send(QStringLiteral("chat.message"), row("g1", kArrivalsOther, QStringLiteral("u-bob"), "one", 2));
    send(QStringLiteral("chat.message"), row("g2", kArrivalsOther, QStringLiteral("u-bob"), "two", 1.5));
    EXPECT_EQ(arrivals->gatheredCount(), 2);
    EXPECT_TRUE(lists.state().messagesByChatId.value(kArrivalsOther).isEmpty()) << "gathered until the turn ends";
    // An edit of a gathered message: it is in the list before the edit is applied.
    send(QStringLiteral("chat.message.updated"), row("g1", kArrivalsOther, QStringLiteral("u-bob"), "one, edited", 2));
    EXPECT_EQ(seenByUpdate, (QStringList{"g1", "g2"}));
    EXPECT_EQ(arrivals->gatheredCount(), 0);

    // A marker moving messages away finds the messages it moves.
    send(QStringLiteral("chat.message"), row("g3", kArrivalsOther, QStringLiteral("u-bob"), "three", 1));
    Json marker = row("mv1", kArrivalsOther, QStringLiteral("u-bob"), "moved", 0.5);
    marker["message_type"] = "system";
    send(QStringLiteral("chat.message"), marker);
    EXPECT_EQ(seenByMarker, (QStringList{"g1", "g2", "g3", "mv1"}));

    ASSERT_TRUE(test::pumpUntil([&] { return listed(kArrivalsOther).lastMessageId == QStringLiteral("g3"); }));
    QStringList saved = test::idsOf(stored(kArrivalsOther));
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"g1", "g2", "g3", "mv1"}));
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_receive_success")).size(), 4);
}

// Several messages of one room in a turn count one by one into a single room change.
TEST_F(RoomArrivalsTest, ATurnsMessagesOfOneRoomCountOneByOneInOneChange)
{
    displayName = QStringLiteral("Ann");
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    ChatInboxRouter router;
    const std::unique_ptr<ChatInboxDispatch> dispatch = otherRoomsDispatch(router);
    QList<KeyChanges> roomDeliveries;
    listenKeys(rooms, &publishWatch, kAllFields, [&](const KeyChanges& c) { roomDeliveries.append(c); });
    const QList<Json> frames{row("t1", kArrivalsOther, QStringLiteral("u-bob"), "hi @Ann", 5),
                             row("t2", kArrivalsOther, QStringLiteral("u-bob"), "plain", 4),
                             row("t2", kArrivalsOther, QStringLiteral("u-bob"), "plain", 4), // the same frame twice
                             row("t4", kArrivalsOther, QStringLiteral("u-bob"), "later", 2)};
    for (const Json& frame : frames)
        router.route(QStringLiteral("chat.message"), QStringLiteral("chat:") + kArrivalsOther, frame, alice.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return !roomDeliveries.isEmpty(); }));
    test::drainEvents();
    ASSERT_EQ(roomDeliveries.size(), 1);
    const ChatRoom after = listed(kArrivalsOther);
    EXPECT_EQ(after.lastMessageId, QStringLiteral("t4"));
    EXPECT_EQ(after.unreadCount, 3) << "a copy of a counted message counts nothing";
    EXPECT_EQ(after.unreadMentionCount, 1);
    EXPECT_EQ(test::idsOf(lists.cacheFor(kArrivalsOther)), (QStringList{"t1", "t2", "t4"}));
}

// A room opened after its messages came but before they were taken in shows them.
TEST_F(RoomArrivalsTest, GatheredArrivalsOfARoomOpenedMeanwhileJoinItsOpenList)
{
    rooms.setRooms({room(kArrivalsRoom), room(kArrivalsOther)});
    holdStateUpdatesUntilNextTurn();
    arrivals->handleGlobalMessageInsert(kArrivalsRoom, row("late", kArrivalsRoom, QStringLiteral("u-bob"), "hello"));
    EXPECT_EQ(arrivals->gatheredCount(), 1);
    openRoom({});
    test::drainEvents();
    EXPECT_EQ(arrivals->gatheredCount(), 0);
    EXPECT_EQ(arrivals->bufferedCount(kArrivalsRoom), 1);
    clock.advanceMs(RoomArrivals::kBatchIntervalMs);
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"late"}));
    EXPECT_EQ(readRequests, (QStringList{kArrivalsRoom + "/late"}));
}

TEST_F(RoomArrivalsTest, CountedIdsAreForgottenOldestFirstPast4000)
{
    rooms.setRooms({room(kArrivalsOther)});
    const ChatRoom base = room(kArrivalsOther);
    const auto count = [&](const QString& id) {
        return arrivals->roomAfterIncoming(base, kArrivalsOther, fromBob(id, QStringLiteral("x"), "2024-05-01T10:00:00Z"),
                                           alice.userId, false, false, false)
            .unreadCount;
    };
    EXPECT_EQ(count(QStringLiteral("first")), 1);
    EXPECT_EQ(count(QStringLiteral("first")), 0);
    for (int i = 0; i < RoomArrivals::kCountedIdsLimit - 1; ++i)
        count(QStringLiteral("n%1").arg(i));
    EXPECT_TRUE(arrivals->isCounted(QStringLiteral("first")));
    count(QStringLiteral("one-more"));
    EXPECT_FALSE(arrivals->isCounted(QStringLiteral("first")));
    EXPECT_EQ(count(QStringLiteral("first")), 1);
}

TEST_F(RoomArrivalsTest, APlacementCountsOnceAndUncountingTakesItBackOnce)
{
    ChatRoom start = room(kArrivalsOther);
    start.unreadCount = 2;
    rooms.setRooms({start});
    ChatMessage placed = fromBob(QStringLiteral("pl1"), QStringLiteral("for @[user:") + alice.userId + ":Alice]");
    placed.roomId = QStringLiteral("room-home");
    placed.placementSeqId = 9;
    placed.placedByActorId = QStringLiteral("u-bob");
    arrivals->countPlacement(kArrivalsOther, placed);
    arrivals->countPlacement(kArrivalsOther, placed);
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, 3);
    EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, 1);
    arrivals->uncountPlacement(kArrivalsOther, placed.id);
    arrivals->uncountPlacement(kArrivalsOther, placed.id);
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, 2);
    EXPECT_EQ(listed(kArrivalsOther).unreadMentionCount, 0);

    // Placed by the user, or below the read cursor: not counted.
    placed.placedByActorId = alice.userId;
    arrivals->countPlacement(kArrivalsOther, placed);
    placed.placedByActorId = QStringLiteral("u-bob");
    readSeqs.insert(kArrivalsOther, 9);
    arrivals->countPlacement(kArrivalsOther, placed);
    EXPECT_EQ(listed(kArrivalsOther).unreadCount, 2);
}

} // namespace tolvik
