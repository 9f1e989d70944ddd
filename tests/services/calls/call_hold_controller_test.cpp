#include "services/calls/call_hold_controller.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QPair>
#include <QTemporaryDir>

namespace tolvik {
namespace {

const QString kSession = QStringLiteral("s1");

MediaRemoteParticipant holdPeer()
{
    MediaRemoteParticipant participant;
    participant.identity = QStringLiteral("ann");
    participant.tracks = {MediaRemoteTrack{QStringLiteral("ann-v"), MediaTrackSource::camera, true}};
    return participant;
}

class CallHoldControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        client.participantsOnConnect = {holdPeer()};
        CallHoldController::Deps deps{store, [] { return std::optional<QString>(QStringLiteral("me")); },
                                      [this](QString id, bool held) -> QCoro::Task<void> {
                                          systemUi.append({id, held});
                                          co_return;
                                      },
                                      [this](QString id, bool held) -> QCoro::Task<void> {
                                          peerNotices.append({id, held});
                                          co_return;
                                      }};
        controller = std::make_unique<CallHoldController>(std::move(deps));
        CallHoldHooks hooks;
        hooks.engineOf = [this](const QString& id) { return id == kSession ? engine.get() : nullptr; };
        hooks.cameraOn = [this](const QString&) { return cameraOn; };
        hooks.microphoneMuted = [this](const QString&) { return micMuted; };
        hooks.holdAudio = [this](QString id, bool held) -> QCoro::Task<void> {
            audioHeld.append({id, held});
            co_return;
        };
        controller->wire(std::move(hooks));
    }

    void joinCall(bool camera)
    {
        CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
        engine = std::make_unique<CallMediaEngine>(
            kSession, CallMediaCredentials{QStringLiteral("wss://m"), QStringLiteral("r"), QStringLiteral("t"),
                                           QStringLiteral("me")},
            CallMediaRefresh{}, std::move(deps));
        auto joined = test::followTask(engine->join(camera, true));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        room = client.room();
        room->microphoneCalls.clear();
        room->cameraCalls.clear();
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto outcome = test::followTask(std::move(task));
        EXPECT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        test::drainEvents();
        return outcome->value.value_or(T{});
    }

    QString heldKey() const { return QStringLiteral("callHeld_me_s1"); }

    test::FakeClock clock;
    ScriptedMediaClient client;
    QTemporaryDir dir;
    Preferences store{dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<CallMediaEngine> engine;
    ScriptedMediaRoom* room = nullptr;
    std::unique_ptr<CallHoldController> controller;
    bool cameraOn = false;
    bool micMuted = false;
    QList<QPair<QString, bool>> systemUi;
    QList<QPair<QString, bool>> peerNotices;
    QList<QPair<QString, bool>> audioHeld;
};

TEST_F(CallHoldControllerTest, HoldSilencesAndBlindsTheCallThenMarksAndTellsIt)
{
    joinCall(true);
    cameraOn = true;
    EXPECT_TRUE(run(controller->hold(kSession)));
    EXPECT_EQ(room->microphoneCalls.size(), 1);
    EXPECT_FALSE(room->microphoneCalls[0].first);
    EXPECT_EQ(audioHeld, (QList<QPair<QString, bool>>{{kSession, true}}));
    EXPECT_EQ(room->cameraCalls, (QList<bool>{false}));
    EXPECT_FALSE(engine->remoteVideoEnabled());
    EXPECT_EQ(room->publicationsEnabled.value(QStringLiteral("ann/ann-v"), true), false);
    EXPECT_TRUE(controller->isHeld(kSession));
    EXPECT_EQ(store.getBool(heldKey()), true);
    EXPECT_EQ(systemUi, (QList<QPair<QString, bool>>{{kSession, true}}));
    EXPECT_EQ(peerNotices, (QList<QPair<QString, bool>>{{kSession, true}}));

    EXPECT_TRUE(run(controller->resume(kSession)));
    EXPECT_TRUE(room->microphoneCalls.last().first);
    EXPECT_EQ(room->cameraCalls, (QList<bool>{false, true}));
    EXPECT_TRUE(engine->remoteVideoEnabled());
    EXPECT_EQ(audioHeld.last(), (QPair<QString, bool>{kSession, false}));
    EXPECT_FALSE(controller->isHeld(kSession));
    EXPECT_FALSE(store.contains(heldKey()));
    EXPECT_EQ(peerNotices.last(), (QPair<QString, bool>{kSession, false}));
}

TEST_F(CallHoldControllerTest, ACallMutedBeforeTheHoldComesBackMutedWithRemoteVideoOn)
{
    joinCall(false);
    micMuted = true;
    cameraOn = false;
    EXPECT_TRUE(run(controller->hold(kSession)));
    room->microphoneCalls.clear();
    room->cameraCalls.clear();
    micMuted = false; // what the hooks say now does not matter: the hold remembered it
    EXPECT_TRUE(run(controller->resume(kSession)));
    EXPECT_TRUE(room->microphoneCalls.isEmpty());
    EXPECT_TRUE(room->cameraCalls.isEmpty());
    EXPECT_TRUE(engine->remoteVideoEnabled());
    EXPECT_EQ(audioHeld.last(), (QPair<QString, bool>{kSession, false}));
}

TEST_F(CallHoldControllerTest, ResumingACallNeverHeldChangesNothing)
{
    joinCall(false);
    auto muted = test::followTask(engine->setMicrophoneOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return muted->done; }));
    room->microphoneCalls.clear();
    EXPECT_FALSE(run(controller->resume(kSession)));
    EXPECT_TRUE(room->microphoneCalls.isEmpty());
    EXPECT_FALSE(room->isMicrophoneEnabled());
    EXPECT_TRUE(audioHeld.isEmpty());
    EXPECT_TRUE(systemUi.isEmpty());
    EXPECT_TRUE(peerNotices.isEmpty());
}

TEST_F(CallHoldControllerTest, AHoldWhoseMicrophoneWouldNotMuteFailsAndLeavesTheCallActive)
{
    joinCall(true);
    client.failMicrophone = true;
    EXPECT_FALSE(run(controller->hold(kSession)));
    EXPECT_FALSE(controller->isHeld(kSession));
    EXPECT_FALSE(store.contains(heldKey()));
    EXPECT_TRUE(systemUi.isEmpty());
    EXPECT_TRUE(peerNotices.isEmpty());
    EXPECT_TRUE(audioHeld.isEmpty());
    EXPECT_TRUE(room->cameraCalls.isEmpty());
    EXPECT_TRUE(engine->remoteVideoEnabled());
    bool traced = false;
    for (const CallTraceEntry& entry : CallTrace::instance().entries())
        traced = traced || (entry.level == TraceLevel::error && entry.callId == kSession &&
                            entry.message.startsWith(QStringLiteral("hold failed")));
    EXPECT_TRUE(traced);
}

TEST_F(CallHoldControllerTest, WithoutAnEngineTheHoldIsStillRecordedAndTold)
{
    EXPECT_TRUE(run(controller->hold(QStringLiteral("s2"))));
    EXPECT_TRUE(controller->isHeld(QStringLiteral("s2")));
    EXPECT_EQ(store.getBool(QStringLiteral("callHeld_me_s2")), true);
    EXPECT_EQ(systemUi.size(), 1);
    EXPECT_EQ(peerNotices.size(), 1);
    EXPECT_TRUE(audioHeld.isEmpty());

    controller->clearOnEnd(QStringLiteral("s2"));
    EXPECT_FALSE(controller->isHeld(QStringLiteral("s2")));
    EXPECT_FALSE(store.contains(QStringLiteral("callHeld_me_s2")));
    EXPECT_EQ(systemUi.size(), 1); // clearing tells nobody
    EXPECT_EQ(peerNotices.size(), 1);
}

TEST_F(CallHoldControllerTest, TearingDownAHeldCallLeavesItsRoomAndForgetsTheHold)
{
    joinCall(false);
    EXPECT_TRUE(run(controller->hold(kSession)));
    run(controller->tearDownHeld(kSession).then([] { return true; }));
    EXPECT_TRUE(engine->hasLeft());
    EXPECT_EQ(client.liveRooms(), 0);
    EXPECT_FALSE(controller->isHeld(kSession));
    EXPECT_FALSE(store.contains(heldKey()));
}

TEST_F(CallHoldControllerTest, TheResumeStoreAndTheActiveSession)
{
    EXPECT_EQ(controller->activeTolvikSessionId(), std::nullopt);
    CallHoldHooks hooks;
    hooks.activeSessions = [] { return QStringList{QStringLiteral("a"), QStringLiteral("b")}; };
    controller->wire(std::move(hooks));
    EXPECT_EQ(controller->activeTolvikSessionId(), QStringLiteral("a"));

    HoldResumeStore& store = controller->resumeStore();
    store.heldSessionId = QStringLiteral("s9");
    EXPECT_EQ(store.consumeHeld(), QStringLiteral("s9"));
    EXPECT_EQ(store.consumeHeld(), std::nullopt);

    CallHoldController anonymous({this->store, {}, {}, {}});
    EXPECT_EQ(anonymous.heldKey(QStringLiteral("x")), QStringLiteral("callHeld_anon_x"));
}

} // namespace
} // namespace tolvik
