// The time tracking store on the UI thread. Build in Release to mean anything.
//
// upsert: a store holding 5,000 loaded entries over 200 tasks (25 a task, read from their
// snapshots) takes an edit of one entry: the edited entry is put in its task's list at once (the
// whole state copied, the list re-sorted, the state published, the task's snapshot written) and,
// the service being unreachable here, put back the same way when the edit fails. The figure is
// one such upsert: the edit's own time halved when the failure came back within the call (the
// two upserts, plus the failure's throw), else the whole of it. Target: upsert_ms <= 2.
//
// hydrate: a new store's "time:running" snapshot of 200 entries (80 running, 80 paused, 40
// tracking) arriving from the cache: read into the three live lists and published.
// Target: hydrate_ms <= 10.
#include "bench_main.h"
#include "database/wallet/snapshot_cache.h"
#include "models/time_tracking/time_entry.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "services/backend/backend_json_client.h"
#include "services/time_tracking/time_entries_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kTimeStoreTasks = 200;
constexpr int kTimeStoreEntriesPerTask = 25;

std::string timeStoreBenchTime(int minutes)
{
    char text[40];
    std::snprintf(text, sizeof text, "2025-03-%02dT%02d:%02d:00.000Z", 1 + (minutes / 1440) % 28, (minutes / 60) % 24,
                  minutes % 60);
    return text;
}

tolvik::Json timeStoreBenchEntry(int n, int task, bool running = false)
{
    using tolvik::Json;
    const int start = n * 11;
    const bool tracked = n % 4 == 3;
    Json entry{{"id", "e" + std::to_string(n)},
               {"user_id", "u1"},
               {"team_id", "team"},
               {"started_at", timeStoreBenchTime(start)},
               {"ended_at", running ? Json() : Json(timeStoreBenchTime(start + 9))},
               {"minutes", 9},
               {"source", tracked ? "activity" : "timer"},
               {"note", n % 3 == 0 ? Json("Reviewed the layout " + std::to_string(n)) : Json()},
               {"allocations", Json::array({Json{{"task_id", "t" + std::to_string(task)}, {"minutes", 9}, {"note", nullptr}}})},
               {"apps", Json::array({Json{{"app_id", "code"}, {"name", "Code"}, {"minutes", 9},
                                          {"spans", Json::array({Json::array({timeStoreBenchTime(start), timeStoreBenchTime(start + 9)})})}}})},
               {"project", Json{{"id", "p1"}, {"title", "Launch"}}}};
    if (running)
        entry["is_running"] = true;
    return entry;
}

// Snapshots in memory that answer at once, except the live lists' when a gate holds them.
class TimeStoreBenchCache final : public tolvik::SnapshotCache
{
public:
    QCoro::Task<std::optional<tolvik::Json>> read(QString key) override
    {
        if (key == QLatin1String(tolvik::TimeTrackingNotifier::kRunningKey) && runningGate) {
            const tolvik::Completer<std::optional<tolvik::Json>> gate = *runningGate;
            co_return co_await gate.task();
        }
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<tolvik::Json>(it->second);
    }
    QCoro::Task<void> save(QString key, tolvik::Json value) override
    {
        values[key] = std::move(value);
        co_return;
    }

    std::map<QString, tolvik::Json> values;
    std::optional<tolvik::Completer<std::optional<tolvik::Json>>> runningGate;
};

struct TimeStoreBenchStore
{
    TimeStoreBenchCache cache;
    tolvik::TimeEntriesService service{tolvik::BackendJsonClient::signedOut(), [] { return QStringLiteral("UTC"); }};

    tolvik::TimeTrackingDeps deps()
    {
        tolvik::TimeTrackingDeps made;
        made.userId = QStringLiteral("u1");
        made.service = &service;
        made.cache = &cache;
        made.random = [](qint64) { return qint64(0); };
        return made;
    }
};

void BM_TimeStoreUpsertInto5000(benchmark::State& state)
{
    TimeStoreBenchStore bench;
    for (int task = 0; task < kTimeStoreTasks; ++task) {
        tolvik::Json entries = tolvik::Json::array();
        for (int k = 0; k < kTimeStoreEntriesPerTask; ++k)
            entries.push_back(timeStoreBenchEntry(task * kTimeStoreEntriesPerTask + k, task));
        bench.cache.values[tolvik::TimeTrackingNotifier::taskKey(QStringLiteral("t%1").arg(task))] =
            tolvik::Json{{"entries", std::move(entries)}, {"partial", false}};
    }
    tolvik::TimeTrackingNotifier store(bench.deps());
    for (int task = 0; task < kTimeStoreTasks; ++task) {
        auto load = store.loadTask(QStringLiteral("t%1").arg(task));
        while (!load.isReady())
            QCoreApplication::processEvents();
    }
    std::size_t held = 0;
    for (const auto& [taskId, list] : store.state().entriesByTask)
        held += list.size();
    if (held != std::size_t(kTimeStoreTasks * kTimeStoreEntriesPerTask)) {
        state.SkipWithError("the store does not hold the 5,000 entries");
        return;
    }
    // An entry in the middle of a task in the middle of the map.
    const tolvik::TimeEntry edited = store.state().entriesByTask.at(QStringLiteral("t100")).at(12);
    std::vector<double> upserts;
    int withinCall = 0;
    int n = 0;
    for (auto _ : state) {
        tolvik::TimeEntryEdit change;
        change.note = QStringLiteral("Edited %1").arg(++n);
        const auto start = std::chrono::steady_clock::now();
        auto edit = store.edit(edited, change);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const bool settled = edit.isReady();
        upserts.push_back(settled ? ms / 2 : ms);
        withinCall += settled ? 1 : 0;
        state.PauseTiming();
        while (!edit.isReady())
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(upserts.begin(), upserts.end());
    state.counters["upsert_ms"] = upserts[upserts.size() / 2];
    state.counters["worst_upsert_ms"] = upserts.back();
    state.counters["failed_within_call"] = double(withinCall) / double(upserts.size());
}
BENCHMARK(BM_TimeStoreUpsertInto5000)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TimeStoreHydrateRunning200(benchmark::State& state)
{
    using tolvik::Json;
    Json running = Json::array();
    Json paused = Json::array();
    Json tracking = Json::array();
    for (int n = 0; n < 200; ++n) {
        if (n < 80)
            running.push_back(timeStoreBenchEntry(n, n % kTimeStoreTasks, true));
        else if (n < 160)
            paused.push_back(timeStoreBenchEntry(n, n % kTimeStoreTasks));
        else
            tracking.push_back(timeStoreBenchEntry(n, n % kTimeStoreTasks, true));
    }
    const Json snapshot{{"running", running}, {"paused", paused}, {"tracking", tracking}};
    std::vector<double> runs;
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TimeStoreBenchStore bench;
        tolvik::Completer<std::optional<Json>> gate;
        bench.cache.runningGate = gate;
        auto store = std::make_unique<tolvik::TimeTrackingNotifier>(bench.deps());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        gate.complete(snapshot);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        shown = store->state().running.size() + store->state().paused.size() + store->state().tracking.size();
        state.PauseTiming();
        store.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (shown != 200) {
        state.SkipWithError("the snapshot did not hydrate the 200 entries");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["hydrate_ms"] = runs[runs.size() / 2];
    state.counters["worst_hydrate_ms"] = runs.back();
}
BENCHMARK(BM_TimeStoreHydrateRunning200)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("BM_TimeStoreUpsertInto5000", "upsert_ms", 2, "ms");
    tolvik::bench::benchTarget("BM_TimeStoreHydrateRunning200", "hydrate_ms", 10, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
