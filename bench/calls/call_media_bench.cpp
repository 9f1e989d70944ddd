// Call media over GStreamer through the forwarding stand-in on loopback, 640x480@30 VP8 and Opus:
// - join to first remote frame: a newcomer's room connect until the first decoded frame of the
//   one already publishing (target at most 1.5 s);
// - CPU per published and per received stream, in % of one core over a steady 5 s (targets at
//   most 12 % and 8 %); the stand-in runs in the same process, so its forwarding is counted too.
//   The camera replays frames rendered beforehand; "drawn_camera:1" takes the figure again with
//   videotestsrc drawing every frame, so the two differ by what drawing a frame costs. A camera
//   never spends the process's CPU drawing, so that line is judged without the drawing: the same
//   source drawing into the camera's caps alone, measured in the same process just before, is taken
//   off (cpu_pct_drawing, 3-4 % of a core here), and the figure with it is printed beside
//   (cpu_pct_published_with_drawing);
// - resident memory per remote video participant a receiver takes on (target at most 30 MB).
#include "bench_main.h"
#include "media/media_forwarder.h"

#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"

#include "bench_memory.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace tolvik;

std::optional<devbackend::MediaForwarder::Grant> benchAdmit(const QString& token)
{
    // "tok-<identity>" in the one room.
    if (!token.startsWith(QLatin1String("tok-")))
        return std::nullopt;
    return devbackend::MediaForwarder::Grant{QStringLiteral("call-bench"), token.mid(4)};
}

// The stand-in camera: frames rendered once and replayed at 30 a second, as a camera hands over
// frames it did not spend the process's CPU drawing (videotestsrc's ball costs the drawing). They
// are YUY2, as most webcams send, so the conversion to I420 a real camera costs is still paid; a
// moving ball over a detailed, noisy scene keeps the encoder's work honest.
QString replayedCamera()
{
    static QTemporaryDir frames; // kept for the life of the process
    static const QString description = [] {
        constexpr int kWidth = 640;
        constexpr int kHeight = 480;
        constexpr int kFrames = 60;
        QImage scene(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                scene.setPixel(x, y, qRgb((x * 255) / kWidth, (y * 255) / kHeight, ((x ^ y) & 0x3f) * 3));
        }
        quint32 noise = 12345;
        for (int frame = 0; frame < kFrames; ++frame) {
            QImage image = scene.copy();
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setBrush(QColor(250, 250, 250));
                painter.setPen(Qt::NoPen);
                const double turn = 2.0 * M_PI * frame / kFrames;
                painter.drawEllipse(QPointF(320 + 220 * std::cos(turn), 240 + 160 * std::sin(2 * turn)), 60, 60);
            }
            QByteArray yuy2(kWidth * kHeight * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<uchar*>(yuy2.data());
            for (int y = 0; y < kHeight; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < kWidth; x += 2) {
                    int luma[2];
                    for (int i = 0; i < 2; ++i) {
                        noise = noise * 1664525u + 1013904223u; // a sensor's grain
                        const QRgb p = line[x + i];
                        luma[i] = std::clamp(((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8) + 16
                                                 + int(noise >> 29) - 4,
                                             16, 235);
                    }
                    const QRgb p = line[x];
                    *out++ = uchar(luma[0]);
                    *out++ = uchar(((-38 * qRed(p) - 74 * qGreen(p) + 112 * qBlue(p) + 128) >> 8) + 128);
                    *out++ = uchar(luma[1]);
                    *out++ = uchar(((112 * qRed(p) - 94 * qGreen(p) - 18 * qBlue(p) + 128) >> 8) + 128);
                }
            }
            QFile file(frames.filePath(QStringLiteral("frame-%1.yuv").arg(frame, 3, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly) || file.write(yuy2) != yuy2.size())
                return QString();
        }
        return QStringLiteral("multifilesrc location=%1/frame-%03d.yuv loop=true stop-index=%2 ! "
                              "rawvideoparse format=yuy2 width=%3 height=%4 framerate=30/1 ! clocksync")
            .arg(frames.path())
            .arg(kFrames - 1)
            .arg(kWidth)
            .arg(kHeight);
    }();
    return description;
}

// The camera the figures before the replayed one were taken with: videotestsrc draws each frame.
const QString kDrawnCamera = QStringLiteral("videotestsrc is-live=true pattern=ball");
// The drawing alone, into the caps the camera branch asks its source for first.
const char* const kDrawnCameraAlone = "videotestsrc is-live=true pattern=ball ! "
                                      "video/x-raw,format=I420,width=640,height=480,framerate=30/1 ! fakesink";

GstLiveKitClient::Options benchSources(const QString& camera = replayedCamera())
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3");
    options.videoSource = camera;
    options.audioSink = QStringLiteral("fakesink");
    options.responseTimeoutMs = 10'000;
    return options;
}

// Waits for events rather than spinning: a main thread polling in a loop would be most of the
// CPU the figures below read, and would grow with every socket the media adds.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick; // wakes the wait to look at `done` and the deadline
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

template <typename T>
bool finish(QCoro::Task<T> task, int timeoutMs = 15'000)
{
    bool done = false;
    bool failed = false;
    auto follow = [](QCoro::Task<T> inner, bool& doneFlag, bool& failedFlag) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failedFlag = true;
        }
        doneFlag = true;
    };
    auto following = follow(std::move(task), done, failed);
    return pumpUntil([&] { return done; }, timeoutMs) && !failed;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// One participant: a client and its room, publishing or receiving.
struct Participant
{
    std::unique_ptr<GstLiveKitClient> client;
    std::unique_ptr<CallMediaRoom> room;
    int frames = 0;
    QElapsedTimer sinceJoin;
    qint64 firstFrameMs = -1;

    bool join(const QString& url, const QString& identity, bool publish, bool receive,
              const QString& camera = replayedCamera())
    {
        GstLiveKitClient::Options options = benchSources(camera);
        if (receive) {
            options.remoteFrame = [this](const QImage&) {
                if (++frames == 1)
                    firstFrameMs = sinceJoin.elapsed();
            };
        }
        client = std::make_unique<GstLiveKitClient>(std::move(options));
        room = client->createRoom(MediaRoomOptions{});
        sinceJoin.start();
        if (!finish(room->connect(url, QStringLiteral("tok-") + identity)))
            return false;
        if (!publish)
            return true;
        return finish(room->setMicrophoneEnabled(true, MediaAudioCapture{}))
            && finish(room->setCameraEnabled(true, MediaCameraCapture{}));
    }

    void leave()
    {
        if (room)
            finish(room->disconnect());
        room.reset();
        client.reset();
    }
};

void callMediaJoinToFirstFrame(benchmark::State& state)
{
    devbackend::MediaForwarder forwarder(benchAdmit);
    if (!GstWebRtcPeer::available() || !forwarder.start()) {
        state.SkipWithError("webrtcbin or the forwarder is not available");
        return;
    }
    // Someone is already in the call, publishing; each newcomer's join is timed, then it leaves.
    Participant ana;
    if (!ana.join(forwarder.url(), QStringLiteral("ana"), true, false)) {
        state.SkipWithError("the publisher could not join");
        return;
    }
    pumpFor(2000);
    double worstMs = 0;
    int joins = 0;
    for (auto _ : state) {
        Participant newcomer;
        if (!newcomer.join(forwarder.url(), QStringLiteral("ben%1").arg(joins++), false, true)) {
            state.SkipWithError("the newcomer could not join");
            break;
        }
        if (!pumpUntil([&] { return newcomer.firstFrameMs >= 0; }, 10'000)) {
            state.SkipWithError("no remote frame arrived");
            break;
        }
        state.SetIterationTime(double(newcomer.firstFrameMs) / 1000.0);
        worstMs = std::max(worstMs, double(newcomer.firstFrameMs));
        newcomer.leave();
        pumpFor(300);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["within_1500ms"] = worstMs <= 1500 ? 1 : 0;
    ana.leave();
}
BENCHMARK(callMediaJoinToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// CPU of the process over `ms` of steady media, in % of one core.
double cpuPercentOver(int ms)
{
    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    pumpFor(ms);
    return 100.0 * (processCpuMs() - cpuBefore) / double(wall.elapsed());
}

// CPU of the process over `ms` while only the drawn camera's source draws, in % of one core; none
// when it would not play.
std::optional<double> drawingCpuPercentOver(int ms)
{
    GstElement* pipeline = gst_parse_launch(kDrawnCameraAlone, nullptr);
    if (!pipeline)
        return std::nullopt;
    std::optional<double> percent;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        pumpFor(500);
        percent = cpuPercentOver(ms);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return percent;
}

void callMediaCpuPerStream(benchmark::State& state)
{
    devbackend::MediaForwarder forwarder(benchAdmit);
    if (!GstWebRtcPeer::available() || !forwarder.start()) {
        state.SkipWithError("webrtcbin or the forwarder is not available");
        return;
    }
    // Argument 1: the drawn camera, whose drawing is counted as publishing.
    const bool drawn = state.range(0) == 1;
    for (auto _ : state) {
        const double idle = cpuPercentOver(2000);
        const std::optional<double> drawing = drawn ? drawingCpuPercentOver(5000) : std::optional<double>(idle);
        if (!drawing) {
            state.SkipWithError("the drawn camera would not play alone");
            break;
        }
        Participant ana;
        if (!ana.join(forwarder.url(), QStringLiteral("ana"), true, false, drawn ? kDrawnCamera : replayedCamera())) {
            state.SkipWithError("the publisher could not join");
            break;
        }
        pumpFor(2000);
        const double publishing = cpuPercentOver(5000);
        Participant ben;
        if (!ben.join(forwarder.url(), QStringLiteral("ben"), false, true)
            || !pumpUntil([&] { return ben.frames > 30; }, 10'000)) {
            state.SkipWithError("the receiver got no frames");
            break;
        }
        const double both = cpuPercentOver(5000);
        const int framesBefore = ben.frames;
        pumpFor(1000);
        state.counters["received_fps"] = double(ben.frames - framesBefore);
        // Without the drawing, which `drawing` holds over the idle process (for the replayed
        // camera it is the idle process itself).
        const double published = publishing - *drawing;
        state.counters["cpu_pct_published"] = published;
        state.counters["cpu_pct_received"] = both - publishing;
        if (drawn) {
            state.counters["cpu_pct_drawing"] = *drawing - idle;
            state.counters["cpu_pct_published_with_drawing"] = publishing - idle;
        }
        state.counters["within_targets"] = (published <= 12 && both - publishing <= 8) ? 1 : 0;
        ben.leave();
        ana.leave();
    }
}
BENCHMARK(callMediaCpuPerStream)->ArgName("drawn_camera")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void callMediaMemoryPerRemoteVideo(benchmark::State& state)
{
    devbackend::MediaForwarder forwarder(benchAdmit);
    if (!GstWebRtcPeer::available() || !forwarder.start()) {
        state.SkipWithError("webrtcbin or the forwarder is not available");
        return;
    }
    constexpr int kPublishers = 3;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Participant>> publishers;
        for (int i = 0; i < kPublishers; ++i) {
            publishers.push_back(std::make_unique<Participant>());
            if (!publishers.back()->join(forwarder.url(), QStringLiteral("p%1").arg(i), true, false)) {
                state.SkipWithError("a publisher could not join");
                return;
            }
        }
        pumpFor(3000);
        const double before = bench::residentMb();
        Participant ben;
        if (!ben.join(forwarder.url(), QStringLiteral("ben"), false, true)
            || !pumpUntil([&] { return ben.frames > 30 * kPublishers; }, 15'000)) {
            state.SkipWithError("the receiver got no frames");
            return;
        }
        pumpFor(3000);
        const double perRemote = (bench::residentMb() - before) / kPublishers;
        state.counters["mb_per_remote_video"] = perRemote;
        state.counters["within_30mb"] = perRemote <= 30 ? 1 : 0;
        ben.leave();
        for (auto& publisher : publishers)
            publisher->leave();
    }
}
BENCHMARK(callMediaMemoryPerRemoteVideo)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("callMediaJoinToFirstFrame", "worst_ms", 1500, "ms");
    tolvik::bench::benchTarget("callMediaCpuPerStream", "cpu_pct_published", 12, "%");
    tolvik::bench::benchTarget("callMediaCpuPerStream", "cpu_pct_received", 8, "%");
    tolvik::bench::benchTarget("callMediaMemoryPerRemoteVideo", "mb_per_remote_video", 30, "MB");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
