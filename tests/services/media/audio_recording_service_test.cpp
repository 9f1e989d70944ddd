#include "services/media/audio_recording_service.h"

#include "services/dictation/dictation_service.h"
#include "support/fakes/fake_audio_recorder.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik::test {
namespace {

class AudioRecordingServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<FakeAudioRecorder>();
        mic = backend.get();
        service = std::make_unique<AudioRecordingService>(std::move(backend), dir.path());
    }

    void settle() { pumpUntil([] { return false; }, 20); }

    FakeClock clock;
    QTemporaryDir dir;
    FakeAudioRecorder* mic = nullptr;
    std::unique_ptr<AudioRecordingService> service;
};

TEST_F(AudioRecordingServiceTest, PausedTimeIsNotCountedAndAPartSecondBeforeAPauseIsDropped)
{
    ASSERT_TRUE(waitForTask(service->startRecording()));
    EXPECT_EQ(service->state(), RecordingState::recording);
    clock.advanceMs(2700);
    service->pauseRecording();
    EXPECT_EQ(service->state(), RecordingState::paused);
    EXPECT_EQ(service->durationSeconds(), 2);
    clock.advanceMs(5000);
    EXPECT_EQ(service->durationSeconds(), 2);
    service->resumeRecording();
    clock.advanceMs(999);
    EXPECT_EQ(service->durationSeconds(), 2);
    clock.advanceMs(1);
    EXPECT_EQ(service->durationSeconds(), 3);
    EXPECT_EQ(mic->pauses, 1);
    EXPECT_EQ(mic->resumes, 1);
}

TEST_F(AudioRecordingServiceTest, TheDevicePausingAndResumingIsFollowed)
{
    ASSERT_TRUE(waitForTask(service->startRecording()));
    clock.advanceMs(1500);
    mic->report(false);
    EXPECT_EQ(service->state(), RecordingState::paused);
    clock.advanceMs(3000);
    EXPECT_EQ(service->durationSeconds(), 1);
    mic->report(true);
    EXPECT_EQ(service->state(), RecordingState::recording);
    clock.advanceMs(1000);
    EXPECT_EQ(service->durationSeconds(), 2);
    // Reports that match the state change nothing.
    mic->report(true);
    EXPECT_EQ(service->state(), RecordingState::recording);
    EXPECT_EQ(mic->pauses, 0);
}

TEST_F(AudioRecordingServiceTest, LevelsMapDecibelsOntoZeroToOne)
{
    const QList<std::pair<std::optional<double>, double>> cases = {
        {-75.0, 0.0}, {-60.0, 0.0}, {-30.0, 0.5}, {0.0, 1.0}, {3.0, 1.0}, {std::nullopt, 0.0},
    };
    for (const auto& [dbfs, level] : cases)
        EXPECT_DOUBLE_EQ(AudioRecordingService::levelFromDbfs(dbfs), level);

    QList<double> heard;
    QObject::connect(service.get(), &AudioRecordingService::amplitude, [&heard](double level) { heard.append(level); });
    ASSERT_TRUE(waitForTask(service->startRecording()));
    clock.advanceMs(100);
    mic->level.reset();
    clock.advanceMs(100);
    EXPECT_EQ(heard, (QList<double>{0.5, 0.0}));
    service->pauseRecording();
    clock.advanceMs(500);
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(AudioRecordingServiceTest, ASecondStartWhileTheFirstPreparesIsRefused)
{
    mic->startGate = Completer<bool>();
    auto first = std::make_shared<std::optional<bool>>();
    spawn([](AudioRecordingService* s, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
        *into = co_await s->startRecording();
    }(service.get(), first), "first start");
    EXPECT_FALSE(waitForTask(service->startRecording()));
    EXPECT_EQ(mic->starts, 1);
    mic->startGate->complete(true);
    ASSERT_TRUE(pumpUntil([&first] { return first->has_value(); }));
    EXPECT_TRUE(**first);
    EXPECT_EQ(service->state(), RecordingState::recording);
    // Refused while recording, allowed again once stopped.
    EXPECT_FALSE(waitForTask(service->startRecording()));
    mic->startGate.reset();
    ASSERT_TRUE(waitForTask(service->stopRecording()).has_value());
    EXPECT_TRUE(waitForTask(service->startRecording()));
}

TEST_F(AudioRecordingServiceTest, AStartThatFailsAfterWritingLeavesNoFile)
{
    mic->failAfterWriting = true;
    QSignalSpy announced(service.get(), &AudioRecordingService::changed);
    EXPECT_FALSE(waitForTask(service->startRecording()));
    ASSERT_FALSE(mic->lastPath.isEmpty());
    EXPECT_FALSE(QFile::exists(mic->lastPath));
    EXPECT_EQ(service->state(), RecordingState::idle);
    EXPECT_EQ(announced.count(), 0);
    // The next start goes through.
    mic->failAfterWriting = false;
    EXPECT_TRUE(waitForTask(service->startRecording()));
    EXPECT_TRUE(QFile::exists(*service->path()));
}

TEST_F(AudioRecordingServiceTest, StopAndCancelKeepOrDeleteTheFile)
{
    QSignalSpy announced(service.get(), &AudioRecordingService::changed);
    EXPECT_EQ(waitForTask(service->stopRecording()), std::nullopt);
    EXPECT_EQ(announced.count(), 0);

    ASSERT_TRUE(waitForTask(service->startRecording()));
    const QString path = *service->path();
    EXPECT_TRUE(path.startsWith(dir.path() + QStringLiteral("/audio_message_")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".mp4")));
    const std::optional<QString> stopped = waitForTask(service->stopRecording());
    EXPECT_EQ(stopped, path) << "a plain path, not the recorder's address";
    EXPECT_EQ(service->state(), RecordingState::stopped);
    EXPECT_TRUE(QFile::exists(path));
    service->cancelRecording();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(service->state(), RecordingState::idle);
    EXPECT_EQ(service->path(), std::nullopt);
}

TEST_F(AudioRecordingServiceTest, OnlyItsOwnTemporaryRecordingsCountAsItsFiles)
{
    const QList<std::pair<QString, bool>> cases = {
        {dir.filePath(QStringLiteral("audio_message_1714557600000.mp4")), true},
        {dir.filePath(QStringLiteral("audio_message_.mp4")), false},
        {dir.filePath(QStringLiteral("audio_message_12.mp4.bak")), false},
        {dir.filePath(QStringLiteral("notes.mp4")), false},
        {dir.filePath(QStringLiteral("sub/audio_message_12.mp4")), false},
        {QDir::homePath() + QStringLiteral("/audio_message_12.mp4"), false},
    };
    for (const auto& [path, own] : cases)
        EXPECT_EQ(service->isOwnRecordingFile(path), own) << path.toStdString();
}

TEST_F(AudioRecordingServiceTest, RecordedDictationDeletesOnlyItsOwnFileAfterTranscription)
{
    DictationRecorder recorder(*service);
    // Nobody signed in: the upload is refused, and the recording still goes.
    DictationService nobody(nullptr, BackendJsonClient::signedOut());
    const DictationRecorder::Transcriber dictation = [&nobody](QString path) { return nobody.transcribe(std::move(path)); };
    ASSERT_EQ(waitForTask(recorder.start()), RecorderStart::started);
    const std::optional<QString> file = waitForTask(recorder.stop());
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(QFile::exists(*file));
    EXPECT_ANY_THROW(waitForTask(recorder.transcribe(dictation, *file)));
    EXPECT_FALSE(QFile::exists(*file));

    // A file that is not one of its recordings is the caller's and stays.
    const QString other = dir.filePath(QStringLiteral("interview.mp4"));
    QFile out(other);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("x");
    out.close();
    EXPECT_ANY_THROW(waitForTask(recorder.transcribe(dictation, other)));
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(AudioRecordingServiceTest, WithoutADeviceNothingStarts)
{
    AudioRecordingService none(nullptr, dir.path());
    EXPECT_FALSE(waitForTask(none.startRecording()));
    DictationRecorder recorder(none);
    EXPECT_EQ(waitForTask(recorder.start()), RecorderStart::failed);
}

} // namespace
} // namespace tolvik::test
