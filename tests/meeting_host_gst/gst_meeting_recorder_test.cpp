#include "platform/host_channels.h"
#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#include "platform/linux/meeting_host/meeting_host.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/small_disk.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gst/gst.h>

#include <cmath>
#include <string>

namespace tolvik {
namespace {

bool meetingTestHasElement(const char* name)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory)
        gst_object_unref(factory);
    return factory != nullptr;
}

// The plug-ins these tests need; without one the test is skipped and says which.
QString missingMeetingPlugins()
{
    for (const char* name : {"audiotestsrc", "audioconvert", "audioresample", "level", "volume", "tee", "valve",
                             "appsink", "mp4mux", "qtdemux", "filesink"}) {
        if (!meetingTestHasElement(name))
            return QString::fromLatin1(name);
    }
    if (!meetingTestHasElement("voaacenc") && !meetingTestHasElement("avenc_aac"))
        return QStringLiteral("voaacenc or avenc_aac");
    if (!meetingTestHasElement("faad") && !meetingTestHasElement("avdec_aac"))
        return QStringLiteral("faad or avdec_aac");
    return {};
}

#define SKIP_WITHOUT_PLUGINS()                                                                         \
    do {                                                                                               \
        const QString missing = missingMeetingPlugins();                                               \
        if (!missing.isEmpty())                                                                        \
            GTEST_SKIP() << "GStreamer element " << missing.toStdString() << " is not installed";      \
    } while (false)

GstMeetingRecorder::Options testSources(const char* mic, const char* system)
{
    GstMeetingRecorder::Options options;
    options.micSource = QString::fromLatin1(mic);
    options.systemSource = QString::fromLatin1(system);
    options.fragmentMs = 200;
    return options;
}

// 3 s of a sine at 44.1 kHz, as fast as the machine goes.
constexpr const char* kThreeSeconds = "audiotestsrc num-buffers=30 samplesperbuffer=4800 wave=sine volume=0.5 ! audio/x-raw,rate=48000";
// Live sources run in real time until stopped.
constexpr const char* kLive = "audiotestsrc is-live=true samplesperbuffer=1600 wave=sine volume=0.5";

class GstMeetingHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/MeetingRecordings");
        ASSERT_TRUE(QDir().mkpath(root));
        channels.setAppHandler(MeetingHost::kChannel, [this](QString method, Json args) -> QCoro::Task<Json> {
            events.append({method, args});
            co_return Json();
        });
    }

    void makeHost(GstMeetingRecorder::Options options)
    {
        host.reset();
        MeetingHost::Parts parts;
        parts.channels = &channels;
        parts.clock = &clock;
        parts.recordingsRoot = root;
        parts.recorder = std::make_unique<GstMeetingRecorder>(std::move(options));
        host = std::make_unique<MeetingHost>(std::move(parts));
        host->install();
    }

    Json call(const char* method, Json args = Json())
    {
        return test::waitForTask(channels.invoke(MeetingHost::kChannel, QString::fromLatin1(method), std::move(args)),
                                 20'000);
    }

    // A Zoom call offered and started: what the host said of its start, or null.
    Json startCall()
    {
        call("setEnabled", true);
        const std::optional<QString> offerId =
            host->offerCall({QStringLiteral("Zoom"), QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.xos"), {}, {}});
        if (!offerId || call("startOffered", Json{{"offerId", offerId->toStdString()}}) != Json(true))
            return Json();
        return last("captureStarted");
    }

    int count(const char* method) const
    {
        int n = 0;
        for (const auto& [name, args] : events)
            n += name == QLatin1String(method);
        return n;
    }

    Json last(const char* method) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->first == QLatin1String(method))
                return it->second;
        return Json();
    }

    QTemporaryDir dir;
    QString root;
    test::FakeClock clock;
    HostChannels channels;
    std::unique_ptr<MeetingHost> host;
    QList<std::pair<QString, Json>> events;
};

TEST_F(GstMeetingHostTest, ACallRecordsBothTracksAndEndsWithPlayableFiles)
{
    SKIP_WITHOUT_PLUGINS();
    makeHost(testSources(kThreeSeconds, "audiotestsrc num-buffers=30 samplesperbuffer=4800 wave=square volume=0.5 ! audio/x-raw,rate=48000"));
    const Json started = startCall();
    ASSERT_TRUE(started.is_object());
    ASSERT_TRUE(test::pumpUntil([&] { return count("captureConnected") == 1; }, 10'000));
    // The tracks play while they are written; stop once the 3 s are in them.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            for (const char* key : {"micPath", "systemPath"})
                if (probeMeetingTrack(QString::fromStdString(started[key].get<std::string>())).seconds < 2.7)
                    return false;
            return true;
        },
        15'000));

    call("stopSession");
    ASSERT_EQ(count("captureEnded"), 1);
    for (const char* key : {"micPath", "systemPath"}) {
        const QString path = QString::fromStdString(started[key].get<std::string>());
        const MeetingTrackProbe probe = probeMeetingTrack(path);
        EXPECT_TRUE(probe.readable) << key;
        EXPECT_NEAR(probe.seconds, 3.0, 0.2) << key;
        EXPECT_GT(probe.peakDb, -20.0) << key;
    }
    EXPECT_EQ(count("captureProblem"), 0);
}

TEST_F(GstMeetingHostTest, ARecordingCutOffWithoutEndingStaysReadable)
{
    SKIP_WITHOUT_PLUGINS();
    makeHost(testSources(kLive, kLive));
    const QString folder = root + QStringLiteral("/rec-1");
    const Json mic = call("inPersonStart", Json{{"recordingId", "rec-1"}, {"folder", folder.toStdString()}});
    ASSERT_TRUE(mic.is_string());
    const QString micPath = QString::fromStdString(mic.get<std::string>());
    // A few fragments on disk, then the process "dies": the pipeline goes without an EOS.
    ASSERT_TRUE(test::pumpUntil([&] { return QFileInfo(micPath).size() > 3'000; }, 15'000));
    host.reset();

    makeHost(testSources(kLive, kLive));
    EXPECT_EQ(call("finalizeRecording", folder.toStdString()), Json(true));
    EXPECT_GT(probeMeetingTrack(micPath).seconds, 0.1);
}

// The disk fills during a call: the host says so as a full disk, what was recorded before stays
// playable, and the host still answers the stop.
TEST_F(GstMeetingHostTest, ARecordingOnADiskThatFillsSaysSoAndKeepsWhatItRecorded)
{
    SKIP_WITHOUT_PLUGINS();
    test::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.isReady())
        GTEST_SKIP() << "no small file system here: " << disk.why().toStdString();
    root = disk.root() + QStringLiteral("/MeetingRecordings");
    ASSERT_TRUE(QDir().mkpath(root));
    makeHost(testSources(kLive, kLive));
    const Json started = startCall();
    ASSERT_TRUE(started.is_object());
    const QString mic = QString::fromStdString(started["micPath"].get<std::string>());
    const QString system = QString::fromStdString(started["systemPath"].get<std::string>());
    ASSERT_TRUE(test::pumpUntil(
        [&] { return probeMeetingTrack(mic).seconds > 0.5 && probeMeetingTrack(system).seconds > 0.5; }, 15'000));

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(test::pumpUntil([&] { return count("captureProblem") > 0; }, 15'000)) << "nothing said the disk was full";
    EXPECT_EQ(last("captureProblem")["problem"], "disk_full");
    EXPECT_EQ(count("captureProblem"), 1);

    call("stopSession");
    EXPECT_EQ(count("captureEnded"), 1);
    for (const QString& path : {mic, system}) {
        const MeetingTrackProbe probe = probeMeetingTrack(path);
        EXPECT_TRUE(probe.readable) << path.toStdString();
        EXPECT_GT(probe.seconds, 0.4) << path.toStdString();
    }
    host.reset();
}

TEST(GstMeetingRecorder, LiveAudioComesInWholeChunksOnTheMainThreadOnlyWhileOn)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    GstMeetingRecorder recorder(testSources(kLive, kLive));
    QList<std::pair<QString, QByteArray>> chunks;
    bool offMainThread = false;
    MeetingRecordingEvents events;
    events.live = [&](const QString& track, const QByteArray& pcm) {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        chunks.append({track, pcm});
    };
    QString problem;
    std::unique_ptr<MeetingRecording> recording = recorder.start(
        {dir.path() + QStringLiteral("/mic.m4a"), dir.path() + QStringLiteral("/system.m4a")}, std::move(events), &problem);
    ASSERT_TRUE(recording) << problem.toStdString();

    // Off at first: nothing comes.
    test::pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(chunks.isEmpty());

    recording->setLiveAudio(true);
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            int mic = 0, system = 0;
            for (const auto& [track, pcm] : chunks)
                (track == u"mic" ? mic : system) += 1;
            return mic >= 3 && system >= 3;
        },
        10'000));
    EXPECT_FALSE(offMainThread);
    for (const auto& [track, pcm] : chunks) {
        EXPECT_EQ(pcm.size(), 3200) << track.toStdString();
        EXPECT_TRUE(track == u"mic" || track == u"system") << track.toStdString();
    }

    recording->setLiveAudio(false);
    const qsizetype seen = chunks.size();
    test::pumpUntil([] { return false; }, 400);
    EXPECT_EQ(chunks.size(), seen);
    test::waitForTask(recording->stop(), 10'000);
}

TEST(GstMeetingRecorder, ASilencedRecordingWritesSilence)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    // The tone comes after a second of silence, so the mute set just after the start is in place before
    // any of it reaches the file even when this test runs slowly.
    GstMeetingRecorder recorder(testSources(
        "audiotestsrc is-live=true num-buffers=10 samplesperbuffer=4410 wave=silence ! lead. "
        "audiotestsrc is-live=true num-buffers=10 samplesperbuffer=4410 wave=sine volume=0.8 ! lead. "
        "concat name=lead",
        kLive));
    QString problem;
    const QString mic = dir.path() + QStringLiteral("/mic.m4a");
    std::unique_ptr<MeetingRecording> recording = recorder.start({mic, {}}, {}, &problem);
    ASSERT_TRUE(recording) << problem.toStdString();
    recording->setMuted(true);
    // Past the lead-in: the tone's time is in the file, silenced.
    ASSERT_TRUE(test::pumpUntil([&] { return probeMeetingTrack(mic).seconds > 1.5; }, 10'000));
    test::waitForTask(recording->stop(), 10'000);
    recording.reset();
    const MeetingTrackProbe probe = probeMeetingTrack(mic);
    ASSERT_TRUE(probe.readable);
    EXPECT_TRUE(std::isinf(probe.peakDb) && probe.peakDb < 0) << probe.peakDb;
}

TEST(GstMeetingRecorder, SystemSilenceWarnsOnceAndMicrophoneSilenceNever)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    GstMeetingRecorder::Options options = testSources(
        "audiotestsrc num-buffers=30 samplesperbuffer=4800 wave=silence ! audio/x-raw,rate=48000",
        "audiotestsrc num-buffers=30 samplesperbuffer=4800 wave=silence ! audio/x-raw,rate=48000");
    options.noAudioMs = 1000;
    GstMeetingRecorder recorder(options);
    int connected = 0;
    int noAudio = 0;
    MeetingRecordingEvents events;
    events.connected = [&] { ++connected; };
    events.noAudio = [&] { ++noAudio; };
    QString problem;
    std::unique_ptr<MeetingRecording> recording = recorder.start(
        {dir.path() + QStringLiteral("/mic.m4a"), dir.path() + QStringLiteral("/system.m4a")}, std::move(events), &problem);
    ASSERT_TRUE(recording) << problem.toStdString();
    ASSERT_TRUE(test::pumpUntil([&] { return noAudio > 0; }, 10'000));
    test::waitForTask(recording->stop(), 10'000);
    EXPECT_EQ(noAudio, 1) << "3 s of silence with a 1 s threshold warns once";
    EXPECT_EQ(connected, 1);

    // The same silence on the microphone alone says nothing.
    noAudio = 0;
    MeetingRecordingEvents micOnly;
    micOnly.noAudio = [&] { ++noAudio; };
    recording = recorder.start({dir.path() + QStringLiteral("/mic2.m4a"), {}}, std::move(micOnly), &problem);
    ASSERT_TRUE(recording);
    test::waitForTask(recording->stop(), 10'000);
    EXPECT_EQ(noAudio, 0);
}

// Stopping while the pipeline is still on its way to playing once held the pipeline's state lock
// on the main thread against the very state change the sources waited for: nothing moved again.
TEST(GstMeetingRecorder, AStopRightAfterTheStartEndsInTime)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    // No cut-off to fall back on: the files must end through EOS.
    GstMeetingRecorder::Options options = testSources(kThreeSeconds, kThreeSeconds);
    options.eosTimeoutMs = 120'000;
    GstMeetingRecorder recorder(options);
    for (int round = 0; round < 12; ++round) {
        QString problem;
        const QString mic = dir.path() + QStringLiteral("/mic-%1.m4a").arg(round);
        // Every other round a call's two tracks, else the microphone alone.
        const QString system = round % 2 ? dir.path() + QStringLiteral("/system-%1.m4a").arg(round) : QString();
        std::unique_ptr<MeetingRecording> recording = recorder.start({mic, system}, {}, &problem);
        ASSERT_TRUE(recording) << problem.toStdString();
        QCoro::Task<void> stopped = recording->stop();
        test::waitForTask(std::move(stopped), 30'000);
        recording.reset();
    }
}

// A source that never delivers (a device that opens but stays silent) keeps its sinks from ever
// prerolling: the stop still ends, cut where the files are.
TEST(GstMeetingRecorder, AStopEndsEvenWhenThePipelineNeverPlays)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    GstMeetingRecorder::Options options = testSources(
        "audiotestsrc is-live=true do-timestamp=true ! valve drop=true ! audio/x-raw,rate=48000", kLive);
    options.eosTimeoutMs = 500;
    GstMeetingRecorder recorder(options);
    QString problem;
    std::unique_ptr<MeetingRecording> recording =
        recorder.start({dir.path() + QStringLiteral("/mic.m4a"), {}}, {}, &problem);
    ASSERT_TRUE(recording) << problem.toStdString();
    test::waitForTask(recording->stop(), 20'000);
}

// Either encoder the recorder may pick writes the same track: 3 s in, 3 s out, and loud. One that
// is not installed is skipped and said.
class GstMeetingEncoderTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(GstMeetingEncoderTest, WritesPlayableTracksOfTheRightLength)
{
    SKIP_WITHOUT_PLUGINS();
    const char* encoder = GetParam();
    if (!meetingTestHasElement(encoder))
        GTEST_SKIP() << "GStreamer element " << encoder << " is not installed";
    QTemporaryDir dir;
    GstMeetingRecorder::Options options = testSources(kThreeSeconds, kThreeSeconds);
    options.encoder = QString::fromLatin1(encoder);
    GstMeetingRecorder recorder(options);
    const QString mic = dir.path() + QStringLiteral("/mic.m4a");
    const QString system = dir.path() + QStringLiteral("/system.m4a");
    QString problem;
    std::unique_ptr<MeetingRecording> recording = recorder.start({mic, system}, {}, &problem);
    ASSERT_TRUE(recording) << problem.toStdString();
    // The sources end by themselves after 3 s; the stop then only ends the files.
    ASSERT_TRUE(test::pumpUntil([&] { return probeMeetingTrack(system).seconds >= 2.7; }, 15'000));
    test::waitForTask(recording->stop(), 10'000);
    recording.reset();
    for (const QString& path : {mic, system}) {
        const MeetingTrackProbe probe = probeMeetingTrack(path);
        EXPECT_TRUE(probe.readable) << path.toStdString();
        EXPECT_NEAR(probe.seconds, 3.0, 0.2) << path.toStdString();
        EXPECT_GT(probe.peakDb, -20.0) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, GstMeetingEncoderTest, ::testing::Values("voaacenc", "avenc_aac"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The sound server's sources hand over 50 ms at a time (their 10 ms default cost more than the
// encoding); a property the element does not know would fail only where a server is there.
TEST(GstMeetingRecorder, TheDefaultSourcesReadInBuffersOfTheSourceLength)
{
    if (!meetingTestHasElement("pulsesrc") || !meetingTestHasElement("fakesink"))
        GTEST_SKIP() << "GStreamer element pulsesrc is not installed";
    const GstMeetingRecorder::Options options;
    for (const QString& source : {options.micSource, options.systemSource}) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(qPrintable(source + QStringLiteral(" name=src ! fakesink")), &error);
        ASSERT_TRUE(pipeline) << source.toStdString();
        EXPECT_FALSE(error) << source.toStdString() << ": " << (error ? error->message : "");
        g_clear_error(&error);
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        ASSERT_TRUE(src);
        gint64 latencyUs = 0;
        g_object_get(src, "latency-time", &latencyUs, nullptr);
        EXPECT_EQ(latencyUs, GstMeetingRecorder::kSourceBufferMs * 1000) << source.toStdString();
        gst_object_unref(src);
        gst_object_unref(pipeline);
    }
}

TEST(GstMeetingRecorder, ABadSourceIsAProblemNotARecording)
{
    SKIP_WITHOUT_PLUGINS();
    QTemporaryDir dir;
    GstMeetingRecorder recorder(testSources("no_such_source_element", kLive));
    QString problem;
    EXPECT_FALSE(recorder.start({dir.path() + QStringLiteral("/mic.m4a"), {}}, {}, &problem));
    EXPECT_EQ(problem, u"mic_unavailable");
    EXPECT_FALSE(test::waitForTask(recorder.readable(dir.path() + QStringLiteral("/missing.m4a")), 20'000));

    GstMeetingRecorder::Options options = testSources(kLive, kLive);
    options.encoder = QStringLiteral("no_such_encoder");
    GstMeetingRecorder withoutEncoder(options);
    EXPECT_FALSE(withoutEncoder.start({dir.path() + QStringLiteral("/mic.m4a"), {}}, {}, &problem));
    EXPECT_EQ(problem, u"encoder_missing");
}

} // namespace
} // namespace tolvik
