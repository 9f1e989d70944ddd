#include "services/capture/gst/gst_screen_recorder_host.h"

#include "platform/host_channels.h"
#include "services/media/screen_recording_service.h"
#include "utils/json/json.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvik {
namespace gst_screen_recorder_host_test {

bool recorderTestHas(const char* element)
{
    return GstScreenRecorderHost::hasElement(element);
}

// The host on test sources, with the app's recorder client over the same channels.
class GstScreenRecorderHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GstScreenRecorderHost::canEncode() || !recorderTestHas("videotestsrc"))
            GTEST_SKIP() << "no H.264 encoder, MP4 muxer or videotestsrc in this GStreamer";
        GstScreenRecorderHost::Options options;
        options.videoSource = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
        options.audioSource = recorderTestHas("audiotestsrc") ? QStringLiteral("audiotestsrc is-live=true") : QString();
        options.nowMs = [] { return qint64(1700000000123); };
        host = std::make_unique<GstScreenRecorderHost>(channels, options);
        GstScreenRecorderHost* raw = host.get();
        channels.setHandler(QStringLiteral("tolvik/screen_recorder"),
                            [raw](QString method, Json args) { return raw->handleRecorder(std::move(method), std::move(args)); });
        channels.setHandler(QStringLiteral("tolvik/screenshare"),
                            [raw](QString method, Json args) { return raw->handlePicker(std::move(method), std::move(args)); });
        service = std::make_unique<ScreenRecordingService>(channels);
        QObject::connect(service.get(), &ScreenRecorder::recorderEvent,
                         [this](const ScreenRecorderEvent& event) { events.push_back(event); });
    }

    bool waitFor(ScreenRecorderEvent::Kind kind)
    {
        return test::pumpUntil([&] { return !events.empty() && events.back().kind == kind; }, 20000);
    }

    HostChannels channels;
    std::unique_ptr<GstScreenRecorderHost> host;
    std::unique_ptr<ScreenRecordingService> service;
    std::vector<ScreenRecorderEvent> events;
    QTemporaryDir dir;
};

TEST_F(GstScreenRecorderHostTest, ARecordingStartsStopsAndLeavesAnOwnMp4InTheFolder)
{
    const QString folder = dir.filePath(QStringLiteral("ScreenRecordings"));
    const Json args{{"mic", true}, {"roomId", "room-1"}, {"displayIndex", 0}, {"directory", folder.toStdString()}};
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::started));
    // Frames reach the file before it ends.
    const QString file = folder + QStringLiteral("/screen_recording_1700000000123.mp4");
    ASSERT_TRUE(test::pumpUntil([&] { return QFileInfo(file).size() > 4096; }, 20000));
    test::waitForTask(service->stop());
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::finished));
    const ScreenRecorderEvent& finished = events.back();
    ASSERT_TRUE(finished.path);
    EXPECT_EQ(QFileInfo(*finished.path).fileName(), QStringLiteral("screen_recording_1700000000123.mp4"));
    EXPECT_TRUE(isOwnScreenRecording(*finished.path, folder));
    QFile mp4(*finished.path);
    ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
    EXPECT_EQ(mp4.read(8).mid(4), QByteArray("ftyp")) << "an MP4 the muxer closed";
    EXPECT_EQ(finished.roomId, QStringLiteral("room-1"));
    EXPECT_FALSE(host->isRecording());
}

TEST_F(GstScreenRecorderHostTest, ACancelDeletesTheFileAndACallRefusesTheStart)
{
    const QString folder = dir.filePath(QStringLiteral("ScreenRecordings"));
    const Json args{{"mic", false}, {"roomId", "room-1"}, {"displayIndex", 0}, {"directory", folder.toStdString()}};
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::started));
    EXPECT_FALSE(events.back().mic) << "no microphone was asked for";
    try {
        test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
        ADD_FAILURE() << "a second recording started";
    } catch (const HostChannelError& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("BUSY"));
    }
    test::waitForTask(service->cancel());
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::cancelled));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    service->setCallActive(true);
    try {
        test::waitForTask(service->start(true, QStringLiteral("room-1")));
        ADD_FAILURE() << "recording started during a call";
    } catch (const ScreenRecordingStartException& refused) {
        EXPECT_EQ(refused.failure(), ScreenRecordingStartFailure::inCall);
    }
}

} // namespace gst_screen_recorder_host_test
} // namespace tolvik
