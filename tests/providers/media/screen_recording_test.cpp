#include "providers/media/screen_recording_notifier.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace screen_recording_test {

// A recorder that writes down what it was asked and refuses when told to.
class FakeScreenRecorder final : public ScreenRecorder
{
public:
    bool canRecord() const override { return can; }
    QCoro::Task<void> start(bool mic, QString roomId) override
    {
        calls.append(QStringLiteral("start ") + roomId + (mic ? QStringLiteral(" mic") : QString()));
        if (refusal)
            throw ScreenRecordingStartException(*refusal, QStringLiteral("host says no"));
        if (breaks)
            throw std::runtime_error("bridge gone");
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        calls.append(QStringLiteral("stop"));
        co_return;
    }
    QCoro::Task<void> cancel() override
    {
        calls.append(QStringLiteral("cancel"));
        co_return;
    }
    QCoro::Task<void> setMicEnabled(bool enabled) override
    {
        calls.append(enabled ? QStringLiteral("mic on") : QStringLiteral("mic off"));
        if (micBreaks)
            throw std::runtime_error("mic gone");
        co_return;
    }
    QCoro::Task<QList<PendingScreenRecording>> takePendingRecordings() override
    {
        calls.append(QStringLiteral("take"));
        co_return std::exchange(pending, {});
    }
    void report(ScreenRecorderEvent event) { Q_EMIT recorderEvent(event); }

    bool can = true;
    std::optional<ScreenRecordingStartFailure> refusal;
    bool breaks = false;
    bool micBreaks = false;
    QList<PendingScreenRecording> pending;
    QStringList calls;
};

ScreenRecorderEvent recorderEvent(ScreenRecorderEvent::Kind kind, std::optional<QString> path = std::nullopt,
                                  QString message = {})
{
    ScreenRecorderEvent event;
    event.kind = kind;
    event.path = std::move(path);
    if (event.path)
        event.roomId = QStringLiteral("room-1");
    event.message = std::move(message);
    return event;
}

// Whether the feature policy allows screen recording, per test.
const Provider<ValueNotifier<bool>> screenRecordingTestPolicy{
    "screenRecordingTestPolicy", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

class ScreenRecordingTest : public ::testing::Test
{
protected:
    ScreenRecordingTest()
    {
        container = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      screenRecorderProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<ScreenRecorderHolder>(&recorder); }),
                      screenRecordingProvider.inScope(), screenRecordingOfferedProvider.inScope(),
                      featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                          return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                              return w.watch(screenRecordingTestPolicy) ? FeaturePolicyDecision::open()
                                                         : FeaturePolicyDecision::closedByRelease();
                          });
                      })});
    }

    ScreenRecordingNotifier& notifier() { return container->read(screenRecordingProvider); }
    bool offered() { return container->read(screenRecordingOfferedProvider).state(); }

    FakeScreenRecorder recorder;
    StateContainer root;
    const Provider<ValueNotifier<bool>>& policyOpen = screenRecordingTestPolicy;
    std::unique_ptr<StateContainer> container;
};

TEST_F(ScreenRecordingTest, RefusedStartsAreWordedAndLeaveTheRecorderIdle)
{
    struct Case
    {
        std::optional<ScreenRecordingStartFailure> refusal;
        bool breaks;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {ScreenRecordingStartFailure::permissionDenied, false,
         QStringLiteral("Screen recording needs permission. Allow it in Settings and try again.")},
        {ScreenRecordingStartFailure::inCall, false, QStringLiteral("Screen recording isn't available during a call.")},
        {ScreenRecordingStartFailure::failed, false, QStringLiteral("Couldn't start the screen recording.")},
        {std::nullopt, true, QStringLiteral("Couldn't start the screen recording.")},
        {ScreenRecordingStartFailure::cancelled, false, std::nullopt},
    };
    for (const Case& c : cases) {
        recorder.refusal = c.refusal;
        recorder.breaks = c.breaks;
        const std::optional<QString> text = test::waitForTask(startScreenRecording(*container, QStringLiteral("room-1")));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::idle);
        EXPECT_TRUE(offered());
    }
    EXPECT_EQ(recorder.calls.size(), 5);
    EXPECT_EQ(recorder.calls.first(), QStringLiteral("start room-1 mic"));
}

TEST_F(ScreenRecordingTest, ARecordingRunsFromStartToAStagedFile)
{
    EXPECT_EQ(test::waitForTask(startScreenRecording(*container, QStringLiteral("room-1"))), std::nullopt);
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::starting);
    EXPECT_EQ(notifier().state().roomId, QStringLiteral("room-1"));
    EXPECT_FALSE(offered()) << "one recording at a time";
    // A second start while one is under way asks nothing of the recorder.
    EXPECT_EQ(test::waitForTask(notifier().start(QStringLiteral("room-2"))), std::nullopt);
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("start room-1 mic")});

    ScreenRecorderEvent started = recorderEvent(ScreenRecorderEvent::Kind::started);
    started.mic = false;
    recorder.report(started);
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::recording);
    EXPECT_FALSE(notifier().state().micAvailable);
    EXPECT_FALSE(notifier().state().micEnabled);
    EXPECT_TRUE(notifier().state().startedAt.has_value());

    test::waitForTask(notifier().stop());
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::stopping);
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::finished, QStringLiteral("/r/screen_recording_1.mp4")));
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::idle);
    EXPECT_TRUE(offered());
    // A failure without a file keeps the staged one and sets only the message.
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::failed));
    EXPECT_EQ(notifier().state().error, QStringLiteral("Screen recording failed."));
    const std::optional<StagedScreenRecording> staged = notifier().takeStaged();
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->path, QStringLiteral("/r/screen_recording_1.mp4"));
    EXPECT_EQ(staged->roomId, QStringLiteral("room-1"));
    EXPECT_FALSE(notifier().takeStaged().has_value());
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("start room-1 mic"), QStringLiteral("stop")}));
}

TEST_F(ScreenRecordingTest, StoppingWhileStartingCancelsAndLateStartsAreIgnored)
{
    test::waitForTask(notifier().start(QStringLiteral("room-1")));
    test::waitForTask(notifier().stop());
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("start room-1 mic"), QStringLiteral("cancel")}));
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::idle);
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::started));
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::idle);
}

TEST_F(ScreenRecordingTest, OfferedOnlyWhereAllowedAndTheMachineCanRecord)
{
    EXPECT_TRUE(offered());
    container->read(policyOpen).setState(false);
    EXPECT_FALSE(offered());
    container->read(policyOpen).setState(true);
    EXPECT_TRUE(offered());

    StateContainer plain(root, {});
    // This desktop build has no screen capture: nothing offered, and a start says so.
    EXPECT_FALSE(plain.read(screenRecorderProvider).state()->canRecord());
    EXPECT_FALSE(plain.read(screenRecordingOfferedProvider).state());
    EXPECT_EQ(test::waitForTask(startScreenRecording(plain, QStringLiteral("room-1"))),
              QStringLiteral("Couldn't start the screen recording."));
}

TEST(ScreenRecordingFiles, OnlyTheAppsOwnRecordingGoesOnceACopyOfTheSameLengthExists)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("ScreenRecordings"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString recording = folder + QStringLiteral("/screen_recording_17.mp4");
    const QString copy = root.filePath(QStringLiteral("att_1__screen_recording_17.mp4"));
    const QString shorter = root.filePath(QStringLiteral("short.mp4"));
    const QString stranger = folder + QStringLiteral("/holiday.mp4");
    const QString outside = root.filePath(QStringLiteral("screen_recording_18.mp4"));
    write(recording, "0123456789");
    write(copy, "0123456789");
    write(shorter, "0123");
    write(stranger, "0123456789");
    write(outside, "0123456789");

    EXPECT_FALSE(releaseScreenRecordingOriginal(recording, recording, folder)) << "the same path";
    EXPECT_FALSE(releaseScreenRecordingOriginal(shorter, recording, folder)) << "an unfinished copy";
    EXPECT_FALSE(releaseScreenRecordingOriginal(copy, stranger, folder)) << "not named as ours";
    EXPECT_FALSE(releaseScreenRecordingOriginal(copy, outside, folder)) << "outside the folder";
    EXPECT_FALSE(releaseScreenRecordingOriginal(root.filePath(QStringLiteral("gone.mp4")), recording, folder));
    EXPECT_FALSE(releaseScreenRecordingOriginal(copy, folder + QStringLiteral("/../screen_recording_18.mp4"), folder))
        << "a path that climbs out";
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_TRUE(QFile::exists(stranger));
    EXPECT_TRUE(QFile::exists(outside));

    EXPECT_TRUE(releaseScreenRecordingOriginal(copy, recording, folder));
    EXPECT_FALSE(QFile::exists(recording));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(releaseScreenRecordingOriginal(copy, recording, folder)) << "already gone";
}

TEST_F(ScreenRecordingTest, MuteFollowsTheRecorderAndPendingRecordingsEndOnlyWhatTheyReplace)
{
    test::waitForTask(notifier().toggleMic());
    EXPECT_TRUE(recorder.calls.isEmpty()) << "no mute before recording";
    test::waitForTask(notifier().start(QStringLiteral("room-1")));
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::started));
    test::waitForTask(notifier().toggleMic());
    EXPECT_FALSE(notifier().state().micEnabled);
    recorder.micBreaks = true;
    test::waitForTask(notifier().toggleMic());
    EXPECT_FALSE(notifier().state().micEnabled) << "a refused unmute is undone";

    // Nothing pending: the running recording goes on.
    EXPECT_TRUE(test::waitForTask(notifier().recoverPending()).isEmpty());
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::recording);

    recorder.pending = {{QStringLiteral("/r/screen_recording_1.mp4"), QStringLiteral("room-1")},
                        {QStringLiteral("/r/screen_recording_2.mp4"), std::nullopt}};
    const QList<StagedScreenRecording> recovered = test::waitForTask(notifier().recoverPending());
    EXPECT_EQ(recovered, (QList<StagedScreenRecording>{{QStringLiteral("/r/screen_recording_1.mp4"), QStringLiteral("room-1")},
                                                       {QStringLiteral("/r/screen_recording_2.mp4"), std::nullopt}}));
    EXPECT_EQ(notifier().state().phase, ScreenRecordingPhase::idle);
    EXPECT_FALSE(notifier().state().staged) << "recovered recordings are handed on, not staged";
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("start room-1 mic"), QStringLiteral("mic off"),
                                           QStringLiteral("mic on"), QStringLiteral("take"), QStringLiteral("take")}));
}

TEST_F(ScreenRecordingTest, AFinishedRecordingReplacesTheStagedOneAndAFailureKeepsItsFile)
{
    ASSERT_EQ(notifier().state().phase, ScreenRecordingPhase::idle); // listening from here on
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::finished, QStringLiteral("/r/screen_recording_1.mp4")));
    recorder.report(recorderEvent(ScreenRecorderEvent::Kind::finished, QStringLiteral("/r/screen_recording_2.mp4")));
    ASSERT_TRUE(notifier().state().staged);
    EXPECT_EQ(notifier().state().staged->path, QStringLiteral("/r/screen_recording_2.mp4"));
    ScreenRecorderEvent failedWithFile = recorderEvent(ScreenRecorderEvent::Kind::failed, QStringLiteral("/r/screen_recording_3.mp4"),
                                                       QStringLiteral("Disk full"));
    recorder.report(failedWithFile);
    EXPECT_EQ(notifier().state().staged->path, QStringLiteral("/r/screen_recording_3.mp4")) << "a kept file is staged";
    EXPECT_EQ(notifier().state().error, QStringLiteral("Disk full"));
    notifier().clearError();
    EXPECT_FALSE(notifier().state().error);
}

} // namespace screen_recording_test
} // namespace tolvik
