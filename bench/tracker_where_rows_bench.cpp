// The "Where" rows of one large tracked block: 40 apps, 300 windows recorded here and 2,000
// state spans, with titles and sites to place. Build in Release to mean anything.
//
// where_rows: trackerWhereRows of that block. Target: <= 15 ms (worst of the runs).
#include "bench_verdicts.h"
#include "providers/time_tracking/tracker_where_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using tolvik::Instant;

const Instant kWhereBenchStart = Instant::fromSeconds(1735689600);

Instant whereBenchAt(qint64 seconds)
{
    return kWhereBenchStart.plusMicros(seconds * 1000000);
}

tolvik::TrackerWhereInput whereBenchBlock()
{
    tolvik::TrackerWhereInput input;
    for (int a = 0; a < 40; ++a) {
        tolvik::TrackerApp app;
        app.appId = QStringLiteral("com.example.app%1").arg(a);
        app.name = QStringLiteral("App %1").arg(a);
        app.minutes = 3;
        for (int s = 0; s < 5; ++s)
            app.spans.push_back({whereBenchAt(a * 90 + s * 15), whereBenchAt(a * 90 + s * 15 + 10)});
        input.apps.push_back(std::move(app));
    }
    // 300 windows over the 40 apps; 2,000 states with one span each, a few windows unlabelled.
    int spans = 0;
    for (int w = 0; w < 300; ++w) {
        tolvik::TrackerLocalWindow window;
        const int a = w % 40;
        window.appId = QStringLiteral("com.example.app%1").arg(a);
        window.appName = QStringLiteral("App %1").arg(a);
        window.key = QStringLiteral("window|com.example.app%1|ctx%2").arg(a).arg(w);
        if (w % 7 != 0)
            window.label = QStringLiteral("Window %1").arg(w);
        const int states = w < 200 ? 7 : 6;
        for (int s = 0; s < states && spans < 2000; ++s, ++spans) {
            const qint64 start = qint64(spans) * 4;
            window.states.push_back({QStringLiteral("Page %1 - Window %2\nSection %3").arg(s).arg(w).arg(s % 3),
                                     {{whereBenchAt(start), whereBenchAt(start + 3 + s)}}});
        }
        input.windows.push_back(std::move(window));
    }
    for (int t = 0; t < 60; ++t) {
        const QString title = QStringLiteral("Recorded title %1 - App %2").arg(t).arg(t % 40);
        input.titles.append(title);
        if (t % 2 == 0)
            input.detailApps.insert(QStringLiteral("title:") + title, QStringLiteral("com.example.app%1").arg(t % 40));
    }
    for (int d = 0; d < 30; ++d) {
        const QString domain = QStringLiteral("site%1.example.org").arg(d);
        input.domains.append(domain);
        input.detailApps.insert(QStringLiteral("domain:") + domain, QStringLiteral("com.example.app%1").arg(d % 40));
    }
    return input;
}

void whereBenchRows(benchmark::State& state)
{
    const tolvik::TrackerWhereInput input = whereBenchBlock();
    double worstMs = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto built = tolvik::trackerWhereRows(input);
        benchmark::DoNotOptimize(built);
        rows = built.size();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["where_ms"] = worstMs;
    state.counters["rows"] = double(rows);
}
BENCHMARK(whereBenchRows)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("whereBenchRows", "where_ms", 15, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
