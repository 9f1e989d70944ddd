#include "providers/chat/composer/dictation_recording.h"

#include "providers/state/state_container.h"
#include "services/media/audio_recording_service.h"
#include "services/session/process_context.h"

#include "support/fakes/fake_audio_recorder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// The bar's holder records with the process's recorder: it answers the file and resets through it.
TEST(DictationRecordingHolder, RecordsWithTheProcesssRecorder)
{
    test::TestProcessContext process;
    QTemporaryDir dir;
    AudioRecordingService recorder(std::make_unique<test::FakeAudioRecorder>(), dir.path());
    process.context().recorder = &recorder;
    test::TestWindow window(process);
    const DictationRecording& recording = window.state().read(dictationRecordingProvider);

    EXPECT_EQ(test::waitForTask(recording.start()), RecorderStart::started);
    EXPECT_EQ(recorder.state(), RecordingState::recording);
    const std::optional<QString> path = test::waitForTask(recording.stop());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo::exists(*path));
    recording.reset();
    EXPECT_EQ(recorder.path(), std::nullopt);
}

// A process without a recorder is a computer without a microphone: no start is allowed, nothing crashes.
TEST(DictationRecordingHolder, WithoutARecorderNoStartIsAllowed)
{
    const DictationRecording recording(nullptr);
    EXPECT_EQ(test::waitForTask(recording.start()), RecorderStart::failed);
    EXPECT_EQ(test::waitForTask(recording.stop()), std::nullopt);
}

} // namespace
} // namespace tolvik
