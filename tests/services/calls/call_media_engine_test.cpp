#include "services/calls/call_audio_mix.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tolvik {
namespace {

using Kind = MediaRoomEvent::Kind;

CallMediaCredentials mediaCredentials(const QString& token)
{
    return CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), token,
                                QStringLiteral("me")};
}

MediaRemoteParticipant remote(const QString& identity, bool mic = true)
{
    MediaRemoteParticipant participant;
    participant.identity = identity;
    participant.name = QStringLiteral("  ") + identity.toUpper() + QStringLiteral(" ");
    participant.microphoneEnabled = mic;
    participant.quality = CallNetworkQuality::good;
    participant.tracks = {MediaRemoteTrack{identity + QStringLiteral("-a"), MediaTrackSource::microphone, true},
                          MediaRemoteTrack{identity + QStringLiteral("-v"), MediaTrackSource::camera, true}};
    return participant;
}

MediaRoomEvent roomEvent(Kind kind, const QString& identity = {})
{
    MediaRoomEvent event;
    event.kind = kind;
    event.identity = identity;
    return event;
}

MediaRoomEvent lostConnection()
{
    MediaRoomEvent event = roomEvent(Kind::disconnected);
    event.reason = MediaDisconnectReason::signalClosed;
    return event;
}

class CallMediaEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }

    void make(CallMediaRefresh refresh = {}, CallEffectsSupport effects = {})
    {
        CallMediaEngine::Deps deps{client, clock, clock, effects, [this] { ++traceFlushes; }};
        engine = std::make_unique<CallMediaEngine>(QStringLiteral("c1"), mediaCredentials(QStringLiteral("t1")),
                                                   std::move(refresh), std::move(deps));
        QObject::connect(engine.get(), &CallMediaEngine::mediaEvent, engine.get(),
                         [this](const CallMediaEvent& event) { events << callMediaEventText(event); });
    }

    void joinNow(bool camera = false, bool microphone = true)
    {
        auto joined = test::followTask(engine->join(camera, microphone));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        ASSERT_FALSE(joined->error);
        events.clear();
    }

    void advance(qint64 ms)
    {
        clock.advanceMs(ms);
        test::drainEvents();
    }

    QStringList traced() const
    {
        QStringList messages;
        for (const CallTraceEntry& entry : CallTrace::instance().entries())
            messages << entry.message;
        return messages;
    }

    const CallTraceEntry* tracedEntry(const QString& message) const
    {
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.message == message)
                return &entry;
        }
        return nullptr;
    }

    test::FakeClock clock;
    ScriptedMediaClient client;
    std::unique_ptr<CallMediaEngine> engine;
    QStringList events;
    int traceFlushes = 0;
};

TEST_F(CallMediaEngineTest, JoinReportsThePeersPresentPublishesTheMicrophoneAndTracesTheJoin)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann")), remote(QStringLiteral("bob"), false)};
    client.recordingOnConnect = true;
    make();
    auto joined = test::followTask(engine->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    ASSERT_FALSE(joined->error);

    EXPECT_EQ(events, (QStringList{"connection connecting", "connection connected", "peer_joined ann",
                                   "peer_joined bob", "recording true"}));
    EXPECT_EQ(engine->peers().value(QStringLiteral("ann")).name, QStringLiteral("ANN"));
    EXPECT_FALSE(engine->peers().value(QStringLiteral("bob")).mic);
    EXPECT_EQ(client.connects, (QList<QPair<QString, QString>>{{QStringLiteral("wss://media.test"), QStringLiteral("t1")}}));
    ScriptedMediaRoom* room = client.room();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->options.adaptiveStream);
    EXPECT_TRUE(room->options.dynacast);
    ASSERT_EQ(room->microphoneCalls.size(), 1);
    EXPECT_TRUE(room->microphoneCalls[0].first);
    EXPECT_FALSE(room->microphoneCalls[0].second.stopCaptureWhenMuted);
    EXPECT_TRUE(room->cameraCalls.isEmpty());
    const CallTraceEntry* entry = tracedEntry(QStringLiteral("media room joined"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fields["attempt"], 1);
    EXPECT_EQ(entry->fields["remotes"], 2);
    EXPECT_EQ(entry->callId, QStringLiteral("c1"));
}

TEST_F(CallMediaEngineTest, ARefusedFirstAttemptRefreshesAndTheSecondUsesTheNewToken)
{
    int refreshes = 0;
    make([&]() -> QCoro::Task<std::optional<CallMediaCredentials>> {
        ++refreshes;
        co_return mediaCredentials(QStringLiteral("t2"));
    });
    client.failNextConnects({MediaConnectError("unauthorized", 401)});
    auto joined = test::followTask(engine->join(false, true));
    test::drainEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(joined->done);
    advance(300);
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    EXPECT_FALSE(joined->error);
    ASSERT_EQ(client.connects.size(), 2);
    EXPECT_EQ(client.connects[0].second, QStringLiteral("t1"));
    EXPECT_EQ(client.connects[1].second, QStringLiteral("t2"));
    EXPECT_TRUE(engine->isConnected());
}

TEST_F(CallMediaEngineTest, ARefreshThatYieldsNothingOrANetworkFailureKeepsTheOldToken)
{
    int refreshes = 0;
    make([&]() -> QCoro::Task<std::optional<CallMediaCredentials>> {
        ++refreshes;
        co_return std::nullopt;
    });
    client.failNextConnects({MediaConnectError("forbidden", 403), MediaConnectError("no route")});
    auto joined = test::followTask(engine->join(false, false));
    advance(300);
    advance(600);
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    EXPECT_FALSE(joined->error);
    EXPECT_EQ(refreshes, 1); // only the refusal asks for new credentials
    ASSERT_EQ(client.connects.size(), 3);
    EXPECT_EQ(client.connects[2].second, QStringLiteral("t1"));
}

TEST_F(CallMediaEngineTest, FiveFailuresBackOffThenGiveUpWithTheTracedAttempts)
{
    make();
    QList<MediaConnectError> failures;
    for (int i = 0; i < 5; ++i)
        failures.append(MediaConnectError("timed out"));
    client.failNextConnects(failures);
    auto joined = test::followTask(engine->join(false, true));
    test::drainEvents();
    const QList<qint64> gaps{300, 600, 1200, 2400};
    for (int i = 0; i < gaps.size(); ++i) {
        EXPECT_EQ(client.connects.size(), i + 1);
        advance(gaps[i] - 1);
        EXPECT_EQ(client.connects.size(), i + 1) << "attempt " << i + 2 << " came early";
        advance(1);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    EXPECT_EQ(client.connects.size(), 5);
    const auto* gaveUpWith = failureAs<CallMediaJoinException>(joined->error);
    ASSERT_NE(gaveUpWith, nullptr);
    EXPECT_EQ(gaveUpWith->message(), QStringLiteral("Couldn't connect to the call. Check your connection and try again."));
    EXPECT_EQ(gaveUpWith->detail(), QStringLiteral("timed out"));
    const CallTraceEntry* gaveUp = tracedEntry(QStringLiteral("media room join gave up after every retry"));
    ASSERT_NE(gaveUp, nullptr);
    EXPECT_EQ(gaveUp->fields["attempts"], 5);
    EXPECT_EQ(gaveUp->level, TraceLevel::error);
    EXPECT_EQ(traceFlushes, 1);
    EXPECT_EQ(engine->connection(), CallMediaConnection::disconnected);
    EXPECT_EQ(client.liveRooms(), 0);
}

// A refusal gives the let-in message however the service words it: a leave after the upgrade, or
// the upgrade itself refused with 401 or 403 (as the service refuses a bad token).
TEST_F(CallMediaEngineTest, ARefusalGivesTheLetInMessage)
{
    for (const MediaConnectError& refusal :
         {MediaConnectError("not allowed", 0, true), MediaConnectError("unauthorized", 401),
          MediaConnectError("forbidden", 403)}) {
        SCOPED_TRACE(refusal.what());
        make();
        QList<MediaConnectError> failures;
        for (int i = 0; i < 5; ++i)
            failures.append(refusal);
        client.failNextConnects(failures);
        auto joined = test::followTask(engine->join(false, true));
        for (int i = 0; i < 5; ++i)
            advance(2400);
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        const auto* refused = failureAs<CallMediaJoinException>(joined->error);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->message(), QStringLiteral("This call would not let you in. Please try joining again."));
    }
}

TEST_F(CallMediaEngineTest, LeaveEndsTheEngineForGoodAndALeaveDuringAJoinLeavesNoRoom)
{
    make();
    client.holdConnects(true);
    auto joined = test::followTask(engine->join(false, true));
    test::drainEvents();
    auto left = test::followTask(engine->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return left->done; }));
    client.releaseConnects();
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    EXPECT_FALSE(joined->error);
    EXPECT_EQ(client.liveRooms(), 0);
    EXPECT_FALSE(engine->isConnected());
    EXPECT_EQ(events.last(), QStringLiteral("connection disconnected"));

    auto again = test::followTask(engine->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return again->done; }));
    const auto* ended = failureAs<CallMediaJoinException>(again->error);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->message(), QStringLiteral("This call has already ended."));
    EXPECT_EQ(ended->toString(), QStringLiteral("CallMediaJoinException(This call has already ended., null)"));
    auto setMic = test::followTask(engine->setMicrophoneOn(true));
    ASSERT_TRUE(test::pumpUntil([&] { return setMic->done; }));
    EXPECT_EQ(setMic->value, false);
    auto leftAgain = test::followTask(engine->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return leftAgain->done; }));
    EXPECT_EQ(events.count(QStringLiteral("connection disconnected")), 1);
}

TEST_F(CallMediaEngineTest, MutingKeepsTheTrackAndUnmutingReappliesTheMicrophoneVolume)
{
    make();
    joinNow();
    ScriptedMediaRoom* room = client.room();
    engine->setMicVolume(40);
    auto muted = test::followTask(engine->setMicrophoneOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return muted->done; }));
    EXPECT_EQ(muted->value, true);
    EXPECT_TRUE(room->hasMicrophoneTrack());
    EXPECT_FALSE(room->microphoneCalls.last().second.stopCaptureWhenMuted);
    auto unmuted = test::followTask(engine->setMicrophoneOn(true));
    ASSERT_TRUE(test::pumpUntil([&] { return unmuted->done; }));
    EXPECT_EQ(room->microphoneGains, (QList<double>{1.0, 0.4, 0.4}));

    client.failMicrophone = true;
    auto failed = test::followTask(engine->setMicrophoneOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return failed->done; }));
    EXPECT_EQ(failed->value, false);
    EXPECT_TRUE(traced().contains(QStringLiteral("microphone change failed")));
}

TEST_F(CallMediaEngineTest, ACameraThatFailsToStartIsTurnedOffAndTraced)
{
    make();
    client.failCamera = true;
    auto joined = test::followTask(engine->join(true, true));
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    EXPECT_FALSE(joined->error);
    EXPECT_EQ(client.room()->cameraCalls, (QList<bool>{true, false}));
    EXPECT_TRUE(traced().contains(QStringLiteral("camera change failed")));
    EXPECT_TRUE(traced().contains(QStringLiteral("camera failed to start at join")));
}

TEST_F(CallMediaEngineTest, PeerChangesAreToldOnlyWhenTheRecordChanges)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann"))};
    make();
    joinNow();
    ScriptedMediaRoom* room = client.room();

    room->play(roomEvent(Kind::trackMuted, QStringLiteral("ann"))); // nothing in her record moved
    room->participants[0].microphoneEnabled = false;
    room->play(roomEvent(Kind::trackMuted, QStringLiteral("ann")));
    room->participants.append(remote(QStringLiteral("cat")));
    room->play(roomEvent(Kind::trackPublished, QStringLiteral("cat"))); // unknown until now
    room->play(roomEvent(Kind::participantDisconnected, QStringLiteral("cat")));
    room->play(roomEvent(Kind::participantDisconnected, QStringLiteral("cat"))); // already gone
    MediaRoomEvent speakers = roomEvent(Kind::activeSpeakersChanged);
    speakers.speakers = {QStringLiteral("ann"), QStringLiteral("me")};
    room->play(speakers);
    MediaRoomEvent localQuality = roomEvent(Kind::connectionQualityUpdated);
    localQuality.local = true;
    localQuality.quality = CallNetworkQuality::poor;
    room->play(localQuality);

    EXPECT_EQ(events, (QStringList{"peer_changed ann", "peer_joined cat", "peer_left cat", "speakers ann,me",
                                   "local_quality poor"}));
    EXPECT_EQ(engine->localQuality(), CallNetworkQuality::poor);
}

TEST_F(CallMediaEngineTest, EndReasonsOtherThanALostConnectionEndTheSession)
{
    make();
    joinNow();
    MediaRoomEvent event = roomEvent(Kind::disconnected);
    event.reason = MediaDisconnectReason::duplicateIdentity;
    client.room()->play(event);
    EXPECT_EQ(events, (QStringList{"connection disconnected", "ended joinedElsewhere"}));
    const CallTraceEntry* entry = tracedEntry(QStringLiteral("media room disconnected"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fields["outcome"], "joinedElsewhere");
}

TEST_F(CallMediaEngineTest, ALostConnectionRejoinsAfterASecondAndAFourthLossInFiveMinutesEndsIt)
{
    int refreshes = 0;
    make([&]() -> QCoro::Task<std::optional<CallMediaCredentials>> {
        ++refreshes;
        co_return mediaCredentials(QStringLiteral("fresh") + QString::number(refreshes));
    });
    joinNow();
    const QList<qint64> delays{1000, 2000, 4000};
    for (int loss = 0; loss < 3; ++loss) {
        client.room()->play(lostConnection());
        test::drainEvents();
        EXPECT_EQ(engine->connection(), CallMediaConnection::reconnecting);
        const int connectsBefore = static_cast<int>(client.connects.size());
        advance(delays[loss] - 1);
        EXPECT_EQ(client.connects.size(), connectsBefore);
        advance(1);
        ASSERT_TRUE(test::pumpUntil([&] { return engine->isConnected() && !engine->isRejoining(); }));
        EXPECT_EQ(client.connects.last().second, QStringLiteral("fresh") + QString::number(loss + 1));
    }
    events.clear();
    client.room()->play(lostConnection());
    ASSERT_TRUE(test::pumpUntil([&] { return !engine->isRejoining(); }));
    EXPECT_EQ(events, (QStringList{"connection reconnecting", "connection disconnected", "ended connectionLost"}));
    EXPECT_EQ(client.liveRooms(), 0);
}

TEST_F(CallMediaEngineTest, ALeaveDuringARejoinEndsItQuietlyAndClosesTheEvents)
{
    make();
    joinNow();
    int closed = 0;
    QObject::connect(engine.get(), &CallMediaEngine::eventsClosed, engine.get(), [&] { ++closed; });
    client.room()->play(lostConnection());
    test::drainEvents();
    ASSERT_TRUE(engine->isRejoining());
    auto left = test::followTask(engine->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return left->done; }));
    const int connects = static_cast<int>(client.connects.size());
    advance(10'000);
    EXPECT_EQ(client.connects.size(), connects); // the rejoin woke, saw the leave and stopped
    EXPECT_FALSE(engine->isRejoining());
    EXPECT_EQ(client.liveRooms(), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(events, (QStringList{"connection reconnecting", "connection disconnected"}));
}

TEST_F(CallMediaEngineTest, RejoinsRegainTheirBudgetAfterFiveMinutes)
{
    make();
    EXPECT_EQ(engine->claimRejoin(), 1000);
    EXPECT_EQ(engine->claimRejoin(), 2000);
    EXPECT_EQ(engine->claimRejoin(), 4000);
    EXPECT_EQ(engine->claimRejoin(), std::nullopt);
    clock.advanceMs(300'000);
    EXPECT_EQ(engine->claimRejoin(), 1000);
}

TEST_F(CallMediaEngineTest, ARejoinWhileSharingDropsTheShareAndReportsWhoIsGone)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann")), remote(QStringLiteral("bob"))};
    make();
    joinNow();
    client.room()->screenShareEnabled = true;
    client.participantsOnConnect = {remote(QStringLiteral("ann"))};
    client.room()->play(lostConnection());
    advance(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return engine->isConnected() && !engine->isRejoining(); }));
    EXPECT_EQ(events, (QStringList{"connection reconnecting", "connection connected", "peer_joined ann",
                                   "peer_left bob", "screen_share_dropped_on_rejoin"}));
    EXPECT_FALSE(engine->isScreenSharing());
    const CallTraceEntry* entry = tracedEntry(QStringLiteral("screen share unpublished"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fields["reason"], "rejoin");
}

TEST_F(CallMediaEngineTest, RemoteVideoOffReachesEveryVideoPublicationAndNewOnes)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann"))};
    make();
    joinNow();
    ScriptedMediaRoom* room = client.room();
    EXPECT_TRUE(engine->hasVideo(QStringLiteral("ann")));
    auto off = test::followTask(engine->setRemoteVideoEnabled(false));
    ASSERT_TRUE(test::pumpUntil([&] { return off->done; }));
    EXPECT_EQ(room->publicationsEnabled.value(QStringLiteral("ann/ann-v")), false);
    EXPECT_FALSE(room->publicationsEnabled.contains(QStringLiteral("ann/ann-a")));
    EXPECT_FALSE(engine->hasVideo(QStringLiteral("ann")));

    room->participants.append(remote(QStringLiteral("bob")));
    room->play(roomEvent(Kind::trackSubscribed, QStringLiteral("bob")));
    test::drainEvents();
    EXPECT_EQ(room->publicationsEnabled.value(QStringLiteral("bob/bob-v"), true), false);

    engine->setPeerVolume(QStringLiteral("ann"), 25);
    engine->setPeerVolume(QStringLiteral("nobody"), 25);
    EXPECT_EQ(room->participantGains.value(QStringLiteral("ann")), (QList<double>{0.25}));
    EXPECT_FALSE(room->participantGains.contains(QStringLiteral("nobody")));
}

TEST_F(CallMediaEngineTest, AnAudioMixAppliedOverTheEngineSetsGains)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann"))};
    make();
    joinNow();
    CallAudioMix mix;
    mix.inputVolume = 80;
    mix.outputVolume = 50;
    CallAudioApplier applier;
    const std::unique_ptr<CallAudioSink> sink = CallAudioSink::engine(*engine);
    auto applied = test::followTask(applier.apply(*sink, false, mix, {CallAudioPeer{QStringLiteral("ann"), {}}}));
    ASSERT_TRUE(test::pumpUntil([&] { return applied->done; }));
    EXPECT_EQ(client.room()->participantGains.value(QStringLiteral("ann")), (QList<double>{0.5}));
    EXPECT_EQ(client.room()->microphoneGains.last(), 0.8);
    EXPECT_EQ(engine->micVolume(), 80);
}

TEST_F(CallMediaEngineTest, DevicesAreListedByKindAndOnlyAttachedOnesAreSelected)
{
    client.attachedDevices = {{QStringLiteral("mic1"), QString(), MediaDeviceKind::audioInput},
                              {QString(), QStringLiteral("Ghost"), MediaDeviceKind::audioInput},
                              {QStringLiteral("cam1"), QStringLiteral("Desk camera"), MediaDeviceKind::videoInput}};
    make();
    auto mics = test::followTask(engine->devices(CallMediaDeviceKind::microphone));
    ASSERT_TRUE(test::pumpUntil([&] { return mics->done; }));
    EXPECT_EQ(*mics->value, (QList<CallMediaDevice>{{QStringLiteral("mic1"), QStringLiteral("Microphone"),
                                                     CallMediaDeviceKind::microphone}}));

    // Without a room nothing is selected.
    auto early = test::followTask(engine->selectDevice({QStringLiteral("cam1"), {}, CallMediaDeviceKind::camera}));
    ASSERT_TRUE(test::pumpUntil([&] { return early->done; }));
    EXPECT_EQ(engine->selectedDeviceId(CallMediaDeviceKind::camera), std::nullopt);

    joinNow();
    auto gone = test::followTask(engine->selectDevice({QStringLiteral("cam9"), {}, CallMediaDeviceKind::camera}));
    ASSERT_TRUE(test::pumpUntil([&] { return gone->done; }));
    EXPECT_EQ(engine->selectedDeviceId(CallMediaDeviceKind::camera), std::nullopt);
    auto picked = test::followTask(engine->selectDevice({QStringLiteral("cam1"), {}, CallMediaDeviceKind::camera}));
    ASSERT_TRUE(test::pumpUntil([&] { return picked->done; }));
    EXPECT_EQ(engine->selectedDeviceId(CallMediaDeviceKind::camera), QStringLiteral("cam1"));
    EXPECT_EQ(engine->selectedDeviceId(CallMediaDeviceKind::microphone), std::nullopt);

    client.changeDevices(client.attachedDevices);
    EXPECT_EQ(events, (QStringList{"devices_changed"}));

    auto left = test::followTask(engine->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return left->done; }));
    // The remembered camera outlives the room.
    EXPECT_EQ(engine->selectedDeviceId(CallMediaDeviceKind::camera), QStringLiteral("cam1"));
    events.clear();
    client.changeDevices({});
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(CallMediaEngineTest, StatisticsAreSampledEveryFiveSecondsIntoTheQualitySummary)
{
    client.participantsOnConnect = {remote(QStringLiteral("ann"))};
    make();
    joinNow();
    ScriptedMediaRoom* room = client.room();
    room->senderStats = {Json{{"type", "candidate-pair"}, {"nominated", false}, {"currentRoundTripTime", 9.0}},
                         Json{{"type", "candidate-pair"}, {"state", "succeeded"}, {"currentRoundTripTime", 0.042}}};
    room->receiverStatsBySid.insert(
        QStringLiteral("ann-a"),
        {Json{{"type", "inbound-rtp"}, {"jitter", 0.006}, {"packetsLost", 2}, {"packetsReceived", 398}}});
    advance(4999);
    EXPECT_EQ(engine->measuredQuality().toJson().dump(), "{}");
    advance(1);
    ASSERT_TRUE(test::pumpUntil([&] { return engine->measuredQuality().rttMs.has_value(); }));
    const CallMeasuredQuality quality = engine->measuredQuality();
    EXPECT_EQ(quality.rttMs, 42);
    EXPECT_EQ(quality.jitterMs, 6);
    EXPECT_EQ(quality.packetLossPct, 0.5);
}

TEST_F(CallMediaEngineTest, RoundTripTimeFallsBackToRemoteInboundReports)
{
    EXPECT_EQ(CallMediaEngine::rttSecondsOf({Json{{"type", "remote-inbound-rtp"}, {"roundTripTime", 0.1}}}), 0.1);
    EXPECT_EQ(CallMediaEngine::rttSecondsOf({Json{{"type", "candidate-pair"}, {"nominated", true}},
                                              Json{{"type", "remote-inbound-rtp"}, {"roundTripTime", 0.2}}}),
              0.2);
    EXPECT_EQ(CallMediaEngine::rttSecondsOf({Json{{"type", "inbound-rtp"}, {"roundTripTime", 0.3}}}), std::nullopt);
}

TEST_F(CallMediaEngineTest, AWarmUpRunsOncePerServerAMinute)
{
    const CallMediaCredentials credentials = mediaCredentials(QStringLiteral("t1"));
    for (int i = 0; i < 2; ++i) {
        auto warmed = test::followTask(CallMediaEngine::prepareConnection(client, clock, credentials));
        ASSERT_TRUE(test::pumpUntil([&] { return warmed->done; }));
    }
    EXPECT_EQ(client.warmUps.size(), 1);
    clock.advanceMs(60'000);
    auto later = test::followTask(CallMediaEngine::prepareConnection(client, clock, credentials));
    ASSERT_TRUE(test::pumpUntil([&] { return later->done; }));
    EXPECT_EQ(client.warmUps.size(), 2);
}

TEST_F(CallMediaEngineTest, TheBuiltInSuppressionFollowsTheNativeOneWhereTheHostHasIt)
{
    make({}, CallEffectsSupport{true, false});
    joinNow();
    ScriptedMediaRoom* room = client.room();
    // The host suppresses noise, so the built-in suppression stays off.
    EXPECT_FALSE(room->microphoneCalls.first().second.noiseSuppression);
    EXPECT_EQ(engine->webRtcSuppressionOn(), false);
    auto muted = test::followTask(engine->setMicrophoneOn(false));
    ASSERT_TRUE(test::pumpUntil([&] { return muted->done; }));
    engine->setNoiseCancellation(false);
    ASSERT_TRUE(test::pumpUntil([&] { return engine->webRtcSuppressionOn() == true; }));
    ASSERT_EQ(room->microphoneRestarts.size(), 1);
    EXPECT_TRUE(room->microphoneRestarts[0].noiseSuppression);
    EXPECT_FALSE(room->isMicrophoneEnabled()); // a muted microphone stays muted
    EXPECT_TRUE(traced().contains(QStringLiteral("webrtc noise suppression switched")));
}

} // namespace
} // namespace tolvik
