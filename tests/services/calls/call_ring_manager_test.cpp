#include "services/calls/call_ring_manager.h"

#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_answer_owner.h"
#include "services/calls/call_trace.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The ring card stays up until the manager takes it down.
class HeldRingCard final : public CallOverlayPresenter
{
public:
    explicit HeldRingCard(QStringList& log) : _log(log) {}
    void showAcceptFailureToast(QString code) override { _log.append(QStringLiteral("toast:") + code); }
    QCoro::Task<void> showFullScreenCallOverlay(IncomingRing ring) override
    {
        _log.append(QStringLiteral("card:") + ring.sessionId);
        _up = Completer<void>();
        const Completer<void> up = _up;
        co_await up.task();
    }
    void popIncomingCallRoute() override
    {
        _log.append(QStringLiteral("card down"));
        _up.complete();
    }

private:
    QStringList& _log;
    Completer<void> _up;
};

class CallRingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        engine.overlay = std::make_shared<HeldRingCard>(log);
        CallAnswerOwner::Ports answerPorts{clock, {}, {}, {}, {}, {}, {}, {}};
        engine.answers = std::make_shared<CallAnswerOwner>(answerPorts);
    }

    CallRingManager::Ports ports()
    {
        CallRingManager::Ports made{clock, clock, prefs, engine, watcher};
        made.startRingtone = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("ringtone on"));
            co_return;
        };
        made.stopRingtone = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("ringtone off"));
            co_return;
        };
        made.declineBusy = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("busy:") + id);
            co_return;
        };
        made.lookupSession = [this](QString) -> QCoro::Task<std::optional<Json>> { co_return row; };
        made.isDirectRoom = [this](QString) -> QCoro::Task<std::optional<bool>> { co_return direct; };
        made.fetchCallState = [this](QString) -> QCoro::Task<std::optional<Json>> { co_return callState; };
        made.userId = [] { return QStringLiteral("me"); };
        made.markMissed = [this](QString roomId) -> QCoro::Task<void> {
            log.append(QStringLiteral("missed:") + roomId);
            co_return;
        };
        return made;
    }

    void ring(CallRingManager& manager, const QString& id, bool realtime = false)
    {
        Json data = Json::object();
        data["is_websocket_call"] = realtime;
        data["chat_room_id"] = "room-1";
        ChatRoom room;
        room.id = QStringLiteral("room-1");
        room.type = direct ? ChatRoomType::direct : ChatRoomType::group;
        CallInvitation invitation;
        invitation.sessionId = id;
        invitation.callerName = QStringLiteral("Ana");
        running.push_back(manager.showIncomingCall(data, false, room, invitation, {}, id));
        test::drainEvents();
    }

    int traced(const QString& message) const
    {
        int n = 0;
        for (const CallTraceEntry& entry : CallTrace::instance().entries())
            n += entry.message == message ? 1 : 0;
        return n;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CallEngine engine;
    MultiDeviceRingWatcher watcher{{}};
    QStringList log;
    std::optional<Json> row;
    std::optional<Json> callState;
    bool direct = true;
    std::vector<QCoro::Task<void>> running;
};

TEST_F(CallRingManagerTest, ARingPresentsOnceAndMoreRingsAreSuppressed)
{
    CallRingManager manager(ports());
    ring(manager, QStringLiteral("s1"));
    EXPECT_TRUE(manager.incomingScreenUp());
    EXPECT_EQ(log, (QStringList{"ringtone on", "card:s1"}));
    ring(manager, QStringLiteral("s1"));
    ring(manager, QStringLiteral("s2"));
    EXPECT_EQ(traced(QStringLiteral("ring suppressed: an incoming screen is already up")), 2);
    EXPECT_EQ(log.size(), 2) << "no busy decline while the screen is up";

    // The card went away by other means: another call is declined as busy.
    manager.resetCallScreenFlag();
    ring(manager, QStringLiteral("s2"));
    EXPECT_TRUE(log.contains(QStringLiteral("busy:s2")));
}

TEST_F(CallRingManagerTest, ARealtimeRingAfterAShownPushRingStaysSilent)
{
    CallShownRegistry::markShown(prefs, QStringLiteral("s1"), clock.now().millis());
    clock.advanceMs(89'000);
    CallRingManager manager(ports());
    ring(manager, QStringLiteral("s1"), true);
    EXPECT_EQ(traced(QStringLiteral("ring suppressed: another carrier already showed it")), 1);
    EXPECT_FALSE(manager.incomingScreenUp());
    ring(manager, QStringLiteral("s1"), false);
    EXPECT_TRUE(manager.incomingScreenUp()) << "a tapped ring is never compared with the registry";
}

TEST_F(CallRingManagerTest, ARowThatSaysTheCallMovedOnStandsTheRingDown)
{
    const struct
    {
        Json row;
        bool direct;
        bool standsDown;
    } rows[] = {
        {Json{{"status", "declined"}}, true, true},
        {Json{{"status", "ringing"}, {"ended_at", "2024-05-01T10:00:00Z"}}, true, true},
        {Json{{"status", "ongoing"}}, true, true},
        {Json{{"status", "ongoing"}}, false, false},
        {Json{{"status", "ringing"}}, true, false},
    };
    for (const auto& r : rows) {
        log.clear();
        row = r.row;
        direct = r.direct;
        CallRingManager manager(ports());
        ring(manager, QStringLiteral("s1"));
        EXPECT_EQ(manager.incomingScreenUp(), !r.standsDown) << r.row.dump();
        EXPECT_EQ(log.contains(QStringLiteral("card down")), r.standsDown) << r.row.dump();
    }
}

TEST_F(CallRingManagerTest, StaleMeansOverNinetyWholeSeconds)
{
    const Instant now = Instant::fromSeconds(1714557600);
    const auto reason = [&](qint64 agoMs) {
        Json session{{"status", "ringing"}, {"created_at", "2024-05-01T10:00:00Z"}};
        return CallRingManager::staleRingReason(session, false, now.plusMillis(agoMs));
    };
    EXPECT_EQ(reason(91'000), std::optional<QString>(QStringLiteral("the push is stale")));
    EXPECT_EQ(reason(90'900), std::nullopt);
    EXPECT_EQ(reason(90'000), std::nullopt);
    EXPECT_EQ(CallRingManager::staleRingReason(std::nullopt, true, now), std::nullopt);
}

TEST_F(CallRingManagerTest, AnUnansweredRingExpiresAtFortyFiveSecondsWithOneMissedMark)
{
    callState = Json{{"status", "ringing"}, {"participants", Json::array()}};
    CallRingManager manager(ports());
    ring(manager, QStringLiteral("s1"));
    clock.advanceMs(44'999);
    EXPECT_TRUE(manager.incomingScreenUp());
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_FALSE(manager.incomingScreenUp());
    EXPECT_EQ(manager.incomingSessionId(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("ringtone off")));
    EXPECT_TRUE(log.contains(QStringLiteral("card down")));
    EXPECT_EQ(log.count(QStringLiteral("missed:room-1")), 1);

    // The same call rings again and expires again: still one mark.
    ring(manager, QStringLiteral("s1"));
    clock.advanceMs(45'000);
    test::drainEvents();
    EXPECT_EQ(log.count(QStringLiteral("missed:room-1")), 1);
}

// The service ended the call as it rang (nobody answered in time) and its end never reached this
// device: at the ring's expiry the card goes, the ringtone stops and the call counts as missed,
// so the next call rings again.
TEST_F(CallRingManagerTest, ARingWhoseCallEndedUnheardIsTakenDownAsMissed)
{
    for (const char* status : {"missed", "cancelled", "ended"}) {
        SCOPED_TRACE(status);
        log.clear();
        callState = Json{{"status", status}, {"ended_at", "2027-01-02T10:00:45Z"},
                         {"participants", Json::array({Json{{"user_id", "me"}, {"attendance_status", "invited"}}})}};
        CallRingManager manager(ports());
        ring(manager, QStringLiteral("s1"));
        clock.advanceMs(45'000);
        test::drainEvents();
        EXPECT_FALSE(manager.incomingScreenUp());
        EXPECT_EQ(manager.incomingSessionId(), std::nullopt);
        EXPECT_TRUE(log.contains(QStringLiteral("ringtone off")));
        EXPECT_TRUE(log.contains(QStringLiteral("card down")));
        EXPECT_EQ(log.count(QStringLiteral("missed:room-1")), 1);
        log.clear();
        ring(manager, QStringLiteral("s2"));
        EXPECT_TRUE(manager.incomingScreenUp()) << "the next call rings";
        EXPECT_EQ(manager.incomingSessionId(), std::optional<QString>(QStringLiteral("s2")));
    }
}

TEST_F(CallRingManagerTest, ARingAnsweredByThisUserSettlesWithoutAMissedMark)
{
    callState = Json{{"status", "ongoing"},
                     {"participants", Json::array({Json{{"user_id", "me"}, {"attendance_status", "joined"}}})}};
    CallRingManager manager(ports());
    ring(manager, QStringLiteral("s1"));
    clock.advanceMs(45'000);
    test::drainEvents();
    EXPECT_EQ(manager.incomingSessionId(), std::nullopt);
    EXPECT_FALSE(log.contains(QStringLiteral("missed:room-1")));
}

// The service ends a ring before this device's own expiry: its expiry or the caller's cancel is a
// missed ring (one mark, however many of the end's events arrive); answered or declined elsewhere,
// or by this user on another device as the call's state tells, is not.
TEST_F(CallRingManagerTest, ARingTheServiceEndsUnansweredIsMissedAndOneHandledElsewhereIsNot)
{
    const Json invited = Json::array({Json{{"user_id", "me"}, {"attendance_status", "invited"}}});
    const Json declined = Json::array({Json{{"user_id", "me"}, {"attendance_status", "declined"}}});
    const struct
    {
        const char* what;
        const char* standDown; // an event of the call's state sync, else a session row's status
        const char* status;
        Json participants;
        bool missed;
    } cases[] = {
        {"expired", "call_ended", "missed", invited, true},
        {"cancelled by the caller", "call_cancelled", "cancelled", invited, true},
        {"ended, its row told first", nullptr, "ended", invited, true},
        {"expired, its row told first", nullptr, "missed", invited, true},
        {"cancelled, its row told first", nullptr, "cancelled", invited, true},
        {"answered on another device", "call_handled_elsewhere", "ongoing", invited, false},
        {"declined", nullptr, "declined", invited, false},
        {"answered", nullptr, "ongoing", invited, false},
        {"declined on another device, then ended", "call_ended", "ended", declined, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        callState = Json{{"status", c.status}, {"participants", c.participants}};
        CallRingManager manager(ports());
        ring(manager, QStringLiteral("s1"));
        if (c.standDown)
            running.push_back(manager.applyCallStandDown(QStringLiteral("s1"), QString::fromLatin1(c.standDown),
                                                         QStringLiteral("realtime")));
        // The session row follows every end, as the service tells it.
        watcher.onEvent(QStringLiteral("calls.session"), Json{{"session_id", "s1"}, {"status", c.status}});
        test::drainEvents();
        EXPECT_FALSE(manager.incomingScreenUp());
        EXPECT_EQ(manager.incomingSessionId(), std::nullopt);
        EXPECT_TRUE(log.contains(QStringLiteral("card down")));
        EXPECT_EQ(log.count(QStringLiteral("missed:room-1")), c.missed ? 1 : 0);
        // Its own expiry later counts nothing more.
        clock.advanceMs(45'000);
        test::drainEvents();
        EXPECT_EQ(log.count(QStringLiteral("missed:room-1")), c.missed ? 1 : 0);
    }
}

TEST_F(CallRingManagerTest, TheOverSetKeepsTheLatestSixtyFour)
{
    CallRingManager manager(ports());
    for (int i = 0; i < 65; ++i)
        manager.rememberCallOver(QStringLiteral("CALL_") + QString::number(i));
    EXPECT_FALSE(manager.isCallOver(QStringLiteral("0")));
    EXPECT_TRUE(manager.isCallOver(QStringLiteral("call_64")));
    ring(manager, QStringLiteral("64"));
    EXPECT_EQ(traced(QStringLiteral("ring suppressed: this call is already over")), 1);
}

} // namespace
} // namespace tolvik
