#include "providers/chat/composer/dictation_recording.h"

#include "services/media/audio_recording_service.h"

#include "support/fake_audio_recorder.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// The bar's holder is made with its window, before a room screen installs the microphone: it asks
// for the recorder only when it records, and then records, answers the file and resets through it.
TEST(DictationRecordingHolder, AsksForTheRecorderOnlyWhenItRecords)
{
    QTemporaryDir dir;
    auto mic = std::make_unique<test::FakeAudioRecorder>();
    AudioRecordingService recorder(std::move(mic), dir.path());
    int asked = 0;
    const DictationRecording recording([&]() -> AudioRecordingService& {
        ++asked;
        return recorder;
    });
    EXPECT_EQ(asked, 0);

    EXPECT_EQ(test::waitForTask(recording.start()), RecorderStart::started);
    EXPECT_EQ(asked, 1);
    const std::optional<QString> path = test::waitForTask(recording.stop());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo::exists(*path));
    recording.reset();
    EXPECT_EQ(recorder.path(), std::nullopt);
    EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace tolvik
