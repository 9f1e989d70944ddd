// Live notes at meeting length: forwarding 10 minutes of 100 ms chunks of 16 kHz mono PCM (3,200
// bytes) on two tracks through the live service and its uplink, with the frame written out as the
// gateway would (target under 1 % of one core over those 10 minutes: 6 s of CPU), and splitting 300
// transcript lines of 200 characters (target 2 ms). Build in Release to mean anything.
#include "models/meeting_capture/live_transcript_line.h"
#include "services/computers/live_gateway.h"
#include "services/meetings/live_transcript_uplink.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "utils/time/clock.h"

#include "bench_main.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

namespace {

using namespace tolvik;

double liveNotesThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void BM_ForwardTenMinutesOfTwoTracks(benchmark::State& state)
{
    constexpr int kChunks = 10 * 60 * 10; // per track
    MeetingCaptureService capture;
    LiveCapture recording;
    recording.recordingId = QStringLiteral("r1");
    capture.setLiveCapture(recording);
    std::size_t written = 0;
    LiveGateway gateway;
    gateway.listen = [](const QString&, std::function<void(const GatewayMessage&)>, std::function<Json()>) {
        return LiveGateway::Remover([] {});
    };
    gateway.onDenied = [](const QString&, std::function<void(GatewayRefusal)>) { return LiveGateway::Remover([] {}); };
    gateway.stream = [&written](const QString& topic, const Json& data) {
        const Json frame{{"op", "stream"}, {"topic", topic.toStdString()}, {"data", data}};
        written += frame.dump().size();
        return true;
    };
    MeetingLiveService::Parts parts;
    parts.capture = &capture;
    parts.clock = &Clock::instance();
    parts.scheduler = &Scheduler::instance();
    parts.makeUplink = [&gateway](QString sessionId, LiveTranscriptUplink::Ended onEnded) {
        return std::make_unique<LiveTranscriptUplink>(std::move(sessionId), gateway, std::move(onEnded));
    };
    parts.invokeNative = [](QString, Json) -> QCoro::Task<std::optional<Json>> { co_return Json(true); };
    MeetingLiveService live(std::move(parts));
    QCoro::Task<void> started = live.start(QStringLiteral("r1"), QStringLiteral("room1"), QStringLiteral("s1"));
    Q_UNUSED(started);
    std::vector<std::uint8_t> pcm(3200);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::uint8_t(i * 31);
    const Json mic{{"recordingId", "r1"}, {"track", "mic"}, {"pcm", Json::binary(pcm)}};
    const Json system{{"recordingId", "r1"}, {"track", "system"}, {"pcm", Json::binary(pcm)}};

    double cpuMs = 0;
    for (auto _ : state) {
        const double before = liveNotesThreadCpuMs();
        for (int chunk = 0; chunk < kChunks; ++chunk) {
            live.handleNativeAudio(mic);
            live.handleNativeAudio(system);
        }
        cpuMs += liveNotesThreadCpuMs() - before;
    }
    cpuMs /= double(state.iterations());
    const double share = cpuMs / (10.0 * 60.0 * 1000.0) * 100.0;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["core_pct"] = share;
    state.counters["bytes_written"] = double(written) / double(state.iterations());
    bench::benchVerdict("forwarding 10 minutes of 3,200-byte chunks on two tracks (share of one core)", share, 1, "%");
}
BENCHMARK(BM_ForwardTenMinutesOfTwoTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseThreeHundredLines(benchmark::State& state)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        QString line = QStringLiteral("[00:%1:%2] Speaker %3: ").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 7);
        while (line.size() < 200)
            line += QStringLiteral("we agreed to ship it ");
        lines.append(line.left(200));
    }
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& line : std::as_const(lines))
            benchmark::DoNotOptimize(parseLiveTranscriptLine(line));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["parse_ms"] = ms;
    bench::benchVerdict("parseLiveTranscriptLine over 300 lines of 200 characters", ms, 2, "ms");
}
BENCHMARK(BM_ParseThreeHundredLines)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
