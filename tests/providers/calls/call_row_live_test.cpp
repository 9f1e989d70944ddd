#include "providers/calls/call_row_live.h"

#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

const Instant kCallRowCreated = Instant::fromSeconds(1714557000);

ChatMessage callRowMessage(Json metadata, std::optional<QString> roomId = QStringLiteral("room-a"),
                           const char* sessionId = "s1")
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderId = QStringLiteral("ada");
    message.messageType = MessageType::call;
    message.roomId = std::move(roomId);
    message.createdAt = kCallRowCreated;
    message.metadata = std::move(metadata);
    if (sessionId)
        message.aiContext = Json{{"call_session_id", sessionId}};
    return message;
}

// Scripted ports: the call-state reader answers from a queue (an empty queue fails the read) and
// counts its reads; the test plays events, reconnects and the room's live-call read.
struct CallRowScript
{
    QList<CallStateAnswer> answers;
    bool throwOnRead = false;
    int reads = 0;
    std::optional<RoomLiveCallRead> roomRead;
    std::function<void(const RoomLiveCallRead&)> roomSink;
    std::function<void(const QString&, const Json&)> events;
    std::function<void()> reconnect;
    std::optional<LastLeftEntry> lastLeft;
    QStringList taken;
    int dropped = 0;

    CallRowLivePorts ports()
    {
        CallRowLivePorts ports;
        ports.readCallState = [this](QString) -> QCoro::Task<CallStateAnswer> {
            ++reads;
            if (throwOnRead)
                throw std::runtime_error("connection reset");
            if (answers.isEmpty())
                co_return CallStateAnswer::failedAnswer();
            co_return answers.takeFirst();
        };
        ports.followCallEvents = [this](std::function<void(const QString&, const Json&)> sink) {
            events = std::move(sink);
            return std::function<void()>([this] { ++dropped; });
        };
        ports.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { ++dropped; });
        };
        ports.followRoomLiveCall = [this](QString, std::function<void(const RoomLiveCallRead&)> sink) {
            roomSink = sink;
            sink(roomRead.value_or(RoomLiveCallRead{}));
            return std::function<void()>([this] { ++dropped; });
        };
        ports.takeLastLeft = [this](const QString& id) {
            taken.append(id);
            return std::exchange(lastLeft, std::nullopt);
        };
        ports.viewerId = [] { return std::optional<QString>(QStringLiteral("me")); };
        return ports;
    }
};

Json callRowSnapshot(const char* status, Json participants, const char* serverTime = nullptr)
{
    Json snapshot{{"session_id", "s1"}, {"session_pk", "pk1"}, {"status", status}, {"participants", participants}};
    if (serverTime)
        snapshot["server_time"] = serverTime;
    return snapshot;
}

Json callRowPerson(const char* id, const char* joinedAt, const char* leftAt = nullptr)
{
    Json row{{"user_id", id}, {"joined_at", joinedAt}};
    if (leftAt)
        row["left_at"] = leftAt;
    return row;
}

RoomLiveCallRead roomReadOf(std::optional<Json> call, Instant readAt)
{
    return RoomLiveCallRead{RoomLiveCall{std::move(call), readAt}, std::nullopt};
}

TEST(CallSessionSnapshot, ReadsLeniently)
{
    const CallSessionSnapshot snapshot = CallSessionSnapshot::read(Json{
        {"session_id", 7},
        {"session_pk", 42},
        {"status", true},
        {"started_at", "yesterday"},
        {"ended_at", "2024-05-01T10:00:00Z"},
        {"participants", Json::array({Json{{"user_id", 5}, {"joined_at", "not a time"}}, "ada", Json{{"joined_at", "x"}}})}});
    EXPECT_EQ(snapshot.sessionId, QStringLiteral("7"));
    EXPECT_EQ(snapshot.sessionKey, QStringLiteral("42"));
    EXPECT_FALSE(snapshot.status);
    EXPECT_FALSE(snapshot.startedAt);
    EXPECT_EQ(snapshot.endedAt, QStringLiteral("2024-05-01T10:00:00Z"));
    ASSERT_EQ(snapshot.participants.size(), 1);
    EXPECT_EQ(snapshot.participants[0], (CallSnapshotRow{QStringLiteral("5"), QString(), std::nullopt}));
    EXPECT_TRUE(CallSessionSnapshot::read(Json{{"participants", Json{{"user_id", "a"}}}}).participants.isEmpty());
    EXPECT_TRUE(CallSessionSnapshot::read(Json::array()).participants.isEmpty());
}

TEST(ApplyCallSnapshot, FollowsTheRules)
{
    CallRowLive live;
    live.sessionId = QStringLiteral("s1");
    live.ended = false;
    live.active = true;
    CallRowLive group = live;
    group.groupRule = true;

    struct Case
    {
        const char* name;
        CallRowLive before;
        Json snapshot;
        bool active;
        std::optional<bool> ended;
        QStringList others;
        bool viewerIn;
    };
    const Json twoRowsLaterLeft = Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z"),
                                               callRowPerson("bo", "2024-05-01T10:05:00Z", "2024-05-01T10:06:00Z"),
                                               callRowPerson("me", "2024-05-01T10:00:00Z")});
    const Json twoRowsLaterIn = Json::array({callRowPerson("bo", "2024-05-01T10:05:00Z"),
                                             callRowPerson("bo", "2024-05-01T10:00:00Z", "2024-05-01T10:01:00Z")});
    const Json boIn = Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")});
    Json directEnded = callRowSnapshot("ongoing", boIn);
    directEnded["ended_at"] = "2024-05-01T10:30:00Z";
    const std::vector<Case> cases{
        {"the later join decides and its left_at puts the user out", live, callRowSnapshot("ongoing", twoRowsLaterLeft),
         true, false, {}, true},
        {"the later join without left_at keeps the user in", live, callRowSnapshot("ongoing", twoRowsLaterIn), true, false,
         {"bo"}, false},
        {"a group call with someone in goes on after \"ended\"", group, callRowSnapshot("ended", boIn), true, false,
         {"bo"}, false},
        {"a direct call ends on ended_at with someone in", live, directEnded, false, true, {"bo"}, false},
        {"nobody in: not active", live, callRowSnapshot("ongoing", Json::array()), false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallRowLive after = applyCallSnapshot(c.before, CallSessionSnapshot::read(c.snapshot), "me", false);
        EXPECT_EQ(after.active, c.active);
        EXPECT_EQ(after.ended, c.ended);
        EXPECT_EQ(after.others, c.others);
        EXPECT_EQ(after.viewerIn, c.viewerIn);
    }
}

TEST(ApplyCallSnapshot, AnEarlierServerTimeChangesNothingTheSameTimeApplies)
{
    CallRowLive state;
    state.sessionId = QStringLiteral("s1");
    const Json boIn = Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")});
    state = applyCallSnapshot(state, CallSessionSnapshot::read(callRowSnapshot("ongoing", boIn, "2024-05-01T10:10:00Z")),
                              "me", true);
    ASSERT_TRUE(state.active);

    const CallRowLive older = applyCallSnapshot(
        state, CallSessionSnapshot::read(callRowSnapshot("ended", Json::array(), "2024-05-01T10:09:59Z")), "me", false);
    EXPECT_EQ(older, state);
    const CallRowLive same = applyCallSnapshot(
        state, CallSessionSnapshot::read(callRowSnapshot("ended", Json::array(), "2024-05-01T10:10:00Z")), "me", false);
    EXPECT_EQ(same.ended, true);
    EXPECT_FALSE(same.active);
    // Without a server time a snapshot always applies.
    EXPECT_EQ(applyCallSnapshot(state, CallSessionSnapshot::read(callRowSnapshot("ended", Json::array())), "me", false).ended,
              true);
}

TEST(ApplyCallSnapshot, ASeededCardStaysActiveWhileSomeoneIsIn)
{
    CallRowLive seeded = *seedCallRowLive(CallRowLive{}, 2, false);
    const Json boIn = Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")});
    EXPECT_TRUE(applyCallSnapshot(seeded, CallSessionSnapshot::read(callRowSnapshot("ringing", boIn)), "me", true).active);
    EXPECT_FALSE(
        applyCallSnapshot(seeded, CallSessionSnapshot::read(callRowSnapshot("ringing", Json::array())), "me", true).active);
    EXPECT_FALSE(seedCallRowLive(CallRowLive{}, 0, false));
    EXPECT_TRUE(seedCallRowLive(CallRowLive{}, 0, true));
}

TEST(CallRowLiveNotifier, ReadsTheCallStateOnlyWhenTheRoomCannotSettleIt)
{
    test::FakeClock clock;
    const Instant afterMessage = kCallRowCreated.plusMillis(60000);
    const Instant beforeMessage = kCallRowCreated.plusMillis(-60000);
    struct Case
    {
        const char* name;
        ChatMessage message;
        std::optional<RoomLiveCallRead> roomRead;
        int reads;
        std::optional<bool> ended;
    };
    const Json settled{{"call_status", "completed"}};
    const std::vector<Case> cases{
        {"a settled message in a room", callRowMessage(settled), roomReadOf(Json{{"session_id", "s1"}}, afterMessage), 0,
         true},
        {"a settled message without a room, gone", callRowMessage(settled, std::nullopt), std::nullopt, 1, true},
        {"the room shows no live call", callRowMessage(Json::object()), roomReadOf(std::nullopt, afterMessage), 0, true},
        {"the room shows another call", callRowMessage(Json::object()), roomReadOf(Json{{"session_id", "s9"}}, afterMessage),
         0, true},
        {"the room shows this call", callRowMessage(Json::object()), roomReadOf(Json{{"session_id", "s1"}}, afterMessage),
         1, true},
        {"the room read failed", callRowMessage(Json::object()),
         RoomLiveCallRead{std::nullopt, QStringLiteral("offline")}, 1, true},
        {"the room read is older than the message", callRowMessage(Json::object()), roomReadOf(std::nullopt, beforeMessage),
         1, true},
        {"the room read is loading", callRowMessage(Json::object()), RoomLiveCallRead{}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallRowScript script;
        script.roomRead = c.roomRead;
        script.answers = {CallStateAnswer::goneAnswer()};
        CallRowLiveNotifier card(c.message, std::nullopt, script.ports(), clock, clock);
        card.start();
        test::drainEvents();
        EXPECT_EQ(script.reads, c.reads);
        EXPECT_EQ(card.state().ended, c.ended);
    }
}

TEST(CallRowLiveNotifier, AFailedFirstReadKeepsTheMessageStateAndRetriesOnReconnect)
{
    test::FakeClock clock;
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "transport error" : "server error");
        CallRowScript script;
        script.throwOnRead = throws;
        CallRowLiveNotifier card(callRowMessage(Json::object(), std::nullopt), std::nullopt, script.ports(), clock, clock);
        card.start();
        test::drainEvents();
        ASSERT_EQ(script.reads, 1);
        EXPECT_FALSE(card.state().ended.has_value());
        EXPECT_FALSE(card.state().stateKnown());

        script.throwOnRead = false;
        script.answers = {CallStateAnswer::of(
            callRowSnapshot("ongoing", Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")})))};
        ASSERT_TRUE(script.reconnect);
        script.reconnect();
        test::pumpUntil([&] { return card.state().ended.has_value(); });
        EXPECT_EQ(script.reads, 2);
        EXPECT_EQ(card.state().ended, false);
        EXPECT_EQ(card.state().sessionKey, QStringLiteral("pk1"));
        ASSERT_TRUE(card.state().liveView("me"));
        EXPECT_EQ(card.state().liveView("me")->peopleIds, QStringList{"bo"});
    }
}

TEST(CallRowLiveNotifier, FollowsItsOwnSessionUntilDisposed)
{
    test::FakeClock clock;
    CallRowScript script;
    script.answers = {CallStateAnswer::of(callRowSnapshot(
        "ongoing", Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z"), callRowPerson("cy", "2024-05-01T10:00:00Z")}),
        "2024-05-01T10:00:00Z"))};
    {
        CallRowLiveNotifier card(callRowMessage(Json::object(), std::nullopt), std::nullopt, script.ports(), clock, clock);
        card.start();
        test::pumpUntil([&] { return card.following(); });
        EXPECT_FALSE(card.state().groupRule); // two people, no group room
        ASSERT_TRUE(script.events);

        const Json oneLeft = callRowSnapshot(
            "ongoing", Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")}), "2024-05-01T10:01:00Z");
        Json otherSession = oneLeft;
        otherSession["session_id"] = "s2";
        script.events(QStringLiteral("calls.session"), otherSession);
        script.events(QStringLiteral("calls.ended"), oneLeft);
        EXPECT_EQ(card.state().others, (QStringList{"bo", "cy"}));
        script.events(QStringLiteral("calls.session"), oneLeft);
        EXPECT_EQ(card.state().others, QStringList{"bo"});

        // A reconnect reads again; a failed refetch leaves the state as it was.
        const CallRowLive before = card.state();
        script.reconnect();
        test::drainEvents();
        EXPECT_EQ(script.reads, 2);
        EXPECT_EQ(card.state(), before);

        // Once ended, a reconnect reads nothing more.
        Json ended = oneLeft;
        ended["ended_at"] = "2024-05-01T10:02:00Z";
        ended["server_time"] = "2024-05-01T10:02:00Z";
        script.events(QStringLiteral("calls.session"), ended);
        EXPECT_EQ(card.state().ended, true);
        script.reconnect();
        test::drainEvents();
        EXPECT_EQ(script.reads, 2);
    }
    EXPECT_EQ(script.dropped, 2);
}

// Each card hears every session's events and passes over others' by their id alone; an id the
// backend sent as a number still reaches its card.
TEST(CallRowLiveNotifier, AnEventNamingItsSessionByNumberStillReachesTheCard)
{
    test::FakeClock clock;
    CallRowScript script;
    Json first = callRowSnapshot("ongoing", Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z"),
                                                         callRowPerson("cy", "2024-05-01T10:00:00Z")}),
                                 "2024-05-01T10:00:00Z");
    first["session_id"] = 7;
    script.answers = {CallStateAnswer::of(first)};
    CallRowLiveNotifier card(callRowMessage(Json::object(), std::nullopt, "7"), std::nullopt, script.ports(), clock, clock);
    card.start();
    ASSERT_TRUE(test::pumpUntil([&] { return card.following(); }));
    ASSERT_TRUE(script.events);

    Json oneLeft = callRowSnapshot("ongoing", Json::array({callRowPerson("bo", "2024-05-01T10:00:00Z")}),
                                   "2024-05-01T10:01:00Z");
    oneLeft["session_id"] = "70";
    script.events(QStringLiteral("calls.session"), oneLeft);
    EXPECT_EQ(card.state().others, (QStringList{"bo", "cy"})) << "another session's text id";
    oneLeft["session_id"] = 7;
    script.events(QStringLiteral("calls.session"), oneLeft);
    EXPECT_EQ(card.state().others, QStringList{"bo"});
}

TEST(CallRowLiveNotifier, AJustLeftCallShowsLiveBeforeAnyRead)
{
    test::FakeClock clock;
    CallRowScript script;
    script.lastLeft = LastLeftEntry{2, QStringLiteral("room-a"), clock.now()};
    CallRowLiveNotifier card(callRowMessage(Json::object()), std::nullopt, script.ports(), clock, clock);
    std::optional<CallRowLive> first;
    QObject::connect(&card, &StateNotifierBase::changed, &card, [&] {
        if (!first)
            first = card.state();
    });
    card.start();
    ASSERT_TRUE(first);
    EXPECT_EQ(script.taken, QStringList{"s1"});
    ASSERT_TRUE(first->liveView("me"));
    EXPECT_EQ(first->liveView("me")->peopleIds.size(), 2);
    EXPECT_TRUE(first->seeded);
}

TEST(CallRowLiveNotifier, TimersRebuildWhileLiveAndAtTheMeetingStart)
{
    test::FakeClock clock;
    CallRowScript script;
    const Instant start = clock.now().plusMillis(90000);
    ChatMessage meeting = callRowMessage(
        Json{{"kind", "meeting"}, {"scheduled_start_at", formatWireTime(start).toStdString()}}, std::nullopt, nullptr);
    CallRowLiveNotifier card(meeting, std::nullopt, script.ports(), clock, clock);
    int rebuilds = 0;
    card.setOnRebuild([&] { ++rebuilds; });
    card.start();

    card.syncTimers(CallRowState::upcoming);
    EXPECT_FALSE(card.clockRunning());
    clock.advanceMs(89'000);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(callRowState(card.facts(), false, std::nullopt, true, clock.now(), "me"), CallRowState::upcoming);
    clock.advanceMs(1'000);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(callRowState(card.facts(), false, std::nullopt, true, clock.now(), "me"), CallRowState::starting);

    card.syncTimers(CallRowState::live);
    EXPECT_TRUE(card.clockRunning());
    clock.advanceMs(3'000);
    EXPECT_EQ(rebuilds, 4);
    card.syncTimers(CallRowState::ended);
    clock.advanceMs(3'000);
    EXPECT_EQ(rebuilds, 4);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace tolvik
