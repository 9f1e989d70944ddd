// The desktop tracker engine. Build in Release to mean anything.
//
// day: 100,000 scripted signals (app switches among 12 apps, titles, idle reports, windows reports
// of 40 windows) over a simulated 8-hour day, with the 10 s tick. Target: <= 1 s in total.
//
// handover_at_caps: one hand-over (a tick) of an open block at the caps, 50 apps of 500 spans.
// Target: <= 2 ms (worst of the runs).
//
// encode_activities: encodeActivities of 100 activities with 50 states and 50 blocks each.
// Target: <= 20 ms (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "services/desktop_tracker/tracker_engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using tolvik::Instant;

const Instant kEngineBenchStart = Instant::fromSeconds(1772438400); // 08:00 UTC

QString engineBenchApp(int i)
{
    return QStringLiteral("com.example.app%1").arg(i);
}

std::unique_ptr<tolvik::TrackerEngine> engineBenchEngine(int apps)
{
    QSet<QString> judged;
    for (int i = 0; i < apps; ++i)
        judged.insert(tolvik::TrackerPrivacy::appKey(QStringLiteral("macos"), engineBenchApp(i)));
    auto ids = std::make_shared<qint64>(0);
    return std::make_unique<tolvik::TrackerEngine>(
        [ids] { return QStringLiteral("id-%1").arg(++*ids); }, [](const tolvik::TrackerBlock& block) { benchmark::DoNotOptimize(block); },
        [](const QString&, Instant, const std::optional<QString>&, const std::optional<QString>&, const QString&) {},
        [](const QString&, const tolvik::TrackerResource&, Instant, Instant) {}, [](const QString&, const QString&, Instant) {},
        tolvik::TrackerPrivacy(tolvik::TrackerRules(), judged, tolvik::TrackerOwn()));
}

void engineBenchDay(benchmark::State& state)
{
    std::vector<tolvik::TrackerOpenWindow> windows;
    for (int w = 0; w < 40; ++w)
        windows.push_back({engineBenchApp(w % 12), QString::number(w), QStringLiteral("Window %1 — project%2").arg(w).arg(w % 5)});
    QStringList titles;
    for (int t = 0; t < 30; ++t)
        titles << QStringLiteral("file%1.txt — project%2").arg(t).arg(t % 5);
    double worstMs = 0;
    for (auto _ : state) {
        std::unique_ptr<tolvik::TrackerEngine> engine = engineBenchEngine(12);
        const auto start = std::chrono::steady_clock::now();
        const qint64 stepMicros = 8ll * 3600 * 1000000 / 100000;
        qint64 nextTick = 10ll * 1000000;
        for (int i = 0; i < 100000; ++i) {
            const qint64 offset = qint64(i) * stepMicros;
            const Instant at = kEngineBenchStart.plusMicros(offset);
            while (offset >= nextTick) {
                engine->tick(kEngineBenchStart.plusMicros(nextTick));
                (void)engine->takeRequests();
                nextTick += 10ll * 1000000;
            }
            switch (i % 10) {
            case 0:
            case 5:
                engine->appSwitched(at, engineBenchApp((i / 10) % 12), QStringLiteral("App"), false);
                break;
            case 9:
                engine->windowsOpen(at, windows);
                break;
            case 3:
            case 7:
                engine->idle(at, (i / 10) % 40);
                break;
            default:
                engine->windowTitle(at, titles.at((i / 3) % titles.size()));
                break;
            }
        }
        engine->stop(kEngineBenchStart.plusMicros(8ll * 3600 * 1000000));
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["day_ms"] = worstMs;
}
BENCHMARK(engineBenchDay)->Iterations(3)->Unit(benchmark::kMillisecond);

void engineBenchHandover(benchmark::State& state)
{
    std::unique_ptr<tolvik::TrackerEngine> engine = engineBenchEngine(51);
    // A first app settles into an activity; then 50 apps take turns, 510 times each, never settling.
    Instant at = kEngineBenchStart;
    engine->appSwitched(at, engineBenchApp(50), QStringLiteral("App"), false);
    engine->windowTitle(at, QStringLiteral("Start"));
    for (int t = 0; t < 7; ++t) {
        at = at.plusMicros(10ll * 1000000);
        engine->tick(at);
    }
    for (int round = 0; round < 510; ++round)
        for (int a = 0; a < 50; ++a) {
            at = at.plusMicros(2ll * 1000000);
            engine->appSwitched(at, engineBenchApp(a), QStringLiteral("App"), false);
        }
    double worstMs = 0;
    for (auto _ : state) {
        at = at.plusMicros(1000000);
        const auto start = std::chrono::steady_clock::now();
        engine->tick(at);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["handover_ms"] = worstMs;
}
BENCHMARK(engineBenchHandover)->Iterations(20)->Unit(benchmark::kMillisecond);

void engineBenchEncode(benchmark::State& state)
{
    tolvik::Json activities = tolvik::Json::array();
    for (int a = 0; a < 100; ++a) {
        tolvik::Json states = tolvik::Json::array();
        for (int s = 0; s < 50; ++s)
            states.push_back(QStringLiteral("file%1.txt\nmain").arg(s));
        tolvik::Json run = tolvik::Json::array();
        tolvik::Json entries = tolvik::Json::object();
        for (int b = 0; b < 50; ++b) {
            const QString id = QStringLiteral("block-%1-%2").arg(a).arg(b);
            run.push_back(id);
            entries[id.toStdString()] = QStringLiteral("entry-%1-%2").arg(a).arg(b);
        }
        tolvik::Json resource = {{"kind", "window"}, {"app_id", engineBenchApp(a % 12)}, {"app_name", "App"}, {"context", "project"}};
        activities.push_back({{"id", QStringLiteral("activity-%1").arg(a)},
                              {"decision", {{"task_id", "task"}, {"not_work", false}, {"reason", "match"}, {"suggestions", tolvik::Json::array()}}},
                              {"last_focus", "2026-03-02T08:00:00Z"},
                              {"resources", tolvik::Json::array({{{"resource", resource}, {"role", "primary"}, {"states", states}}})},
                              {"run", run},
                              {"entry_ids", entries}});
    }
    std::unique_ptr<tolvik::TrackerEngine> engine = engineBenchEngine(1);
    engine->loadActivities(QByteArray::fromStdString(tolvik::Json({{"activities", activities}}).dump()));
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray text = engine->encodeActivities();
        benchmark::DoNotOptimize(text);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["encode_ms"] = worstMs;
}
BENCHMARK(engineBenchEncode)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("engineBenchDay", "day_ms", 1000, "ms");
    tolvik::bench::benchTarget("engineBenchHandover", "handover_ms", 2, "ms");
    tolvik::bench::benchTarget("engineBenchEncode", "encode_ms", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
