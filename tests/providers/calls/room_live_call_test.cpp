#include "providers/calls/room_live_call.h"

#include "providers/chat/rooms/call_notifier.h"
#include "providers/state/listen.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A room's live-call read over scripted ports: the reader answers `answer` and counts its reads;
// the test plays events and reconnects.
struct LiveCallScript
{
    std::optional<Json> answer;
    int reads = 0;
    std::function<void(const QString&, const Json&)> events;
    std::function<void()> reconnect;
    bool eventsDropped = false;

    RoomLiveCallPorts ports()
    {
        RoomLiveCallPorts ports;
        ports.reader = [this](QString) -> QCoro::Task<std::optional<Json>> {
            ++reads;
            co_return answer;
        };
        ports.followCallEvents = [this](std::function<void(const QString&, const Json&)> sink) {
            events = std::move(sink);
            return std::function<void()>([this] { eventsDropped = true; });
        };
        ports.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([] {});
        };
        return ports;
    }
};

TEST(RoomLiveCall, EventsInvalidateOnlyWhenTheReadCallMovedToAnotherRoom)
{
    test::FakeClock clock;
    LiveCallScript script;
    script.answer = Json{{"session_id", "call-1"}, {"pk", 42}};
    {
        RoomLiveCallNotifier read(QStringLiteral("room-a"), script.ports(), clock);
        test::pumpUntil([&] { return read.state().value.has_value(); });
        ASSERT_EQ(script.reads, 1);
        EXPECT_EQ(read.state().value->readAt, clock.now());

        script.events(QStringLiteral("calls.session"), Json{{"session_id", "call-1"}, {"chat_room_id", "room-a"}});
        script.events(QStringLiteral("calls.ring"), Json{{"session_id", "call-1"}, {"chat_room_id", "room-b"}});
        script.events(QStringLiteral("calls.session"), Json{{"session_id", "call-9"}, {"chat_room_id", "room-b"}});
        test::drainEvents();
        EXPECT_EQ(script.reads, 1);

        // The read call's row key as "session_pk", from another room: the call moved.
        script.events(QStringLiteral("calls.session"), Json{{"session_pk", "42"}, {"chat_room_id", "room-b"}});
        test::pumpUntil([&] { return script.reads == 2; });
        script.reconnect();
        test::pumpUntil([&] { return script.reads == 3; });
    }
    EXPECT_TRUE(script.eventsDropped);
}

TEST(RoomLiveCall, LeftRoomNeedsAReadCallAndAnotherRoom)
{
    const Json call{{"pk", "42"}};
    EXPECT_FALSE(liveCallLeftRoom(std::nullopt, "room-a", Json{{"session_pk", "42"}, {"chat_room_id", "room-b"}}));
    EXPECT_FALSE(liveCallLeftRoom(call, "room-a", Json{{"session_pk", "42"}, {"chat_room_id", ""}}));
    EXPECT_FALSE(liveCallLeftRoom(call, "room-a", Json{{"session_pk", "42"}}));
    EXPECT_TRUE(liveCallLeftRoom(call, "room-a", Json{{"session_id", "42"}, {"chat_room_id", "room-b"}}));
}

TEST(RoomLiveCall, CallRowNeedsItsOwnReadUnlessTheRoomReadSettlesIt)
{
    const Instant readAt = Instant::fromSeconds(1714557600);
    const Instant before = readAt.plusMillis(-60000);
    auto readOf = [readAt](std::optional<Json> call) {
        RoomLiveCallRead read;
        read.value = RoomLiveCall{std::move(call), readAt};
        return read;
    };
    RoomLiveCallRead failed;
    failed.error = QStringLiteral("offline");
    struct Case
    {
        const char* name;
        RoomLiveCallRead read;
        Instant created;
        QStringList ids;
        bool needs;
    };
    const QList<Case> cases{
        {"failed read", failed, before, {QStringLiteral("call-1")}, true},
        {"still loading", RoomLiveCallRead{}, before, {QStringLiteral("call-1")}, true},
        {"row newer than the read", readOf(std::nullopt), readAt.plusMillis(1000), {QStringLiteral("call-1")}, true},
        {"no live call: the older row is over", readOf(std::nullopt), before, {QStringLiteral("call-1")}, false},
        {"live call is this one by pk", readOf(Json{{"pk", 42}}), before, {QStringLiteral("42")}, true},
        {"live call is another one", readOf(Json{{"session_id", "call-2"}}), before, {QStringLiteral("call-1")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callRowNeedsState(c.read, c.created, c.ids), c.needs);
    }
}

TEST(CallNotifier, UnchangedWritesNotifyNobodyAndTheIdReadIgnoresTheCallState)
{
    CallNotifier notifier;
    QObject context;
    int heard = 0;
    listen(notifier, &context, [&heard](const CallHolderState&) { ++heard; });
    notifier.clearCall(); // already empty
    notifier.setSessionId(std::nullopt);
    test::drainEvents();
    EXPECT_EQ(heard, 0);

    notifier.setSessionId(QStringLiteral("call-1"));
    test::drainEvents();
    notifier.setSessionId(QStringLiteral("call-1"));
    test::drainEvents();
    EXPECT_EQ(heard, 1);
    notifier.setCallState({CallScreenState::ringing, CallType::voice, std::nullopt, {QStringLiteral("u2")}});
    test::drainEvents();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(notifier.state().sessionId, QStringLiteral("call-1"));
    notifier.clearCall();
    test::drainEvents();
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(notifier.state(), CallHolderState{});
}

} // namespace
} // namespace tolvik
