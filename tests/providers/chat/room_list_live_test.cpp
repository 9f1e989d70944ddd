#include "providers/chat/rooms/room_list_live.h"

#include "chat_state_backend_fixture.h"

#include "chat/chat_service.h"

#include "database/chat/chat_message_store.h"
#include "support/fakes/fake_clock.h"
#include "support/record_ids.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The throttle and single flight of the live list over loads the test holds
// and releases, room events and gateway openings it delivers by hand.
class RoomListLiveThrottleTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        RoomListLiveHost host;
        host.loadChatRooms = [this](bool verifyCounts) { return fakeLoad(verifyCounts); };
        host.refreshParticipantsForRooms = [this](QList<ChatRoom>) { return fakeRosters(); };
        host.maybeAutoOpenSentThread = [this] { ++autoOpenLooks; };
        host.roomEvents = [this](std::function<void(InboxEvent)> sink) {
            roomEvent = std::move(sink);
            return std::function<void()>([this] { roomEvent = nullptr; });
        };
        host.onConnect = [this](std::function<void()> hook) {
            gatewayOpened = std::move(hook);
            return std::function<void()>([this] { gatewayOpened = nullptr; });
        };
        live = std::make_unique<RoomListLive>(std::move(host), *service, *cache, rooms);
    }
    void TearDown() override
    {
        live.reset(); // its removers reach this fixture's fields
        ChatStateBackendTest::TearDown();
    }

    QCoro::Task<void> fakeLoad(bool verifyCounts)
    {
        loads.append(verifyCounts);
        ++running;
        maxRunning = std::max(maxRunning, running);
        if (holdLoads) {
            Completer<void> gate;
            held.append(gate);
            co_await gate.task();
        }
        --running;
        if (failLoads)
            throw std::runtime_error("room list failed");
    }
    QCoro::Task<void> fakeRosters()
    {
        ++rosterFills;
        co_return;
    }
    void release()
    {
        ASSERT_FALSE(held.isEmpty());
        Completer<void> gate = held.takeFirst();
        gate.complete();
    }
    void chatRoomEvent()
    {
        ASSERT_TRUE(roomEvent);
        roomEvent(InboxEvent{QStringLiteral("chat.room"), QStringLiteral("r1"), Json::object(), std::nullopt});
    }

    test::FakeClock clock;
    std::unique_ptr<RoomListLive> live;

    std::function<void(InboxEvent)> roomEvent;
    std::function<void()> gatewayOpened;
    QList<bool> loads; // verifyCounts of each load started
    int running = 0;
    int maxRunning = 0;
    bool holdLoads = false;
    bool failLoads = false;
    QList<Completer<void>> held;
    int rosterFills = 0;
    int autoOpenLooks = 0;
};

TEST_F(RoomListLiveThrottleTest, GoingLiveLoadsAtOnceWithCountsVerifiedAndOnEveryOpening)
{
    live->startRoomListLive();
    live->startRoomListLive(); // once only
    EXPECT_EQ(loads, QList<bool>{true});
    EXPECT_EQ(rosterFills, 1) << "missing rosters filled after the load";

    clock.advanceMs(5000);
    ASSERT_TRUE(gatewayOpened);
    gatewayOpened();
    EXPECT_EQ(loads, (QList<bool>{true, true})) << "a reconnect reloads with verification";
    EXPECT_EQ(autoOpenLooks, 0) << "only event reloads look for a thread to open";
}

TEST_F(RoomListLiveThrottleTest, TenRoomEventsRightAfterALoadGiveOneReloadOneSecondAfterTheLast)
{
    live->startRoomListLive();
    ASSERT_EQ(loads.size(), 1);

    for (int i = 0; i < 10; ++i) {
        chatRoomEvent();
        if (i < 9)
            clock.advanceMs(55); // ten events within 0.5 s
    }
    EXPECT_EQ(loads.size(), 1);
    clock.advanceMs(999);
    EXPECT_EQ(loads.size(), 1) << "not before 1 s after the last event";
    clock.advanceMs(1);
    EXPECT_EQ(loads, (QList<bool>{true, false})) << "one reload, counts not verified";
    EXPECT_EQ(autoOpenLooks, 1);
    clock.advanceMs(10000);
    EXPECT_EQ(loads.size(), 2);

    // Over a second after the last load ended: at once.
    chatRoomEvent();
    EXPECT_EQ(loads.size(), 3);
    EXPECT_EQ(maxRunning, 1);
}

TEST_F(RoomListLiveThrottleTest, EventsDuringALoadGiveExactlyOneMoreAfterIt)
{
    live->startRoomListLive();
    clock.advanceMs(2000);
    holdLoads = true;
    chatRoomEvent();
    ASSERT_EQ(loads.size(), 2);
    ASSERT_TRUE(live->isLoading());

    // Events before and after the load is 1 s old, while it runs.
    for (int i = 0; i < 6; ++i) {
        chatRoomEvent();
        clock.advanceMs(400);
    }
    clock.advanceMs(3000);
    EXPECT_EQ(loads.size(), 2) << "never a second load beside the running one";
    release();
    EXPECT_FALSE(live->isLoading());
    EXPECT_EQ(loads.size(), 2) << "the follow-up waits 1 s after the load ended";
    clock.advanceMs(1000);
    EXPECT_EQ(loads.size(), 3);
    release();
    clock.advanceMs(10000);
    EXPECT_EQ(loads.size(), 3) << "exactly one more";
    EXPECT_EQ(maxRunning, 1);
}

TEST_F(RoomListLiveThrottleTest, ACatchUpAskedDuringAReloadWaitsForIt)
{
    live->startRoomListLive();
    clock.advanceMs(2000);
    holdLoads = true;
    chatRoomEvent();
    ASSERT_EQ(loads.size(), 2);

    // An opening of the gateway while the reload runs: its load waits, then runs alone.
    gatewayOpened();
    chatRoomEvent(); // held by the catch-up until its load is over
    EXPECT_EQ(loads.size(), 2);
    release();
    EXPECT_EQ(loads, (QList<bool>{true, false, true})) << "the catch-up's load follows, verifying";
    release();
    EXPECT_EQ(maxRunning, 1);
    EXPECT_EQ(loads.size(), 3) << "the held event waits 1 s after the catch-up";
    clock.advanceMs(1000);
    EXPECT_EQ(loads.size(), 4);
    release();
}

TEST_F(RoomListLiveThrottleTest, AFailingLoadDoesNotStopTheLiveList)
{
    failLoads = true;
    live->startRoomListLive();
    ASSERT_EQ(loads.size(), 1);
    clock.advanceMs(2000);
    chatRoomEvent();
    EXPECT_EQ(loads.size(), 2);
    EXPECT_EQ(autoOpenLooks, 0) << "no thread is opened after a failed reload";
    failLoads = false;
    chatRoomEvent();
    clock.advanceMs(1000);
    EXPECT_EQ(loads.size(), 3);
    EXPECT_EQ(autoOpenLooks, 1);
    // A caller of one load hears of its failure.
    failLoads = true;
    EXPECT_THROW(test::waitForTask(live->loadRoomList(false)), std::runtime_error);
    EXPECT_FALSE(live->isLoading());
}

TEST_F(RoomListLiveThrottleTest, DisposingDropsThePendingReloadAndTheEvents)
{
    live->startRoomListLive();
    chatRoomEvent();
    ASSERT_TRUE(live->hasPendingReload());
    live->dispose();
    EXPECT_FALSE(live->hasPendingReload());
    EXPECT_FALSE(roomEvent) << "unsubscribed";
    EXPECT_FALSE(gatewayOpened) << "the opening hook removed";
    clock.advanceMs(5000);
    EXPECT_EQ(loads.size(), 1);
}

TEST(RoomSyncHealthTest, TextFormForDiagnostics)
{
    const Instant now = Instant::fromSeconds(1'000'000);
    RoomSyncHealth ok{now.plusMillis(-12'500), QStringLiteral("reconnect"), 40, 0, std::nullopt};
    EXPECT_EQ(ok.describe(now), QStringLiteral("_SyncHealth(last=12s ago, src=reconnect, 40ms, fails=0)"));
    RoomSyncHealth failed{std::nullopt, QStringLiteral("push"), 7, 2, QStringLiteral("chat sync failed")};
    EXPECT_EQ(failed.describe(now),
              QStringLiteral("_SyncHealth(last=never, src=push, 7ms, fails=2, err=chat sync failed)"));
}

// The catch-up of recent rooms after a reconnect over the stand-in and alice's chat cache.
class RoomListLiveCatchUpTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        RoomListLiveHost host;
        host.selectedChatId = [this] { return selectedChatId; };
        host.applySyncedMessages = [this](QString roomId, QList<ChatMessage> rows, QSet<QString> fetchedIds,
                                          std::optional<QString> trigger) {
            return recordApplied(std::move(roomId), std::move(rows), std::move(fetchedIds), std::move(trigger));
        };
        host.roomEvents = [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
        host.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        live = std::make_unique<RoomListLive>(std::move(host), *service, *cache, rooms);
    }

    QCoro::Task<void> recordApplied(QString roomId, QList<ChatMessage> rows, QSet<QString> fetchedIds,
                                    std::optional<QString> trigger)
    {
        QStringList fetched(fetchedIds.cbegin(), fetchedIds.cend());
        fetched.sort();
        applied.insert(roomId, test::idsOf(rows).join(QLatin1Char(',')) + QStringLiteral(" fetched ")
                                   + fetched.join(QLatin1Char(',')) + QStringLiteral(" by ")
                                   + trigger.value_or(QString()));
        if (failApplyFor.contains(roomId))
            throw std::runtime_error("apply failed");
        co_return;
    }

    // Rooms r0..r<n-1> at the stand-in, listed in that order, each with three messages.
    QStringList makeRooms(int n)
    {
        QStringList ids;
        QList<ChatRoom> listed;
        for (int i = 0; i < n; ++i) {
            const QString id = backend->createRoom(QStringLiteral("group"), QStringLiteral("R%1").arg(i), QString(),
                                                   alice.userId, {alice.userId});
            for (int m = 1; m <= 3; ++m) {
                backend->chat().send(alice.userId,
                                     Json{{"id", QStringLiteral("r%1m%2").arg(i).arg(m).toStdString()},
                                          {"room_id", id.toStdString()}, {"content", "x"}},
                                     QString());
            }
            ChatRoom room;
            room.id = id;
            room.name = QStringLiteral("R%1").arg(i);
            room.type = ChatRoomType::group;
            listed.append(room);
            ids.append(id);
        }
        rooms.setRooms(listed);
        return ids;
    }
    // The chat cache holds the room's first message (sequence 1).
    void cacheFirstMessage(const QString& roomId, int index)
    {
        ChatMessage first = message(QStringLiteral("r%1m1").arg(index), roomId, 1, "2025-01-01T00:00:00Z");
        test::waitForTask(cache->messages().saveMessages({first}));
    }
    QStringList sinceCursorRooms()
    {
        QStringList out;
        for (const devbackend::HttpRequest& request : backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "POST")) {
            const Json body = Json::parse(request.body.toStdString());
            for (const Json& cursor : body["cursors"])
                out.append(QString::fromStdString(cursor["room_id"].get<std::string>()) + QLatin1Char('>')
                           + QString::number(cursor["after_seq"].get<qint64>()));
            EXPECT_EQ(body.value("reason", ""), "reconnect");
        }
        return out;
    }
    QStringList newestRooms()
    {
        QStringList out;
        for (const devbackend::HttpRequest& request :
             backend->requestsTo(QStringLiteral("/api/v1/chat/messages/batch"), "POST")) {
            const Json body = Json::parse(request.body.toStdString());
            for (const Json& room : body["rooms"])
                out.append(QString::fromStdString(room["room_id"].get<std::string>()));
        }
        return out;
    }

    std::unique_ptr<RoomListLive> live;
    QMap<QString, QString> applied;
    QSet<QString> failApplyFor;
};

TEST_F(RoomListLiveCatchUpTest, RecentRoomsButTheOpenOneCaughtUpInTwoBatchedReads)
{
    const QStringList r = makeRooms(8);
    selectedChatId = r[1];
    cacheFirstMessage(r[2], 2);
    cacheFirstMessage(r[6], 6);
    test::waitForTask(live->syncRecentChats(8));

    // Considered: r0, r2..r7. Cursors: r2, r6. Priority: the first five of those plus the rooms without history.
    QStringList cursors = sinceCursorRooms();
    cursors.sort();
    QStringList expectedCursors{r[2] + ">1", r[6] + ">1"};
    expectedCursors.sort();
    EXPECT_EQ(cursors, expectedCursors);
    EXPECT_EQ(newestRooms(), (QStringList{r[0], r[2], r[3], r[4], r[5], r[7]}));
    EXPECT_FALSE(applied.contains(r[1])) << "the open room is left out";
    // r2: the delta and its newest page by id, only the delta counted as fetched; r6: its delta only.
    EXPECT_EQ(applied.value(r[2]), QStringLiteral("r2m2,r2m3,r2m1 fetched r2m2,r2m3 by reconnect"));
    EXPECT_EQ(applied.value(r[6]), QStringLiteral("r6m2,r6m3 fetched r6m2,r6m3 by reconnect"));
    EXPECT_EQ(applied.value(r[7]), QStringLiteral("r7m1,r7m2,r7m3 fetched r7m1,r7m2,r7m3 by reconnect"));
    EXPECT_EQ(applied.size(), 7);
    for (const QString& roomId : applied.keys()) {
        const std::optional<RoomSyncHealth> health = live->syncHealthOf(roomId);
        ASSERT_TRUE(health) << roomId.toStdString();
        EXPECT_EQ(health->source, QStringLiteral("reconnect"));
        EXPECT_EQ(health->failures, 0);
        EXPECT_EQ(health->lastSuccessAt.has_value(), true);
    }

    // Fewer rooms asked for than listed; none left but the open one: nothing asked.
    backend->clearRequestLog();
    applied.clear();
    selectedChatId = r[0];
    test::waitForTask(live->syncRecentChats(1));
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(RoomListLiveCatchUpTest, AFailedSinceReadFailsTheRoomsWithACursorOnly)
{
    test::FakeClock clock;
    const QStringList r = makeRooms(3);
    cacheFirstMessage(r[0], 0);
    live->recordSyncFailure(r[0], QStringLiteral("push"), clock.now(), QStringLiteral("chat sync failed"));
    clock.advanceMs(10);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    failApplyFor.insert(r[2]);
    test::waitForTask(live->syncRecentChats(3));

    const std::optional<RoomSyncHealth> cursorRoom = live->syncHealthOf(r[0]);
    ASSERT_TRUE(cursorRoom);
    EXPECT_EQ(cursorRoom->failures, 2) << "one more failure";
    EXPECT_EQ(cursorRoom->error, QStringLiteral("chat catch-up failed"));
    EXPECT_EQ(cursorRoom->source, QStringLiteral("reconnect"));
    EXPECT_FALSE(cursorRoom->lastSuccessAt);
    EXPECT_FALSE(applied.contains(r[0])) << "its cached history stays as it was";
    // A room without a cursor is still synced from the newest read.
    const std::optional<RoomSyncHealth> fresh = live->syncHealthOf(r[1]);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->failures, 0);
    EXPECT_TRUE(applied.contains(r[1]));
    // A failing application fails that room alone.
    const std::optional<RoomSyncHealth> refused = live->syncHealthOf(r[2]);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->failures, 1);
    EXPECT_EQ(refused->error, QStringLiteral("apply failed"));

    // A success afterwards: failures reset, the time set, the error gone.
    clock.advanceMs(10);
    backend->clearOverrides();
    failApplyFor.clear();
    test::waitForTask(live->syncRecentChats(3));
    const std::optional<RoomSyncHealth> recovered = live->syncHealthOf(r[0]);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->failures, 0);
    EXPECT_EQ(recovered->lastSuccessAt, clock.now());
    EXPECT_EQ(recovered->error, std::nullopt);
}

} // namespace
} // namespace tolvik
