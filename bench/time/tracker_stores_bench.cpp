// The desktop tracker's stores. Build in Release to mean anything.
//
// queue_encode / queue_load: TrackerQueue::encode and load of 2,000 closed blocks, each of 50 apps
// with 20 spans. Target: <= 150 ms each (worst of the runs).
//
// windows_cold / windows_cached: TrackerLocalDetails::windowsWithin over a day inside seven days of
// details (2,000 blocks of 12 windows each), first with the range cache dropped (a span added),
// then with it built. Targets: <= 20 ms cold, <= 2 ms cached (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using tolvik::Instant;

const Instant kTrackerBenchStart = Instant::fromSeconds(1735689600);

Instant trackerBenchAt(qint64 seconds)
{
    return kTrackerBenchStart.plusMicros(seconds * 1000000);
}

tolvik::TrackerQueue trackerBenchQueue()
{
    tolvik::TrackerQueue queue;
    for (int b = 0; b < 2000; ++b) {
        tolvik::TrackerBlock block;
        block.clientId = QStringLiteral("block-%1").arg(b);
        const qint64 start = qint64(b) * 300;
        block.startedAt = trackerBenchAt(start);
        block.endedAt = trackerBenchAt(start + 300);
        block.lastActiveAt = trackerBenchAt(start + 290);
        block.taskId = QStringLiteral("task-%1").arg(b % 40);
        block.reason = QStringLiteral("jev");
        for (int a = 0; a < 50; ++a) {
            tolvik::TrackerAppSpans app{QStringLiteral("com.example.app%1").arg(a), QStringLiteral("App %1").arg(a), {}};
            for (int s = 0; s < 20; ++s)
                app.spans.emplace_back(trackerBenchAt(start + s * 14), trackerBenchAt(start + s * 14 + 7));
            block.apps.push_back(std::move(app));
        }
        queue.upsert(block);
    }
    return queue;
}

void trackerBenchQueueEncode(benchmark::State& state)
{
    const tolvik::TrackerQueue queue = trackerBenchQueue();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray text = queue.encode();
        benchmark::DoNotOptimize(text);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["encode_ms"] = worstMs;
}
BENCHMARK(trackerBenchQueueEncode)->Iterations(5)->Unit(benchmark::kMillisecond);

void trackerBenchQueueLoad(benchmark::State& state)
{
    const QByteArray text = trackerBenchQueue().encode();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::TrackerQueue queue;
        queue.load(text);
        benchmark::DoNotOptimize(queue);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["load_ms"] = worstMs;
}
BENCHMARK(trackerBenchQueueLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

tolvik::TrackerLocalDetails trackerBenchDetails()
{
    tolvik::TrackerLocalDetails details;
    // Seven days: a block every five minutes of the working day makes 2,000 blocks.
    for (int b = 0; b < 2000; ++b) {
        const qint64 start = qint64(b) * 302;
        for (int w = 0; w < 12; ++w) {
            tolvik::TrackerResource window{tolvik::TrackerResourceKind::Window, QStringLiteral("com.example.app%1").arg(w),
                                           QStringLiteral("App %1").arg(w), QStringLiteral("/src/project%1").arg(w % 4)};
            window.title = QStringLiteral("file%1.cpp").arg(b % 9);
            details.addSpan(QStringLiteral("block-%1").arg(b), window, trackerBenchAt(start + w * 25), trackerBenchAt(start + w * 25 + 20));
        }
    }
    return details;
}

void trackerBenchWindows(benchmark::State& state, bool cached)
{
    tolvik::TrackerLocalDetails details = trackerBenchDetails();
    const tolvik::TrackerResource extra{tolvik::TrackerResourceKind::Window, QStringLiteral("x"), QStringLiteral("X"), QString()};
    const Instant from = trackerBenchAt(86400 * 3);
    const Instant to = trackerBenchAt(86400 * 4);
    double worstMs = 0;
    qint64 tick = 0;
    for (auto _ : state) {
        if (cached)
            (void)details.windowsWithin(from, to);
        else // a new span drops the cache, as the live tracker does
            details.addSpan(QStringLiteral("block-0"), extra, trackerBenchAt(tick), trackerBenchAt(tick + 1));
        tick += 2;
        const auto start = std::chrono::steady_clock::now();
        auto windows = details.windowsWithin(from, to);
        benchmark::DoNotOptimize(windows);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["windows_ms"] = worstMs;
}
BENCHMARK_CAPTURE(trackerBenchWindows, cold, false)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(trackerBenchWindows, cached, true)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("trackerBenchQueueEncode", "encode_ms", 150, "ms");
    tolvik::bench::benchTarget("trackerBenchQueueLoad", "load_ms", 150, "ms");
    tolvik::bench::benchTarget("trackerBenchWindows/cold", "windows_ms", 20, "ms");
    tolvik::bench::benchTarget("trackerBenchWindows/cached", "windows_ms", 2, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
