#include "providers/calls/incoming_calls.h"

#include "providers/calls/account_call_media.h"
#include "providers/calls/account_calls.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "services/calls/active_call_store.h"
#include "services/calls/call_answer_owner.h"
#include "services/session/process_context.h"
#include "services/calls/call_ring_manager.h"
#include "services/calls/call_trace.h"
#include "services/calls/supabase_call_service.h"
#include "services/http/http_transport.h"

#include "support/fakes/fake_call_engine.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include "store.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {
namespace {

bool logHas(const test::CallEngineLog& log, const QString& line)
{
    return log.lines.contains(line);
}

// Ada calls Bob over the stand-in; Bob's account answers and declines through its own owners.
class IncomingCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        roomId = process.backend()->createRoom(QStringLiteral("direct"), QString(), QString(), ada.account().userId,
                                               {ada.account().userId, bob.account().userId});
        host.callKit = fakes.callKit;
        host.overlay = fakes.overlay;
        host.navigator = fakes.navigator;
    }
    void TearDown() override { CallTrace::instance().clear(); }

    // A call's media up over `client`, as a page leaves it in the registry.
    std::shared_ptr<CallMediaEngine> joinedEngine(ScriptedMediaClient& client, const QString& callId)
    {
        auto engine = std::make_shared<CallMediaEngine>(
            callId, CallMediaCredentials{QStringLiteral("wss://media.test"), callId, QStringLiteral("t"), QStringLiteral("me")},
            CallMediaRefresh{}, CallMediaEngine::Deps{client, process.clock(), process.clock(), CallEffectsSupport{}, {}});
        test::waitForTask(engine->join(false, true));
        return engine;
    }

    void placeCall(const QString& callId)
    {
        ASSERT_TRUE(test::waitForTask(accountCallsOf(ada.session())
                                          .intents()
                                          .createCall(callId, CallType::voice, roomId, {bob.account().userId})));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    QString roomId;
    test::FakeCallEngine fakes;
    IncomingCallHost host;
};

TEST_F(IncomingCallsTest, AnAnswerInTheAppOpensTheCallOnceWhileTheRingIsStillWanted)
{
    placeCall(QStringLiteral("c1"));
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);
    EXPECT_EQ(&incomingCallsOf(bob.session(), {}), &calls) << "one set of owners per account";

    const AcceptOutcome first = test::waitForTask(calls.acceptRing(false, std::nullopt, ada.account().userId,
                                                                   QStringLiteral("Ada"), std::nullopt, std::nullopt,
                                                                   {}, QStringLiteral("c1")));
    ASSERT_EQ(first.kind, AcceptOutcome::Kind::joinable);
    EXPECT_TRUE(logHas(*fakes.log, QStringLiteral("nav.open ") + ada.account().userId + QStringLiteral(" Ada voice -")));
    EXPECT_TRUE(calls.answers().answeredWithin().contains(QStringLiteral("c1")));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c1/accept")).size(), 1);

    const qsizetype opened = fakes.log->lines.size();
    const AcceptOutcome again = test::waitForTask(calls.acceptRing(false, std::nullopt, ada.account().userId,
                                                                   QStringLiteral("Ada"), std::nullopt, std::nullopt,
                                                                   {}, QStringLiteral("CALL_C1")));
    EXPECT_EQ(again.kind, AcceptOutcome::Kind::alreadyClaimed);
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c1/accept")).size(), 1);
    for (qsizetype i = opened; i < fakes.log->lines.size(); ++i)
        EXPECT_FALSE(fakes.log->lines[i].startsWith(u"nav.open")) << fakes.log->lines[i].toStdString();

    // The ring's screen went during the answer: the answer stands, no call page opens.
    test::waitForTask(accountCallsOf(ada.session()).intents().hangUpCallSession(QStringLiteral("c1")));
    placeCall(QStringLiteral("c2"));
    const AcceptOutcome gone = test::waitForTask(calls.acceptRing(false, std::nullopt, ada.account().userId,
                                                                  QStringLiteral("Ada"), std::nullopt, std::nullopt, {},
                                                                  QStringLiteral("c2"), [] { return false; }));
    EXPECT_EQ(gone.kind, AcceptOutcome::Kind::joinable);
    EXPECT_EQ(fakes.log->lines.filter(QStringLiteral("nav.open")).size(), 1);
}

TEST_F(IncomingCallsTest, ADeclineTakesTheRingDownAndReachesTheStandIn)
{
    placeCall(QStringLiteral("c3"));
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);
    calls.declineRing(QStringLiteral("c3"));
    EXPECT_TRUE(logHas(*fakes.log, QStringLiteral("callkit.dismiss c3")));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c3/decline")).size() == 1; }));
    EXPECT_FALSE(calls.ring().incomingSessionId());
}

// The ring manager rings the ring layer when the app is away and the answer owner it asks is
// the account's own.
TEST_F(IncomingCallsTest, ARingWhileTheAppIsAwayGoesToTheRingLayerOnce)
{
    placeCall(QStringLiteral("c4"));
    host.appInFront = [] { return false; };
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);
    EXPECT_EQ(calls.engine().answers.get(), &calls.answers());
    ChatRoom room;
    room.id = roomId;
    room.type = ChatRoomType::direct;
    CallInvitation invitation;
    invitation.sessionId = QStringLiteral("c4");
    invitation.callerId = ada.account().userId;
    invitation.callerName = QStringLiteral("Ada");
    invitation.callType = QStringLiteral("voice");
    const Json data = {{"session_id", "c4"}, {"is_websocket_call", true}};
    test::waitForTask(calls.ring().showIncomingCall(data, false, room, invitation, {}, QStringLiteral("c4")));
    test::waitForTask(calls.ring().showIncomingCall(data, false, room, invitation, {}, QStringLiteral("c4")));
    test::drainEvents();
    EXPECT_EQ(fakes.log->lines.filter(QStringLiteral("callkit.show c4")).size(), 1) << fakes.log->lines.join(u'\n').toStdString();
    EXPECT_EQ(calls.ring().incomingSessionId(), QStringLiteral("c4"));
}

// The call this account was in at the last stop is offered once while the backend still runs it.
TEST_F(IncomingCallsTest, ALiveCallFromTheLastStopIsOfferedOnce)
{
    placeCall(QStringLiteral("c6"));
    ActiveCallStore({process.context().preferences, process.clock(),
                     [this]() -> std::optional<QString> { return bob.account().userId; }, {}})
        .persist(QStringLiteral("voice"), ada.account().userId, roomId, QStringLiteral("c6"));
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);
    std::optional<Json> pending;
    ASSERT_TRUE(test::pumpUntil([&] {
        pending = calls.consumePendingRejoin();
        return pending.has_value();
    }));
    EXPECT_EQ(pending->value("session_id", std::string()), "c6");
    EXPECT_EQ(pending->value("chat_room_id", std::string()), roomId.toStdString());
    EXPECT_FALSE(calls.consumePendingRejoin()) << "offered once";
}

// Bob signs out while Ada's call rings him: the ring goes with his account and nothing of it
// shows, rings or is sent afterwards.
class IncomingCallsSignOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.callKit = fakes.callKit;
        host.overlay = fakes.overlay;
        host.navigator = fakes.navigator;
        // As the ringtone player does: a stop while a start is under way ends that start.
        host.startRingtone = [this]() -> QCoro::Task<void> {
            const int mine = ++ringtoneGeneration;
            while (holdRingtoneStart)
                co_await ringtoneGate.wait();
            if (mine != ringtoneGeneration)
                co_return;
            ringtoneOn = true;
            fakes.log->add(QStringLiteral("ringtone.start"));
        };
        host.stopRingtone = [this]() -> QCoro::Task<void> {
            ++ringtoneGeneration;
            ringtoneOn = false;
            fakes.log->add(QStringLiteral("ringtone.stop"));
            co_return;
        };
        host.markMissed = [this](AccountSession&, const QString& roomId) {
            fakes.log->add(QStringLiteral("missed ") + roomId);
        };
    }

    QCoro::Task<void> ring(IncomingCalls& calls, const QString& callId)
    {
        CallInvitation invitation;
        invitation.sessionId = callId;
        invitation.callerId = QStringLiteral("someone");
        invitation.callerName = QStringLiteral("Someone");
        ChatRoom room;
        room.id = QStringLiteral("room-1");
        return calls.ring().showIncomingCall(Json{{"session_id", callId.toStdString()}, {"chat_room_id", "room-1"}},
                                             false, room, invitation, {}, callId);
    }

    // The requests the stand-in had about the call since `from`.
    qsizetype requestsAbout(const QString& callId, qsizetype from)
    {
        const QList<devbackend::HttpRequest> log = process.backend()->requestLog();
        qsizetype found = 0;
        for (qsizetype i = from; i < log.size(); ++i)
            found += log[i].path.contains(callId) ? 1 : 0;
        return found;
    }

    test::TestProcessContext process;
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::TestWindow window{process};
    test::FakeCallEngine fakes;
    IncomingCallHost host;
    bool ringtoneOn = false;
    int ringtoneGeneration = 0;
    bool holdRingtoneStart = false;
    test::ReleaseGate ringtoneGate;
};

// Shown in the window or in the ring window: sign-out takes the card, the ring window and the
// ringtone down, and the ring's timeout never marks or sends anything later.
TEST_F(IncomingCallsSignOut, ARingUpAtSignOutGoesWithTheAccount)
{
    for (const bool inFront : {true, false}) {
        SCOPED_TRACE(inFront ? "in the window" : "in the ring window");
        test::TestWindow here(process);
        AccountSession& session = here.signIn(bob);
        host.appInFront = [inFront] { return inFront; };
        fakes.log->lines.clear();
        IncomingCalls& calls = incomingCallsOf(session, host);
        auto rung = ring(calls, QStringLiteral("c8"));
        test::waitForTask(std::move(rung));
        test::drainEvents();
        ASSERT_EQ(calls.ring().incomingSessionId(), QStringLiteral("c8"));
        ASSERT_TRUE(ringtoneOn);
        EXPECT_EQ(fakes.log->lines.contains(QStringLiteral("callkit.show c8 Someone")), !inFront)
            << fakes.log->lines.join(u'\n').toStdString();

        fakes.log->lines.clear();
        // What the ring itself sent (its ringing mark, its state read) has landed first.
        ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }));
        const qsizetype requestsBefore = process.backend()->requestLog().size();
        here.signOut();
        test::drainEvents();
        EXPECT_FALSE(ringtoneOn);
        EXPECT_TRUE(fakes.log->lines.contains(QStringLiteral("overlay.pop"))) << fakes.log->lines.join(u'\n').toStdString();
        EXPECT_TRUE(fakes.log->lines.contains(QStringLiteral("callkit.dismiss c8"))) << fakes.log->lines.join(u'\n').toStdString();

        fakes.log->lines.clear();
        process.clock().advanceMs(CallRingManager::kRingTimeoutMs + 5'000);
        test::drainEvents();
        EXPECT_TRUE(fakes.log->lines.isEmpty()) << fakes.log->lines.join(u'\n').toStdString();
        EXPECT_EQ(requestsAbout(QStringLiteral("c8"), requestsBefore), 0);
    }
}

// A ring still starting its ringtone when the account signs out never shows its card or its
// ring window, and its ringtone never plays.
TEST_F(IncomingCallsSignOut, ARingStillStartingAtSignOutNeverShows)
{
    AccountSession& session = window.signIn(bob);
    host.appInFront = [] { return false; };
    IncomingCalls& calls = incomingCallsOf(session, host);
    holdRingtoneStart = true;
    auto rung = ring(calls, QStringLiteral("c9"));
    test::drainEvents();
    window.signOut();
    holdRingtoneStart = false;
    ringtoneGate.release();
    test::waitForTask(std::move(rung));
    test::drainEvents();
    EXPECT_FALSE(ringtoneOn);
    EXPECT_TRUE(fakes.log->lines.filter(QStringLiteral("overlay.show")).isEmpty()) << fakes.log->lines.join(u'\n').toStdString();
    EXPECT_TRUE(fakes.log->lines.filter(QStringLiteral("callkit.show")).isEmpty()) << fakes.log->lines.join(u'\n').toStdString();
}

// A call started toward the user rings the user with the caller's name.
TEST_F(IncomingCallsTest, TheStandInRingsTheCalleeWithTheCallersName)
{
    placeCall(QStringLiteral("c5"));
    ASSERT_TRUE(test::waitForTask(
        accountCallsOf(ada.session()).intents().ringCallees(QStringLiteral("c5"), QStringList{bob.account().userId})));
    std::optional<Json> ring;
    for (const auto& [id, entry] : process.backend()->store().inboxAfter(bob.account().userId, 0, 0, 1000)) {
        if (entry.value("type", std::string()) == "calls.ring")
            ring = entry["data"];
    }
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->value("session_id", std::string()), "c5");
    EXPECT_EQ(ring->value("caller_id", std::string()), ada.account().userId.toStdString());
    EXPECT_EQ(ring->value("caller_name", std::string()), "Ada");
}

// The ring card that records what each ring offered.
class RingCardRecorder final : public CallOverlayPresenter
{
public:
    void showAcceptFailureToast(QString) override {}
    QCoro::Task<void> showFullScreenCallOverlay(IncomingRing ring) override
    {
        rings.append(ring);
        co_return;
    }
    void popIncomingCallRoute() override {}
    QList<IncomingRing> rings;
};

// "Hold & Answer": a ring while this account is in a call offers to hold it; the answer holds the
// live call for real (microphone off, the other side told through the stand-in) and then answers.
TEST_F(IncomingCallsTest, HoldAndAnswerHoldsTheLiveCallThenAnswersTheRing)
{
    test::TestSession cy{process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"))};
    auto overlay = std::make_shared<RingCardRecorder>();
    host.overlay = overlay;
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);

    // Bob is in Ada's call: answered, with its media up over a scripted client.
    placeCall(QStringLiteral("c1"));
    ASSERT_EQ(test::waitForTask(calls.acceptRing(false, std::nullopt, ada.account().userId, QStringLiteral("Ada"),
                                                 std::nullopt, std::nullopt, {}, QStringLiteral("c1")))
                  .kind,
              AcceptOutcome::Kind::joinable);
    ScriptedMediaClient client;
    std::shared_ptr<CallMediaEngine> engine = joinedEngine(client, QStringLiteral("c1"));
    ASSERT_TRUE(client.room() && client.room()->microphoneEnabled);
    CallSessionRegistry& registry = accountCallsOf(bob.session()).registry();
    registry.setEngine(QStringLiteral("c1"), callEnginePeers(engine));
    registry.sessions().add(QStringLiteral("c1"));

    // Cy rings Bob: the ring offers to hold c1.
    const QString cyRoom = process.backend()->createRoom(QStringLiteral("direct"), QString(), QString(),
                                                         cy.account().userId, {cy.account().userId, bob.account().userId});
    ASSERT_TRUE(test::waitForTask(accountCallsOf(cy.session())
                                      .intents()
                                      .createCall(QStringLiteral("c2"), CallType::voice, cyRoom, {bob.account().userId})));
    CallInvitation invitation;
    invitation.sessionId = QStringLiteral("c2");
    invitation.callerId = cy.account().userId;
    invitation.callerName = QStringLiteral("Cy");
    invitation.callType = QStringLiteral("voice");
    test::waitForTask(calls.ring().showIncomingCall(Json{{"session_id", "c2"}}, false, ChatRoom{}, invitation, {},
                                                    QStringLiteral("c2")));
    ASSERT_EQ(overlay->rings.size(), 1);
    ASSERT_EQ(overlay->rings.first().heldSessionId, std::optional<QString>(QStringLiteral("c1")));

    const AcceptOutcome answered = test::waitForTask(
        calls.acceptRing(false, std::nullopt, cy.account().userId, QStringLiteral("Cy"), std::nullopt,
                         overlay->rings.first().heldSessionId, {}, QStringLiteral("c2")));
    EXPECT_EQ(answered.kind, AcceptOutcome::Kind::joinable);
    CallHoldController& hold = accountCallMediaOf(bob.session()).hold();
    EXPECT_TRUE(hold.isHeld(QStringLiteral("c1")));
    EXPECT_EQ(hold.resumeStore().heldSessionId, std::optional<QString>(QStringLiteral("c1")));
    EXPECT_FALSE(client.room()->microphoneEnabled) << "a held call never keeps a live microphone";
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c2/accept")).size(), 1);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c1/hold")).size() == 1; }));
    bool adaHeard = false;
    for (const auto& [id, entry] : process.backend()->store().inboxAfter(ada.account().userId, 0, 0, 1000)) {
        if (entry.value("type", std::string()) == "calls.hold")
            adaHeard = entry["data"].value("held", false) && entry["data"].value("session_id", std::string()) == "c1";
    }
    EXPECT_TRUE(adaHeard);
    // A held call is not offered again: a third ring would hold nothing.
    EXPECT_FALSE(callToHoldFor(hold, registry));
    test::waitForTask(engine->leave());
}

// A live call whose microphone cannot be muted is not held, and nobody is told it was.
TEST_F(IncomingCallsTest, ACallWhoseMicrophoneWillNotMuteStaysActive)
{
    IncomingCalls& calls = incomingCallsOf(bob.session(), host);
    placeCall(QStringLiteral("c1"));
    ScriptedMediaClient client;
    std::shared_ptr<CallMediaEngine> engine = joinedEngine(client, QStringLiteral("c1"));
    CallSessionRegistry& registry = accountCallsOf(bob.session()).registry();
    registry.setEngine(QStringLiteral("c1"), callEnginePeers(engine));
    registry.sessions().add(QStringLiteral("c1"));
    client.failMicrophone = true;
    placeCall(QStringLiteral("c2"));
    test::waitForTask(calls.acceptRing(false, std::nullopt, ada.account().userId, QStringLiteral("Ada"), std::nullopt,
                                       QStringLiteral("c1"), {}, QStringLiteral("c2")));
    CallHoldController& hold = accountCallMediaOf(bob.session()).hold();
    EXPECT_FALSE(hold.isHeld(QStringLiteral("c1")));
    EXPECT_FALSE(hold.resumeStore().heldSessionId);
    test::drainEvents();
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c1/hold")).isEmpty());
    client.failMicrophone = false;
    test::waitForTask(engine->leave());
}

} // namespace
} // namespace tolvik
