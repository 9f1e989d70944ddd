#include "providers/chat/threads/thread_notifier.h"

#include "services/chat/room_removals.h"
#include "services/gateway/inbox_events.h"

#include "chat/chat_service.h"
#include "chat_state_backend_fixture.h"

#include "support/pump_until.h"
#include "support/record_ids.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
// A thread holder over alice's session at the stand-in; what it asks of the
// chat state is recorded here.
class ThreadNotifierTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        thread = backend->createRoom(QStringLiteral("group"), QStringLiteral("Thread"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
    }
    void TearDown() override
    {
        holder.reset();
        ChatStateBackendTest::TearDown();
    }

    void seed(const QString& sender, const QStringList& ids)
    {
        for (const QString& id : ids)
            backend->chat().send(sender, Json{{"id", id}, {"room_id", thread}, {"content", id}}, QString());
    }

    ThreadNotifierHost host()
    {
        ThreadNotifierHost h;
        h.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        h.chatService = service.get();
        h.showRoomOnScreen = [this](const QString& roomId) {
            calls.append(QStringLiteral("on screen ") + roomId);
            return [this] { calls.append(QStringLiteral("off screen")); };
        };
        h.markRoomReadLocally = [this](QString roomId) -> QCoro::Task<void> {
            calls.append(QStringLiteral("local read ") + roomId);
            co_return;
        };
        h.sendRoomRead = [this](QString roomId) -> QCoro::Task<bool> {
            calls.append(QStringLiteral("read ") + roomId);
            co_return true;
        };
        h.scheduleOpenRoomRead = [this](const QString&, const QString&, const QString& messageId) {
            acknowledged.append(messageId);
        };
        h.keptIn = [this](const QString&) { return kept; };
        h.isLiveSinceLastOpen = [this](const QString&) { return live; };
        h.markCaughtUp = [this](const QString& roomId, int epoch) {
            calls.append(QStringLiteral("caught up %1 at %2").arg(roomId).arg(epoch));
        };
        h.gatewayEpoch = [] { return 3; };
        h.subscribeMessages = [this](std::function<void(const InboxEvent&)> handler) {
            inbox = std::move(handler);
            return [this] { inbox = {}; };
        };
        h.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return [this] { reconnect = {}; };
        };
        h.subscribeRemovals = [this](std::function<void(const RoomRemoval&)> handler) {
            removed = std::move(handler);
            return [this] { removed = {}; };
        };
        return h;
    }

    ThreadNotifier& openHolder(const QString& roomId)
    {
        holder = std::make_unique<ThreadNotifier>(window, roomId, host());
        return *holder;
    }

    qsizetype pageReads() { return backend->requestsTo(QStringLiteral("/api/v1/chat/messages"), "GET").size(); }
    qsizetype lastReadReads()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + thread + QStringLiteral("/last-read")).size();
    }

    ChatMessage ownMessage(const QString& id, MessageStatus status)
    {
        ChatMessage m = message(id, thread, std::nullopt, "2030-01-01T00:00:00Z");
        m.senderId = alice.userId;
        m.status = status;
        return m;
    }

    test::DevBackendAccount bob;
    QString thread;
    std::unique_ptr<ThreadNotifier> holder;
    QStringList calls;
    QStringList acknowledged;
    QList<ChatMessage> kept;
    bool live = false;
    std::function<void(const InboxEvent&)> inbox;
    std::function<void()> reconnect;
    std::function<void(const RoomRemoval&)> removed;
    // A removal told to the holder the way the chat state tells it.
    void announce(const RoomRemoval& removal)
    {
        if (removed)
            removed(removal);
    }
};

TEST_F(ThreadNotifierTest, OpeningFetchesTheNewestPageAndMarksReadAskingLastSeenOnlyWithUnread)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> listedUnread; // none: not in the room list
        bool asksLastSeen;
    };
    for (const Case& c : {Case{"missing from the list", std::nullopt, true}, Case{"read", 0, false},
                          Case{"unread", 2, true}}) {
        SCOPED_TRACE(c.name);
        holder.reset();
        calls.clear();
        lists.clear();
        rooms.setRooms({});
        backend->clearRequestLog();
        if (c.listedUnread) {
            ChatRoom listed;
            listed.id = thread;
            listed.unreadCount = *c.listedUnread;
            rooms.setRooms({listed});
        }
        if (c.name == std::string("missing from the list"))
            seed(bob.userId, {QStringLiteral("m1"), QStringLiteral("m2")});

        ThreadNotifier& t = openHolder(thread);
        EXPECT_TRUE(t.state().isLoading);
        ASSERT_TRUE(test::pumpUntil([&] { return calls.contains(QStringLiteral("read ") + thread); }));
        EXPECT_FALSE(t.state().isLoading);
        EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"m1", "m2"}));
        EXPECT_EQ(test::idsOf(lists.cacheFor(thread)), (QStringList{"m1", "m2"}));
        EXPECT_EQ(pageReads(), 1);
        EXPECT_EQ(lastReadReads(), c.asksLastSeen ? 1 : 0);
        EXPECT_TRUE(calls.contains(QStringLiteral("on screen ") + thread));
        EXPECT_TRUE(calls.contains(QStringLiteral("caught up %1 at 3").arg(thread)));
        EXPECT_TRUE(calls.contains(QStringLiteral("local read ") + thread));
    }
    holder.reset();
    EXPECT_EQ(calls.last(), QStringLiteral("off screen"));
}

TEST_F(ThreadNotifierTest, LiveCacheOpensWithoutFetchUntilTheGatewayReconnects)
{
    seed(bob.userId, {QStringLiteral("m1"), QStringLiteral("m2")});
    lists.setCacheFor(thread, {message(QStringLiteral("m1"), thread, 1, "2026-01-01T10:00:00Z")});
    live = true;
    kept = {ownMessage(QStringLiteral("local_1"), MessageStatus::pending)};
    ThreadNotifier& t = openHolder(thread);
    EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"m1", "local_1"}));
    test::drainEvents();
    EXPECT_EQ(pageReads(), 0);

    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return t.state().messages.size() == 3; }));
    EXPECT_EQ(pageReads(), 1);
}

TEST_F(ThreadNotifierTest, FailedFirstFetchShowsErrorAndTheNextRefreshRecovers)
{
    seed(bob.userId, {QStringLiteral("m1")});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return t.state().error.has_value(); }));
    EXPECT_EQ(t.state().error, QStringLiteral("thread load failed"));
    EXPECT_FALSE(t.state().isLoading);

    test::waitForTask(t.refreshMessages());
    EXPECT_FALSE(t.state().error.has_value());
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"m1"});

    // With messages shown a failed refresh keeps them and sets no error.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(t.refreshMessages());
    EXPECT_FALSE(t.state().error.has_value());
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"m1"});
}

TEST_F(ThreadNotifierTest, InboxRowsOfThisRoomAreAppliedAndOthersAcknowledgedOnlyAfterTheRead)
{
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return calls.contains(QStringLiteral("read ") + thread); }));
    ASSERT_TRUE(inbox);
    const auto row = [this](const char* id, const QString& sender, int seq) {
        return Json{{"id", id},      {"room_id", thread},
                    {"sender_id", sender}, {"content", id},
                    {"created_at", QStringLiteral("2026-01-01T10:00:%1Z").arg(seq, 2, 10, QLatin1Char('0'))},
                    {"server_seq_id", seq}};
    };
    inbox(InboxEvent{QStringLiteral("chat.message"), thread, row("b1", bob.userId, 7), {}});
    inbox(InboxEvent{QStringLiteral("chat.message"), thread, row("a1", alice.userId, 8), {}});
    inbox(InboxEvent{QStringLiteral("chat.message.updated"), QStringLiteral("other"), row("x1", bob.userId, 9), {}});
    inbox(InboxEvent{QStringLiteral("chat.message.moved"), thread, row("x2", bob.userId, 10), {}});
    inbox(InboxEvent{QStringLiteral("chat.message"), thread, Json{{"id", "broken"}}, {}});
    // The same message again (an edit) is not acknowledged twice.
    Json edited = row("b1", bob.userId, 7);
    edited["content"] = "edited";
    inbox(InboxEvent{QStringLiteral("chat.message.updated"), thread, edited, {}});

    EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"b1", "a1"}));
    EXPECT_EQ(t.state().messages[0].content, QStringLiteral("edited"));
    EXPECT_EQ(acknowledged, QStringList{"b1"});
    EXPECT_EQ(test::idsOf(lists.cacheFor(thread)), (QStringList{"b1", "a1"}));
}

TEST_F(ThreadNotifierTest, RemovalNoticeWithPlacedOnlyKeepsMessagesAtHome)
{
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return !t.state().isLoading; }));
    ChatMessage home = message(QStringLiteral("home"), thread, 1, "2026-01-01T10:00:00Z");
    ChatMessage placed = message(QStringLiteral("placed"), QStringLiteral("elsewhere"), 4, "2026-01-01T10:01:00Z");
    placed.placementSeqId = 2;
    placed.placedAt = at("2026-01-01T10:02:00Z");
    t.upsertLocal(home);
    t.upsertLocal(placed);
    announce(RoomRemoval{thread, {QStringLiteral("home"), QStringLiteral("placed")}, true});
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"home"});
    announce(RoomRemoval{QStringLiteral("elsewhere"), {QStringLiteral("home")}, false});
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"home"});
}

TEST_F(ThreadNotifierTest, ConfirmedMoveMarkerDropsMovedMessagesForGood)
{
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return !t.state().isLoading; }));
    t.upsertLocal(message(QStringLiteral("m1"), thread, 1, "2026-01-01T10:00:00Z"));
    ChatMessage back = message(QStringLiteral("m2"), thread, 2, "2026-01-01T10:01:00Z");
    back.movedAt = at("2026-01-01T12:00:00Z"); // moved back in after the marker
    t.upsertLocal(back);
    const auto marker = [this](const char* id, std::optional<const char*> pendingRequest) {
        ChatMessage m = message(QString::fromLatin1(id), thread, std::nullopt, "2026-01-01T11:00:00Z");
        m.messageType = MessageType::system;
        Json metadata{{"system_event", "messages_moved"},
                      {"messages_moved", {{"message_ids", {"m1", "m2"}}, {"count", 2}}}};
        if (pendingRequest)
            metadata["pending_move_request_id"] = *pendingRequest;
        m.metadata = metadata;
        return m;
    };

    t.upsertLocal(marker("local-mk", "req-1"));
    EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"m1", "local-mk", "m2"}));
    announce(RoomRemoval{thread, {QStringLiteral("local-mk")}, false});

    t.upsertLocal(marker("mk", std::nullopt));
    EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"mk", "m2"}));
    // Gone from the store too: without the marker it does not come back.
    announce(RoomRemoval{thread, {QStringLiteral("mk")}, false});
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"m2"});
}

TEST_F(ThreadNotifierTest, OlderPagesAddOnlyUnknownMessages)
{
    QStringList ids;
    for (int i = 0; i < 55; ++i)
        ids.append(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
    seed(bob.userId, ids);
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return t.state().messages.size() == 50; }));
    EXPECT_EQ(t.state().messages.first().id, QStringLiteral("m05"));

    EXPECT_TRUE(test::waitForTask(t.loadOlder()));
    EXPECT_EQ(t.state().messages.size(), 55);
    EXPECT_EQ(lists.cacheFor(thread).size(), 55);
    EXPECT_FALSE(test::waitForTask(t.loadOlder()));
}

TEST_F(ThreadNotifierTest, MarkFailedOnlyFailsPendingOrSentMessages)
{
    ThreadNotifier& t = openHolder(thread);
    ASSERT_TRUE(test::pumpUntil([&] { return !t.state().isLoading; }));
    t.upsertLocal(ownMessage(QStringLiteral("p"), MessageStatus::pending));
    ChatMessage delivered = ownMessage(QStringLiteral("d"), MessageStatus::delivered);
    delivered.createdAt = at("2030-01-01T00:00:01Z");
    t.upsertLocal(delivered);
    const auto error = std::make_exception_ptr(std::runtime_error("refused"));

    t.markFailed(QStringLiteral("d"), error);
    t.markFailed(QStringLiteral("unknown"), error);
    EXPECT_FALSE(t.state().lastSendError);
    EXPECT_EQ(t.state().messages[1].status, MessageStatus::delivered);

    t.markFailed(QStringLiteral("p"), error);
    EXPECT_EQ(t.state().messages[0].status, MessageStatus::failed);
    EXPECT_EQ(t.state().lastSendError, error);
}

TEST_F(ThreadNotifierTest, PendingRoomShowsOnlyLocalRowsAndTalksToNobody)
{
    const QString pending = QStringLiteral("pending-thread:m1");
    ThreadNotifier& t = openHolder(pending);
    test::waitForTask(t.refreshMessages());
    t.upsertLocal(ownMessage(QStringLiteral("local_1"), MessageStatus::pending));
    EXPECT_EQ(test::idsOf(t.state().messages), QStringList{"local_1"});
    EXPECT_FALSE(test::waitForTask(t.loadOlder()));
    test::drainEvents();
    EXPECT_TRUE(backend->requestLog().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(inbox);
    EXPECT_FALSE(reconnect);

    // What other parts write into the room's cached list is adopted, without removing local rows.
    lists.setCacheFor(pending, {message(QStringLiteral("c1"), pending, std::nullopt, "2029-01-01T00:00:00Z")});
    ASSERT_TRUE(test::pumpUntil([&] { return t.state().messages.size() == 2; }));
    EXPECT_EQ(test::idsOf(t.state().messages), (QStringList{"c1", "local_1"}));
}

TEST(ThreadRowFrom, TakesOnlyMessageKindsOfTheRoom)
{
    const Json data{{"id", "m1"}};
    const Json placed{{"message", {{"id", "m2"}}}, {"placement_seq_id", 4}};
    struct Case
    {
        const char* kind;
        const char* room;
        const Json* data;
        std::optional<std::string> id;
    };
    for (const Case& c : {Case{"chat.message", "r1", &data, "m1"}, Case{"chat.message.updated", "r1", &data, "m1"},
                          Case{"chat.message.deleted", "r1", &data, "m1"}, Case{"chat.message.placed", "r1", &placed, "m2"},
                          Case{"chat.message", "r2", &data, std::nullopt},
                          Case{"chat.message.moved", "r1", &data, std::nullopt},
                          Case{"chat.message.dismissed", "r1", &data, std::nullopt}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.room);
        const auto row = threadRowFrom(InboxEvent{QString::fromLatin1(c.kind), QString::fromLatin1(c.room), *c.data, {}},
                                       QStringLiteral("r1"));
        ASSERT_EQ(row.has_value(), c.id.has_value());
        if (row) {
            EXPECT_EQ((*row)["id"], *c.id);
        }
    }
}

} // namespace tolvik
