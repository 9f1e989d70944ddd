#include "services/capture/gst/gst_capture_engine_host.h"

#include "platform/host_channels.h"
#include "services/capture/capture_engine_service.h"
#include "services/capture/gst/gst_screen_recorder_host.h"
#include "utils/json/json.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvik {
namespace gst_capture_engine_host_test {

void writeCaptureFixture(const QString& path, qint64 bytes, qint64 secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

QStringList captureFixtureNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

TEST(GstCaptureEngineStorage, PastTheLimitTheOldestGoFirstAndTheNewestOfEachKindStays)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeCaptureFixture(folder + "/frame_0000000001.jpg", 400, 50);
    writeCaptureFixture(folder + "/audio_0000000000.ogg", 400, 40);
    writeCaptureFixture(folder + "/frame_0000000002.jpg", 400, 30);
    writeCaptureFixture(folder + "/frame_0000000003.jpg", 400, 10);
    writeCaptureFixture(folder + "/audio_0000000001.ogg", 400, 5);
    writeCaptureFixture(folder + "/notes.txt", 5000, 100); // not the engine's: never counted or deleted

    GstCaptureEngineHost::prune(folder, 2000);
    EXPECT_EQ(captureFixtureNames(folder).size(), 6) << "within the limit nothing goes";

    GstCaptureEngineHost::prune(folder, 1300);
    EXPECT_EQ(captureFixtureNames(folder),
              (QStringList{"audio_0000000001.ogg", "frame_0000000002.jpg", "frame_0000000003.jpg", "notes.txt"}))
        << "the two oldest dropped to reach 1200 bytes";

    // A limit below what the newest two take keeps them: one may still be being written.
    GstCaptureEngineHost::prune(folder, 0);
    EXPECT_EQ(captureFixtureNames(folder), (QStringList{"audio_0000000001.ogg", "frame_0000000003.jpg", "notes.txt"}));

    const CaptureStorageStats stats = GstCaptureEngineHost::measure(folder, 5120);
    EXPECT_EQ(stats.frameCount, 1);
    EXPECT_EQ(stats.audioSegmentCount, 1);
    EXPECT_EQ(stats.usedMB, 0) << "800 bytes are under a megabyte";
    EXPECT_EQ(stats.maxMB, 5120);
    ASSERT_TRUE(stats.oldestDate);
    EXPECT_NEAR(double(*stats.oldestDate), double(QDateTime::currentDateTime().addSecs(-10).toMSecsSinceEpoch()), 5000);

    const CaptureStorageStats none = GstCaptureEngineHost::measure(dir.filePath("absent"), 10240);
    EXPECT_EQ(none, (CaptureStorageStats{0, 10240, 0, 0, std::nullopt}));
}

// The host on test sources, answered through the app's own client over the same channels.
class GstCaptureEngineHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* element : {"videotestsrc", "audiotestsrc", "jpegenc", "multifilesink", "opusenc",
                                    "splitmuxsink", "oggmux", "audiomixer"}) {
            if (!GstScreenRecorderHost::hasElement(element))
                GTEST_SKIP() << element << " is not in this GStreamer";
        }
        folder = dir.filePath(QStringLiteral("CaptureEngine"));
        GstCaptureEngineHost::Options options;
        options.folder = folder;
        // Asked for the capture's rate at the source, as ximagesrc is.
        options.frameSource = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=160,height=120");
        options.rateAtSource = true;
        options.systemAudioSource = QStringLiteral("audiotestsrc is-live=true");
        options.micAudioSource = QStringLiteral("audiotestsrc is-live=true freq=880");
        options.audioSegmentMs = 300;
        options.pruneIntervalMs = 200;
        options.permission = [this] { return allowed; };
        host = std::make_unique<GstCaptureEngineHost>(channels, options);
        GstCaptureEngineHost* raw = host.get();
        channels.setHandler(QStringLiteral("tolvik/capture_engine"),
                            [raw](QString method, Json args) { return raw->handle(std::move(method), std::move(args)); });
        service = std::make_unique<CaptureEngineService>(channels);
        service->initialize();
    }
    void TearDown() override
    {
        service.reset();
        host.reset();
    }

    CaptureStorageStats stats() { return test::waitForTask(service->getStorageStats()); }

    HostChannels channels;
    QTemporaryDir dir;
    QString folder;
    bool allowed = true;
    std::unique_ptr<GstCaptureEngineHost> host;
    std::unique_ptr<CaptureEngineService> service;
};

TEST_F(GstCaptureEngineHostTest, ACaptureWritesJpegFramesAndAudioSegmentsIntoAPrivateFolder)
{
    ASSERT_TRUE(test::waitForTask(service->startCapture(true, true, 5.0, 10240)));
    ASSERT_TRUE(test::pumpUntil([&] { return service->state() == CaptureEngineState::recording; }));
    EXPECT_TRUE(service->screenActive());
    EXPECT_TRUE(service->audioActive());
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0700u) << "no one else may read the screen's history";

    ASSERT_TRUE(test::pumpUntil([&] {
        const CaptureStorageStats now = stats();
        return now.frameCount >= 3 && now.audioSegmentCount >= 2;
    }, 20000));
    const QStringList frames = QDir(folder).entryList({QStringLiteral("frame_*.jpg")}, QDir::Files, QDir::Name);
    QFile first(QDir(folder).filePath(frames.first()));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.read(2), QByteArray("\xFF\xD8", 2)) << "a JPEG";
    first.close();
    EXPECT_TRUE(stats().oldestDate);

    ASSERT_TRUE(test::waitForTask(service->stopCapture()));
    ASSERT_TRUE(test::pumpUntil([&] { return service->state() == CaptureEngineState::idle; }));
    EXPECT_FALSE(service->screenActive());
    EXPECT_FALSE(host->isCapturing());
    const QString lastBefore = QDir(folder).entryList({QStringLiteral("frame_*.jpg")}, QDir::Files, QDir::Name).last();
    const QByteArray lastBytes = [&] {
        QFile file(QDir(folder).filePath(lastBefore));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // A second capture numbers on: nothing of the first is written over.
    ASSERT_TRUE(test::waitForTask(service->startCapture(false, false, 5.0, 10240)));
    ASSERT_TRUE(test::pumpUntil([&] { return service->state() == CaptureEngineState::recording; }));
    EXPECT_FALSE(service->audioActive()) << "no audio was asked for";
    ASSERT_TRUE(test::pumpUntil([&] {
        return QDir(folder).entryList({QStringLiteral("frame_*.jpg")}, QDir::Files, QDir::Name).last() > lastBefore;
    }, 20000));
    QFile kept(QDir(folder).filePath(lastBefore));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), lastBytes);
    kept.close();

    // Deleting while capturing empties the folder and the capture goes on into fresh files.
    ASSERT_TRUE(test::waitForTask(service->deleteAllData()));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(lastBefore)));
    ASSERT_TRUE(test::pumpUntil([&] { return stats().frameCount >= 1; }, 20000));
    EXPECT_TRUE(host->isCapturing());
    ASSERT_TRUE(test::waitForTask(service->stopCapture()));
}

TEST_F(GstCaptureEngineHostTest, WithoutPermissionOrWithABadRateNothingStarts)
{
    allowed = false;
    EXPECT_FALSE(test::waitForTask(service->checkPermission()));
    EXPECT_FALSE(test::waitForTask(service->startCapture(true, false)));
    EXPECT_FALSE(QFileInfo::exists(folder));
    allowed = true;
    EXPECT_TRUE(test::waitForTask(service->checkPermission()));
    EXPECT_FALSE(test::waitForTask(service->startCapture(true, false, 0.0)));
    EXPECT_FALSE(host->isCapturing());
    EXPECT_EQ(service->state(), CaptureEngineState::idle);
    EXPECT_FALSE(test::waitForTask(service->updateConfig(std::nullopt, 0))) << "a limit of nothing is refused";
}

} // namespace gst_capture_engine_host_test
} // namespace tolvik
