#include "app_bootstrap/window/root_call_handoffs.h"

#include "services/calls/call_handoff_ports.h"
#include "services/calls/call_surfaces.h"
#include "services/calls/call_trace.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/fakes/fake_clock.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

class HandoffCallSurfaces final : public CallSurfaces
{
public:
    QCoro::Task<void> startCall(CallStart) override { co_return; }
    QCoro::Task<bool> joinLiveCall(QString sessionId, std::function<ChatRoom(const QString&)> roomFor) override
    {
        joined.append(sessionId);
        rooms.append(roomFor(QString()));
        co_return opens;
    }
    QStringList joined;
    QList<ChatRoom> rooms;
    bool opens = false;
};

class RootCallHandoffsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        CallSurfaces::install(&surfaces);

        auto record = [this](const char* step) {
            return [this, step]() -> QCoro::Task<void> {
                steps.append(QString::fromLatin1(step));
                co_return;
            };
        };
        auto recordFor = [this](const char* step) {
            return [this, step](QString userId) -> QCoro::Task<void> {
                steps.append(QString::fromLatin1(step) + QLatin1Char(':') + userId);
                co_return;
            };
        };
        ports.unsubscribeNotificationChannels = [this]() -> QCoro::Task<void> {
            steps.append(QStringLiteral("unsubscribe"));
            throw std::runtime_error("channels already gone");
            co_return;
        };
        ports.disposeRealtimeListener = record("dispose");
        ports.stopCallListener = record("stop-listener");
        ports.initNotificationChannels = recordFor("channels");
        ports.initRealtimeListener = recordFor("realtime");
        ports.registerForPush = recordFor("push");
        ports.signedIn = [this] { return signedIn.has_value(); };
        ports.answeredAt = [this] { return answered; };
        ports.cleanupOrphanedCallParticipation =
            [this](std::function<CallSweepSignals()>) -> QCoro::Task<OrphanSweepOutcome> {
            ++sweeps;
            if (sweepFails)
                throw std::runtime_error("sweep refused");
            co_return OrphanSweepOutcome(outcome);
        };
        ports.rememberLastLeft = [this](const QString& callId, int others, Instant) {
            lastLeft.append(callId + QLatin1Char('/') + QString::number(others));
        };
        ports.releaseCallArtifacts = [this](QString callId) -> QCoro::Task<void> {
            released.append(callId);
            co_return;
        };
        ports.signalCallBusy = [this](QString sessionId) -> QCoro::Task<void> {
            busy.append(sessionId);
            co_return;
        };

        RootCallHandoffs::Env env;
        env.bootstrapSucceeded = [this] { return bootstrapDone; };
        env.bind = [this](const QString& userId) { binds.append(userId); };
        env.startCallListener = [this](const QString& userId, std::function<void(const CallSignal&)> relay) {
            listeners.append(userId);
            this->relay = std::move(relay);
        };
        env.started = []() -> QCoro::Task<bool> { co_return true; };
        env.navigatorContext = [this]() -> QWidget* { return &window; };
        env.rooms = [] { return QList<ChatRoom>{}; };
        env.signedInUserId = [this] { return signedIn; };
        env.ports = &ports;
        env.inbox = &inbox;
        handoffs = std::make_unique<RootCallHandoffs>(std::move(env));
    }
    void TearDown() override
    {
        handoffs.reset();
        snacks.reset();
        CallSurfaces::install(nullptr);
        CallTrace::instance().clear();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void sweep()
    {
        test::waitForTask(handoffs->cleanupOrphanedCallParticipation());
        settle();
    }
    QStringList traceSteps() const
    {
        QStringList out;
        for (const CallTraceEntry& entry : CallTrace::instance().entries())
            out.append(QString::fromStdString(entry.fields.value("step", "")) + QLatin1Char(' ')
                       + QString::fromStdString(entry.fields.value("block", "")));
        return out;
    }
    static OrphanedCallInfo heldElsewhere(const QString& id, const QString& status, std::optional<QString> room = {})
    {
        OrphanedCallInfo call;
        call.callId = id;
        call.status = status;
        call.chatRoomId = std::move(room);
        return call;
    }
    QPushButton* actionButton() const
    {
        return snacks->currentBar() ? snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))
                                    : nullptr;
    }

    test::FakeClock clock;
    test::SnackWindow ui;
    QWidget& window = ui.window;
    std::unique_ptr<SnackBarHost>& snacks = ui.snacks;
    ChatInboxRouter inbox{nullptr};
    HandoffCallSurfaces surfaces;
    CallHandoffPorts ports;
    std::unique_ptr<RootCallHandoffs> handoffs;

    bool bootstrapDone = false;
    std::optional<QString> signedIn = QStringLiteral("u1");
    QHash<QString, Instant> answered;
    OrphanSweepOutcome outcome;
    bool sweepFails = false;
    int sweeps = 0;
    QStringList steps, binds, listeners, lastLeft, released, busy;
    std::function<void(const CallSignal&)> relay;
};

TEST(CallRoutingRebind, TheActionFollowsTheBoundAndNextUser)
{
    const std::optional<QString> none;
    const std::optional<QString> u1 = QStringLiteral("u1");
    const std::optional<QString> u2 = QStringLiteral("u2");
    struct Case
    {
        bool done;
        std::optional<QString> bound, next;
        CallRoutingAction action;
    };
    const QList<Case> cases{
        {false, none, none, CallRoutingAction::none},   {true, u1, none, CallRoutingAction::teardown},
        {false, none, u1, CallRoutingAction::bind},     {true, none, u1, CallRoutingAction::rebind},
        {true, u1, u1, CallRoutingAction::none},        {true, u1, u2, CallRoutingAction::rebind},
        {false, u1, u2, CallRoutingAction::rebind},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallRoutingRebind::decide(c.done, c.bound, c.next), c.action)
            << callRoutingActionName(c.action).toStdString();
}

// After a successful bootstrap, signing out tears down (a failing step does
// not stop the next) and signing in again rebinds: the realtime services and
// push for the new user, then the call listener again; no second bootstrap.
TEST_F(RootCallHandoffsTest, SigningOutAndInAgainTearsDownThenRebindsWithTheListener)
{
    handoffs->onAuthUser(QStringLiteral("u1"));
    EXPECT_EQ(binds, QStringList{QStringLiteral("u1")});
    bootstrapDone = true;

    handoffs->onAuthUser(std::nullopt);
    settle();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("unsubscribe"), QStringLiteral("dispose"), QStringLiteral("stop-listener")}));
    EXPECT_EQ(handoffs->boundUserId(), std::nullopt);

    steps.clear();
    handoffs->onAuthUser(QStringLiteral("u1"));
    settle();
    EXPECT_EQ(binds.size(), 1);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("channels:u1"), QStringLiteral("realtime:u1"), QStringLiteral("push:u1")}));
    EXPECT_EQ(listeners, QStringList{QStringLiteral("u1")});

    // The same user again changes nothing; another user rebinds.
    handoffs->onAuthUser(QStringLiteral("u1"));
    handoffs->onAuthUser(QStringLiteral("u2"));
    settle();
    EXPECT_EQ(listeners, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(handoffs->boundUserId(), std::optional<QString>(QStringLiteral("u2")));

    // The relay passes on busy signals with a session only.
    ASSERT_TRUE(relay);
    relay({CallSignalKind::busy, QStringLiteral("s1"), QStringLiteral("sig1"), 1});
    relay({CallSignalKind::ring, QStringLiteral("s2"), QStringLiteral("sig2"), 2});
    relay({CallSignalKind::busy, QString(), QStringLiteral("sig3"), 3});
    settle();
    EXPECT_EQ(busy, QStringList{QStringLiteral("s1")});
}

TEST_F(RootCallHandoffsTest, TheSweepRunsAtMostOnceInFiveSecondsAndNeverBesideALiveCall)
{
    sweep();
    clock.advanceMs(3000);
    sweep();
    EXPECT_EQ(sweeps, 1);
    clock.advanceMs(2000);
    sweep();
    EXPECT_EQ(sweeps, 2);

    // A call answered here 30 s ago blocks it; at 61 s it runs.
    clock.advanceMs(5000);
    answered.insert(QStringLiteral("s-live"), clock.now().plusMillis(-30000));
    sweep();
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(traceSteps(), QStringList{QStringLiteral("orphan_sweep_skipped answerInFlight")});
    clock.advanceMs(31000);
    sweep();
    EXPECT_EQ(sweeps, 3);

    // No signed-in user: nothing, not even a trace.
    clock.advanceMs(5000);
    signedIn.reset();
    sweep();
    EXPECT_EQ(sweeps, 3);

    // A failed sweep is traced and releases the throttle for the next one.
    signedIn = QStringLiteral("u1");
    sweepFails = true;
    sweep();
    EXPECT_EQ(traceSteps().last(), QStringLiteral("orphan_sweep_failed "));
    clock.advanceMs(5000);
    sweep();
    EXPECT_EQ(sweeps, 5);
}

TEST_F(RootCallHandoffsTest, TheSweepsSpacingIsFiveSecondsExactly)
{
    sweep();
    clock.advanceMs(4900);
    sweep();
    EXPECT_EQ(sweeps, 1) << "4.9 s after the last start";
    clock.advanceMs(100);
    sweep();
    EXPECT_EQ(sweeps, 2) << "5.0 s after it";
}

// Calls left with others still in them are remembered; every left call is
// released. An ongoing call held elsewhere is offered once; a "calls.ended"
// event for it closes the offer, one for another call does not.
TEST_F(RootCallHandoffsTest, ACallHeldElsewhereIsOfferedOnceAndItsEndClosesTheOffer)
{
    OrphanedCallInfo leftWithOthers = heldElsewhere(QStringLiteral("a"), QStringLiteral("ongoing"));
    leftWithOthers.otherActiveParticipants = 2;
    outcome.left = {leftWithOthers, heldElsewhere(QStringLiteral("b"), QStringLiteral("ongoing"))};
    outcome.heldElsewhere = {heldElsewhere(QStringLiteral("s1"), QStringLiteral("ongoing"), QStringLiteral("r1")),
                             heldElsewhere(QStringLiteral("s2"), QStringLiteral("ringing"))};
    sweep();
    EXPECT_EQ(lastLeft, QStringList{QStringLiteral("a/2")});
    EXPECT_EQ(released, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("You are in a call on another device."));
    ASSERT_NE(actionButton(), nullptr);
    EXPECT_EQ(actionButton()->text(), QStringLiteral("Join here"));
    EXPECT_TRUE(handoffs->offerVisible(QStringLiteral("s1")));
    EXPECT_FALSE(handoffs->hasOpenOffer(QStringLiteral("s2")));

    clock.advanceMs(5000);
    sweep();
    EXPECT_EQ(snacks->queuedCount(), 0);

    inbox.route(QStringLiteral("calls.ended"), QStringLiteral("user:u1"), Json{{"session_id", "other"}}, QStringLiteral("u1"));
    EXPECT_TRUE(snacks->isShowing());
    inbox.route(QStringLiteral("calls.ended"), QStringLiteral("user:u1"), Json{{"session_id", "s1"}}, QStringLiteral("u1"));
    EXPECT_FALSE(handoffs->hasOpenOffer(QStringLiteral("s1")));
    EXPECT_FALSE(snacks->isShowing());
}

// After an account switch the offers hear the new account's inbox router only: the old one's
// "calls.ended" closes nothing, the new one's closes the offer.
TEST_F(RootCallHandoffsTest, OffersFollowTheInboxRouterOfTheAccountSignedInNow)
{
    outcome.heldElsewhere = {heldElsewhere(QStringLiteral("s1"), QStringLiteral("ongoing"), QStringLiteral("r1"))};
    sweep();
    ASSERT_TRUE(handoffs->hasOpenOffer(QStringLiteral("s1")));

    ChatInboxRouter next{nullptr};
    handoffs->listenToInbox(&next);
    inbox.route(QStringLiteral("calls.ended"), QStringLiteral("user:u1"), Json{{"session_id", "s1"}}, QStringLiteral("u1"));
    EXPECT_TRUE(handoffs->hasOpenOffer(QStringLiteral("s1")));
    next.route(QStringLiteral("calls.ended"), QStringLiteral("user:u1"), Json{{"session_id", "s1"}}, QStringLiteral("u1"));
    EXPECT_FALSE(handoffs->hasOpenOffer(QStringLiteral("s1")));
    handoffs->listenToInbox(nullptr);
}

TEST_F(RootCallHandoffsTest, SettledSessionEventsAreTheEndedOrLeftOnes)
{
    const QString me = QStringLiteral("u1");
    EXPECT_EQ(CallOrphanSweep::settledJoinOffer(QStringLiteral("calls.ended"), Json{{"session_id", "s"}}, me),
              std::optional<QString>(QStringLiteral("s")));
    EXPECT_EQ(CallOrphanSweep::settledJoinOffer(QStringLiteral("calls.session"),
                                                Json{{"session_id", "s"}, {"status", "ended"}}, me),
              std::optional<QString>(QStringLiteral("s")));
    const Json stillIn{{"session_id", "s"},
                       {"status", "ongoing"},
                       {"participants", Json::array({Json{{"user_id", "u1"}, {"left_at", nullptr}}})}};
    EXPECT_EQ(CallOrphanSweep::settledJoinOffer(QStringLiteral("calls.session"), stillIn, me), std::nullopt);
    const Json left{{"session_id", "s"},
                    {"status", "ongoing"},
                    {"participants", Json::array({Json{{"user_id", "u1"}, {"left_at", "2024-05-01T10:00:00Z"}}})}};
    EXPECT_EQ(CallOrphanSweep::settledJoinOffer(QStringLiteral("calls.session"), left, me),
              std::optional<QString>(QStringLiteral("s")));
    EXPECT_EQ(CallOrphanSweep::settledJoinOffer(QStringLiteral("calls.invite"), Json{{"session_id", "s"}}, me),
              std::nullopt);
}

// A second offer for a session replaces the first; closing an offer before
// its notice shows makes that notice go as soon as it would show.
TEST_F(RootCallHandoffsTest, ReplacedAndEarlyClosedOffersNeverLinger)
{
    snacks->show({QStringLiteral("Something else"), {}, {}, 4000});
    test::waitForTask(handoffs->offerCallJoin(QStringLiteral("s1"), QStringLiteral("Join here"), std::nullopt,
                                              QStringLiteral("First")));
    EXPECT_TRUE(handoffs->hasOpenOffer(QStringLiteral("s1")));
    EXPECT_FALSE(handoffs->offerVisible(QStringLiteral("s1")));
    handoffs->onCallPageSession(QStringLiteral("s1"));
    EXPECT_FALSE(handoffs->hasOpenOffer(QStringLiteral("s1")));

    clock.advanceMs(4000 + snacks->exitGapMs());
    settle();
    EXPECT_FALSE(snacks->isShowing());

    test::waitForTask(handoffs->offerCallJoin(QStringLiteral("s2"), QStringLiteral("Join here"), std::nullopt,
                                              QStringLiteral("Old")));
    test::waitForTask(handoffs->offerCallJoin(QStringLiteral("s2"), QStringLiteral("Join here"), std::nullopt,
                                              QStringLiteral("New")));
    // The replaced notice goes the moment it shows; the new one follows.
    for (int i = 0; i < 3 && snacks->currentText() != u"New"; ++i) {
        clock.advanceMs(snacks->exitGapMs());
        settle();
    }
    EXPECT_EQ(snacks->currentText(), QStringLiteral("New"));
    // Offers show for 8 s.
    clock.advanceMs(RootCallHandoffs::kOfferDurationMs);
    settle();
    EXPECT_FALSE(handoffs->hasOpenOffer(QStringLiteral("s2")));
}

TEST_F(RootCallHandoffsTest, JoiningHereUsesAPlaceholderRoomAndSaysWhenTheCallDidNotOpen)
{
    std::optional<Json> pending = Json{{"session_id", "s9"}};
    ports.consumePendingRejoin = [&pending] { return std::exchange(pending, std::nullopt); };
    test::waitForTask(handoffs->offerPendingRejoin());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("You had an active call. Rejoin?"));
    ASSERT_NE(actionButton(), nullptr);
    EXPECT_EQ(actionButton()->text(), QStringLiteral("Rejoin"));
    QTest::mouseClick(actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(surfaces.joined, QStringList{QStringLiteral("s9")});
    ASSERT_EQ(surfaces.rooms.size(), 1);
    EXPECT_EQ(surfaces.rooms.first().id, QStringLiteral("call_s9"));
    EXPECT_EQ(surfaces.rooms.first().createdBy, QStringLiteral("u1"));
    clock.advanceMs(snacks->exitGapMs());
    settle();
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not join the call"));

    // Consumed once: nothing more to offer.
    test::waitForTask(handoffs->offerPendingRejoin());
    EXPECT_EQ(snacks->queuedCount(), 0);
}

} // namespace
} // namespace tolvik
