#include "services/calls/call_audio_service.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// Players that write what is asked of them into one log ("ring: play").
class FakeSoundSink final : public MessageSoundSink
{
public:
    class Player final : public SoundPlayer
    {
    public:
        Player(FakeSoundSink& sink, QString name) : _sink(sink), _name(std::move(name)) {}
        ~Player() override { _sink.log << _name + QStringLiteral(": released"); }
        void setSource(const QString& asset) override
        {
            if (_sink.unloadable.contains(asset))
                throw std::runtime_error("no such asset");
            _sink.log << _name + QStringLiteral(": source ") + asset;
        }
        void setLooping(bool) override {}
        void setVolume(double volume) override
        {
            _sink.log << _name + QStringLiteral(": volume ") + QString::number(volume);
        }
        void play() override
        {
            if (_sink.failPlay)
                throw std::runtime_error("no audio device");
            _sink.log << _name + QStringLiteral(": play");
        }
        void stop() override { _sink.log << _name + QStringLiteral(": stop"); }

    private:
        FakeSoundSink& _sink;
        QString _name;
    };

    void playMessageSound(double volume) override { log << QStringLiteral("message ") + QString::number(volume); }
    std::unique_ptr<SoundPlayer> createPlayer() override
    {
        static const char* const names[] = {"ring", "ringback"};
        const QString name = _made < 2 ? QString::fromLatin1(names[_made]) : QStringLiteral("short");
        ++_made;
        return std::make_unique<Player>(*this, name);
    }
    bool assetUsable(const QString& asset) override { return !missing.contains(asset); }

    QStringList playsOf(const QString& player) const
    {
        QStringList found;
        for (const QString& line : log) {
            if (line.startsWith(player + QStringLiteral(": play")) || line.startsWith(player + QStringLiteral(": stop")))
                found << line.mid(player.size() + 2);
        }
        return found;
    }

    QStringList log;
    QSet<QString> missing;
    QSet<QString> unloadable;
    bool failPlay = false;

private:
    int _made = 0;
};

class CallAudioServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        audio.configure([this]() -> Scheduler& { return clock; }, [this]() -> QCoro::Task<bool> {
            if (silentAnswer)
                co_return co_await silentAnswer->task();
            if (silentFails)
                throw std::runtime_error("no host");
            co_return silent;
        });
        audio.setMessageSoundSink(&sink);
    }

    void run(QCoro::Task<void> task)
    {
        auto outcome = test::followTask(std::move(task));
        ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    }

    void advance(qint64 ms)
    {
        clock.advanceMs(ms);
        test::drainEvents();
    }

    test::FakeClock clock;
    FakeSoundSink sink;
    CallAudioService audio;
    bool silent = false;
    bool silentFails = false;
    std::optional<Completer<bool>> silentAnswer;
};

TEST_F(CallAudioServiceTest, SilentModeKeepsTheRingQuietAndAFailingQuestionRings)
{
    silent = true;
    run(audio.startRingtone());
    EXPECT_FALSE(audio.ringtonePlaying());
    EXPECT_TRUE(sink.playsOf(QStringLiteral("ring")).isEmpty());

    silent = false;
    silentFails = true;
    run(audio.startRingtone());
    EXPECT_TRUE(audio.ringtonePlaying());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ring")), QStringList{QStringLiteral("play")});
}

TEST_F(CallAudioServiceTest, ASecondStartRestartsTheRingAndItsStopCountsFromThere)
{
    run(audio.startRingtone());
    advance(30'000);
    run(audio.startRingtone());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ring")),
              (QStringList{QStringLiteral("play"), QStringLiteral("stop"), QStringLiteral("play")}));
    advance(47'999);
    EXPECT_TRUE(audio.ringtonePlaying());
    advance(1);
    EXPECT_FALSE(audio.ringtonePlaying());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ring")).last(), QStringLiteral("stop"));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(CallAudioServiceTest, TheFallbackRingStopsAt48SecondsToo)
{
    sink.missing.insert(QString::fromLatin1(CallAudioService::kRingtoneAsset));
    run(audio.startRingtone());
    EXPECT_TRUE(audio.ringtonePlaying());
    advance(48'000);
    EXPECT_FALSE(audio.ringtonePlaying());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ring")), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));

    // A player that cannot play at all leaves the ring marked stopped.
    sink.failPlay = true;
    run(audio.startRingtone());
    EXPECT_FALSE(audio.ringtonePlaying());
}

TEST_F(CallAudioServiceTest, AStopWhileTheStartStillAsksLeavesSilence)
{
    silentAnswer.emplace();
    auto started = test::followTask(audio.startRingtone());
    test::drainEvents();
    run(audio.stopRingtone());
    silentAnswer->complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return started->done; }));
    EXPECT_FALSE(audio.ringtonePlaying());
    EXPECT_TRUE(sink.playsOf(QStringLiteral("ring")).isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(CallAudioServiceTest, StoppingANonRingingRingtoneTouchesNoPlayer)
{
    run(audio.stopRingtone());
    run(audio.stopRingtoneOnCallAction());
    EXPECT_TRUE(sink.playsOf(QStringLiteral("ring")).isEmpty());
}

TEST_F(CallAudioServiceTest, TheRingBackPlaysOnceAndStopsAt48SecondsFromItsFirstStart)
{
    run(audio.startRingbackTone());
    advance(10'000);
    run(audio.startRingbackTone());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ringback")), QStringList{QStringLiteral("play")});
    EXPECT_TRUE(sink.log.contains(QStringLiteral("ringback: volume 0.7")));
    advance(38'000);
    EXPECT_FALSE(audio.ringbackPlaying());
    EXPECT_EQ(sink.playsOf(QStringLiteral("ringback")), (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));

    sink.missing.insert(QString::fromLatin1(CallAudioService::kRingbackAsset));
    run(audio.startRingbackTone());
    EXPECT_FALSE(audio.ringbackPlaying());
    // The ring-back and the ringtone are independent loops.
    sink.missing.clear();
    run(audio.startRingbackTone());
    run(audio.startRingtone());
    EXPECT_TRUE(audio.ringbackPlaying());
    EXPECT_TRUE(audio.ringtonePlaying());
}

TEST_F(CallAudioServiceTest, ShortSoundsStaySilentInACallAndTheBeepFallsBack)
{
    audio.setCallActive(true);
    audio.playMessageNotification();
    audio.playNotificationBeep();
    EXPECT_TRUE(sink.log.isEmpty());

    audio.setCallActive(false);
    audio.playMessageNotification();
    EXPECT_EQ(sink.log, QStringList{QStringLiteral("message 0.5")});

    sink.log.clear();
    sink.unloadable.insert(QString::fromLatin1(CallAudioService::kMessageAsset));
    audio.playNotificationBeep();
    EXPECT_EQ(sink.log, (QStringList{QStringLiteral("short: volume 0.4"), QStringLiteral("short: volume 0.1"),
                                     QStringLiteral("short: source call_ringtone.wav"), QStringLiteral("short: play")}));
    advance(500);
    EXPECT_EQ(sink.log.last(), QStringLiteral("short: released"));
}

TEST(CallAudioServiceBare, WithoutASinkNothingPlaysAndNothingFails)
{
    CallAudioService audio;
    auto started = test::followTask(audio.startRingtone());
    EXPECT_TRUE(started->done);
    EXPECT_FALSE(audio.ringtonePlaying());
    audio.playMessageNotification();
    audio.playNotificationBeep();
    EXPECT_FALSE(callHasLiveVideo(false, false, {}, {}));
    EXPECT_TRUE(callHasLiveVideo(false, false, {false, true}, {}));
    EXPECT_TRUE(callHasLiveVideo(false, false, {false}, {true}));
}

} // namespace
} // namespace tolvik
