#include "services/calls/call_audio_mix.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QPair>
#include <QSet>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

// Records every send; the identities in `failing` refuse once.
class RecordingAudioSink final : public CallAudioSink
{
public:
    QList<QPair<QString, int>> peerSends;
    QList<int> micSends;
    QSet<QString> failing;
    bool failMic = false;

    QCoro::Task<void> setPeerVolume(QString identity, int volume) override
    {
        peerSends.append({identity, volume});
        if (failing.remove(identity))
            throw std::runtime_error("send refused");
        co_return;
    }
    QCoro::Task<void> setMicVolume(int volume) override
    {
        micSends.append(volume);
        if (std::exchange(failMic, false))
            throw std::runtime_error("send refused");
        co_return;
    }
};

const CallAudioPeer kAnn{QStringLiteral("ann-device"), QStringLiteral("ann")};
const CallAudioPeer kBob{QStringLiteral("bob-device"), std::nullopt};

class CallAudioMixTest : public ::testing::Test
{
protected:
    std::unique_ptr<CallAudioController> loadController()
    {
        auto loaded = test::followTask(CallAudioController::load(prefs, QStringLiteral("me")));
        EXPECT_TRUE(test::pumpUntil([&] { return loaded->done; }));
        return std::move(*loaded->value);
    }

    void run(QCoro::Task<void> task)
    {
        auto outcome = test::followTask(std::move(task));
        ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error);
    }

    CallDevicePrefs stored()
    {
        auto loaded = test::followTask(prefs.load(QStringLiteral("me")));
        EXPECT_TRUE(test::pumpUntil([&] { return loaded->done; }));
        return *loaded->value;
    }

    QTemporaryDir dir;
    Preferences store{dir.filePath(QStringLiteral("prefs.json"))};
    CallDevicePreferences prefs{store};
    RecordingAudioSink sink;
};

TEST_F(CallAudioMixTest, OutputAndPeerVolumesMultiplyAndDeafenSilencesEveryoneButTheMicrophone)
{
    auto controller = loadController();
    run(controller->setOutputVolume(50, false));
    run(controller->setPeerVolume(kAnn, 50, false));
    run(controller->apply(sink, {kAnn, kBob}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 25}, {kBob.identity, 50}}));

    sink.peerSends.clear();
    controller->toggleDeafen();
    run(controller->apply(sink, {kAnn, kBob}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 0}, {kBob.identity, 0}}));
    sink.peerSends.clear();
    controller->toggleDeafen();
    run(controller->apply(sink, {kAnn, kBob}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 25}, {kBob.identity, 50}}));

    sink.peerSends.clear();
    controller->setHeld(true);
    run(controller->apply(sink, {kAnn}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 0}}));
    EXPECT_TRUE(sink.micSends.isEmpty());

    // 75 x 33 / 100 = 24.75 plays at 25.
    CallAudioMix mix;
    mix.outputVolume = 75;
    mix = withPeerAudio(mix, kBob, 33, std::nullopt);
    CallAudioApplier applier;
    RecordingAudioSink other;
    run(applier.apply(other, false, mix, {kBob}));
    EXPECT_EQ(other.peerSends, (QList<QPair<QString, int>>{{kBob.identity, 25}}));
}

TEST_F(CallAudioMixTest, OnlyChangedValuesAreSentAndTheMicrophoneOnlyAwayFromOneHundred)
{
    auto controller = loadController();
    run(controller->apply(sink, {kAnn}));
    EXPECT_TRUE(sink.micSends.isEmpty());
    EXPECT_EQ(sink.peerSends.size(), 1);

    run(controller->setInputVolume(60, false));
    run(controller->apply(sink, {kAnn}));
    run(controller->apply(sink, {kAnn}));
    EXPECT_EQ(sink.micSends, (QList<int>{60}));
    EXPECT_EQ(sink.peerSends.size(), 1);

    controller->resetApplied();
    run(controller->apply(sink, {kAnn}));
    EXPECT_EQ(sink.micSends, (QList<int>{60, 60}));
    EXPECT_EQ(sink.peerSends.size(), 2);

    controller->forget(kAnn.identity);
    run(controller->apply(sink, {kAnn}));
    EXPECT_EQ(sink.peerSends.size(), 3);
    EXPECT_EQ(sink.micSends.size(), 2);
}

TEST_F(CallAudioMixTest, AFailedSendIsRetriedByTheNextApply)
{
    auto controller = loadController();
    run(controller->setInputVolume(70, false));
    sink.failing.insert(kAnn.identity);
    sink.failMic = true;
    run(controller->apply(sink, {kAnn, kBob}));
    EXPECT_EQ(controller->applier().appliedVolume(kAnn.identity), std::nullopt);
    EXPECT_EQ(controller->applier().lastMicrophoneVolume(), std::nullopt);
    run(controller->apply(sink, {kAnn, kBob}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 100}, {kBob.identity, 100},
                                                          {kAnn.identity, 100}}));
    EXPECT_EQ(sink.micSends, (QList<int>{70, 70}));
}

TEST_F(CallAudioMixTest, SettingsMadeBeforeTheUserIsKnownMoveToTheUser)
{
    auto controller = loadController();
    const CallAudioPeer unresolved{QStringLiteral("cat-device"), std::nullopt};
    run(controller->setPeerVolume(unresolved, 40, true)); // no user yet: nothing saved
    EXPECT_TRUE(stored().peerVolumes.isEmpty());
    const CallAudioPeer resolved{QStringLiteral("cat-device"), QStringLiteral("cat")};
    run(controller->sync({resolved}));
    EXPECT_EQ(controller->mix().peers.keys(), QStringList{QStringLiteral("user:cat")});
    EXPECT_EQ(controller->mix().peers.value(QStringLiteral("user:cat")).volume, 40);
    EXPECT_EQ(stored().peerVolumes.value(QStringLiteral("cat")), 40);
}

TEST_F(CallAudioMixTest, AMuteSetBeforeTheUserIsKnownKeepsTheSavedVolumeAndSavesNothing)
{
    auto saved = test::followTask(prefs.savePeerVolume(QStringLiteral("me"), QStringLiteral("ann"), 70));
    ASSERT_TRUE(test::pumpUntil([&] { return saved->done; }));
    auto controller = loadController();
    const CallAudioPeer unresolved{kAnn.identity, std::nullopt};
    controller->setPeerMutedForMe(unresolved, true);
    run(controller->sync({kAnn}));
    EXPECT_EQ(controller->mix().peers.value(QStringLiteral("user:ann")), (PeerAudio{70, true}));
    EXPECT_FALSE(controller->mix().peers.contains(QStringLiteral("id:") + kAnn.identity));
    EXPECT_EQ(stored().peerVolumes.value(QStringLiteral("ann")), 70);
    run(controller->apply(sink, {kAnn}));
    EXPECT_EQ(sink.peerSends, (QList<QPair<QString, int>>{{kAnn.identity, 0}}));
}

TEST_F(CallAudioMixTest, VolumesPersistOnlyWithTheSaveFlag)
{
    auto controller = loadController();
    run(controller->setOutputVolume(30, false));
    run(controller->setInputVolume(140, false));
    EXPECT_EQ(controller->mix().inputVolume, 100);
    EXPECT_EQ(stored().outputVolume, 100);
    run(controller->setOutputVolume(30.5, true));
    run(controller->setPeerVolume(kAnn, 45, true));
    EXPECT_EQ(stored().outputVolume, 31);
    EXPECT_EQ(stored().peerVolumes.value(QStringLiteral("ann")), 45);

    auto reloaded = loadController();
    EXPECT_EQ(reloaded->mix().outputVolume, 31);
    EXPECT_EQ(peerAudioFor(reloaded->mix(), kAnn), (PeerAudio{45, false}));
    EXPECT_FALSE(reloaded->deafened());
}

TEST(CallAudioMixValues, KeysLookupsAndTextForms)
{
    EXPECT_EQ(peerAudioKey(QStringLiteral("d1"), QStringLiteral("u1")), QStringLiteral("user:u1"));
    EXPECT_EQ(peerAudioKey(QStringLiteral("d1"), QString()), QStringLiteral("id:d1"));
    CallAudioMix mix;
    mix.peers.insert(QStringLiteral("id:d1"), PeerAudio{20, false});
    // A peer whose user is known still finds a setting kept under its identity.
    EXPECT_EQ(peerAudioFor(mix, {QStringLiteral("d1"), QStringLiteral("u1")}).volume, 20);
    EXPECT_EQ(peerAudioFor(mix, {QStringLiteral("d2"), std::nullopt}), PeerAudio{});
    EXPECT_EQ(PeerAudio{}.toString(), QStringLiteral("PeerAudio(volume: 100, mutedForMe: false)"));
    const auto [same, toSave] = adoptResolvedPeers(mix, {{QStringLiteral("d9"), QStringLiteral("u9")}});
    EXPECT_EQ(same, mix);
    EXPECT_TRUE(toSave.isEmpty());
}

} // namespace
} // namespace tolvik
