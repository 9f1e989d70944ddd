// Call media over GStreamer through the forwarding stand-in on loopback, 640x480@30 VP8 and Opus:
// - join to first remote frame: a newcomer's room connect until the first decoded frame of the
//   one already publishing (target at most 1.5 s);
// - CPU per published and per received stream, in % of one core over a steady 5 s (targets at
//   most 12 % and 8 %); the stand-in runs in the same process, so its forwarding is counted too;
// - resident memory per remote video participant a receiver takes on (target at most 30 MB).
#include "media/media_forwarder.h"

#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"

#include "bench_memory.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <ctime>
#include <memory>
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

GstLiveKitClient::Options benchSources()
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball");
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

    bool join(const QString& url, const QString& identity, bool publish, bool receive)
    {
        GstLiveKitClient::Options options = benchSources();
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

void callMediaCpuPerStream(benchmark::State& state)
{
    devbackend::MediaForwarder forwarder(benchAdmit);
    if (!GstWebRtcPeer::available() || !forwarder.start()) {
        state.SkipWithError("webrtcbin or the forwarder is not available");
        return;
    }
    for (auto _ : state) {
        const double idle = cpuPercentOver(2000);
        Participant ana;
        if (!ana.join(forwarder.url(), QStringLiteral("ana"), true, false)) {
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
        state.counters["cpu_pct_published"] = publishing - idle;
        state.counters["cpu_pct_received"] = both - publishing;
        state.counters["within_targets"] = (publishing - idle <= 12 && both - publishing <= 8) ? 1 : 0;
        ben.leave();
        ana.leave();
    }
}
BENCHMARK(callMediaCpuPerStream)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
