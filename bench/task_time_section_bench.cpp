// The task page's Time section over a long history. Build in Release to mean anything.
//
// build_rows: the rows and the total of a task with 2,000 entries in 300 runs (chains of pieces
// joined by resumption, some split over a second task, some zero-minute candidates), as the
// section builds them on a change of the store.
// Target: build_ms <= 30 (worst of the runs).
//
// tick_rebuild: the same with a live tracked run, as the 30 s tick rebuilds it: the store's list
// is unchanged, so the runs grouped on the first build are kept and only the time moves.
// Target: tick_ms <= 8 (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "screens/tasks/editor/sections/task_time_section.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr qint64 kSectionBenchMinute = 60'000'000;

std::vector<tolvik::TimeEntry> sectionBenchEntries(tolvik::Instant now, bool live)
{
    std::vector<tolvik::TimeEntry> entries;
    int n = 0;
    for (int run = 0; run < 300 && n < 2000; ++run) {
        const int pieces = run < 200 ? 7 : 6; // 1,400 + 600 = 2,000
        const qint64 runStart = (300 - run) * 600LL;
        for (int piece = 0; piece < pieces && n < 2000; ++piece, ++n) {
            tolvik::TimeEntry entry;
            entry.id = QStringLiteral("e%1").arg(n);
            entry.userId = QStringLiteral("u1");
            entry.startedAt = now.plusMicros(-(runStart - piece * 20) * kSectionBenchMinute);
            entry.endedAt = entry.startedAt.plusMicros(15 * kSectionBenchMinute);
            entry.running = false;
            entry.minutes = run % 17 == 0 ? 0 : 15;
            if (run % 17 == 0)
                entry.mode = QStringLiteral("candidate");
            entry.allocations.push_back(tolvik::TimeAllocation{QStringLiteral("t1"), entry.minutes, std::nullopt, std::nullopt});
            if (run % 5 == 0)
                entry.allocations.push_back(tolvik::TimeAllocation{QStringLiteral("t2"), 5, std::nullopt, std::nullopt});
            if (piece > 0)
                entry.resumedFromId = QStringLiteral("e%1").arg(n - 1);
            entries.push_back(std::move(entry));
        }
    }
    if (live) {
        tolvik::TimeEntry& last = entries.back();
        last.endedAt.reset();
        last.running = true;
        last.source = QStringLiteral("activity");
        last.startedAt = now.plusMicros(-10 * kSectionBenchMinute);
    }
    return entries;
}

void sectionBenchRun(benchmark::State& state, bool live, const char* counter)
{
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1714557600);
    const std::vector<tolvik::TimeEntry> entries = sectionBenchEntries(now, live);
    const std::optional<tolvik::TimeEntry> tracking = live ? std::optional<tolvik::TimeEntry>(entries.back()) : std::nullopt;
    const std::optional<std::vector<tolvik::TimeEntry>> loaded = entries;
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<tolvik::TimeRun> shown = tolvik::shownTimeRuns(entries, QStringLiteral("u1"), now);
        const qint64 total = tolvik::taskTimeTotal(loaded, false, 0, tracking, shown, QStringLiteral("t1"), now);
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(total);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters[counter] = worstMs;
}

void sectionBenchBuildRows(benchmark::State& state)
{
    sectionBenchRun(state, false, "build_ms");
}
BENCHMARK(sectionBenchBuildRows)->Iterations(10)->Unit(benchmark::kMillisecond);

void sectionBenchTickRebuild(benchmark::State& state)
{
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1714557600);
    const std::vector<tolvik::TimeEntry> entries = sectionBenchEntries(now, true);
    const std::optional<tolvik::TimeEntry> tracking = entries.back();
    const QList<tolvik::TimeEntry> list(entries.cbegin(), entries.cend());
    tolvik::TaskTimeRuns runs;
    runs.update(&list);
    double worstMs = 0;
    qint64 tick = 0;
    for (auto _ : state) {
        const tolvik::Instant at = now.plusMicros(++tick * 30'000'000LL);
        const QList<tolvik::TimeEntry> fromStore = list;
        const auto start = std::chrono::steady_clock::now();
        runs.update(&fromStore);
        const std::vector<const tolvik::TimeRun*> shown = runs.shown(QStringLiteral("u1"), at);
        const qint64 total = runs.total(false, 0, tracking, shown, QStringLiteral("t1"), at);
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(total);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["tick_ms"] = worstMs;
}
BENCHMARK(sectionBenchTickRebuild)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("sectionBenchBuildRows", "build_ms", 30, "ms");
    tolvik::bench::benchTarget("sectionBenchTickRebuild", "tick_ms", 8, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
