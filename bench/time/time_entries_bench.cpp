// Reading time entries and grouping them into runs. Build in Release to mean anything.
//
// read_pages: timeEntriesFromJson of ten pages of 500 entries, each with an allocation, an app
// with a span, a match and a project, one in three resuming the one before.
// Target: read_ms <= 60 (worst of the runs).
//
// group_runs: groupTimeRuns of 5,000 such entries of which 500 are agent entries beside tracked
// activity on the same tasks.
// Target: group_ms <= 25 (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/time_run.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string timeBenchTime(int minutes)
{
    char text[40];
    std::snprintf(text, sizeof text, "2025-03-%02dT%02d:%02d:00.000Z", 1 + (minutes / 1440) % 28, (minutes / 60) % 24,
                  minutes % 60);
    return text;
}

tolvik::Json timeBenchEntry(int n)
{
    using tolvik::Json;
    const int start = n * 7;
    const bool agent = n % 10 == 9;
    const bool tracked = n % 10 >= 5;
    Json entry{{"id", "e" + std::to_string(n)},
               {"user_id", "u1"},
               {"team_id", "team"},
               {"started_at", timeBenchTime(start)},
               {"ended_at", timeBenchTime(start + 5)},
               {"minutes", 5},
               {"source", agent ? "agent" : tracked ? "activity" : "timer"},
               {"allocations", Json::array({Json{{"task_id", "t" + std::to_string(n % 40)}, {"minutes", 5}, {"note", nullptr}}})},
               {"apps", Json::array({Json{{"app_id", "code"}, {"name", "Code"}, {"minutes", 5},
                                          {"spans", Json::array({Json::array({timeBenchTime(start), timeBenchTime(start + 5)})})}}})},
               {"match", Json{{"reason", "jev"}, {"suggestions", Json::array()}, {"activity", "a" + std::to_string(n / 10)}}},
               {"project", Json{{"id", "p1"}, {"title", "Launch"}}}};
    if (n % 3 != 0 && !agent)
        entry["resumed_from_id"] = "e" + std::to_string(n - 1);
    return entry;
}

std::vector<tolvik::Json> timeBenchPages()
{
    std::vector<tolvik::Json> pages;
    for (int page = 0; page < 10; ++page) {
        tolvik::Json data = tolvik::Json::array();
        for (int n = 0; n < 500; ++n)
            data.push_back(timeBenchEntry(page * 500 + n));
        pages.push_back(tolvik::Json{{"data", std::move(data)}, {"next_cursor", nullptr}});
    }
    return pages;
}

void timeBenchReadPages(benchmark::State& state)
{
    const std::vector<tolvik::Json> pages = timeBenchPages();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<tolvik::TimeEntry> entries;
        for (const tolvik::Json& page : pages) {
            std::vector<tolvik::TimeEntry> read = tolvik::timeEntriesFromJson(page, "data");
            entries.insert(entries.end(), read.begin(), read.end());
        }
        benchmark::DoNotOptimize(entries);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["read_ms"] = worstMs;
}
BENCHMARK(timeBenchReadPages)->Iterations(10)->Unit(benchmark::kMillisecond);

void timeBenchGroupRuns(benchmark::State& state)
{
    std::vector<tolvik::TimeEntry> entries;
    for (const tolvik::Json& page : timeBenchPages()) {
        std::vector<tolvik::TimeEntry> read = tolvik::timeEntriesFromJson(page, "data");
        entries.insert(entries.end(), read.begin(), read.end());
    }
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<tolvik::TimeRun> runs = tolvik::groupTimeRuns(entries);
        benchmark::DoNotOptimize(runs);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["group_ms"] = worstMs;
}
BENCHMARK(timeBenchGroupRuns)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("timeBenchReadPages", "read_ms", 60, "ms");
    tolvik::bench::benchTarget("timeBenchGroupRuns", "group_ms", 25, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
