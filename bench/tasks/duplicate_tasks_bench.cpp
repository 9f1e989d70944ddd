// findDuplicateTaskGroups over a store of 10,000 top-level tasks, 300 of which share a title with
// another (100 groups of 3, titles differing in case and outer blanks), the rest unique.
// Target: ms_per_run <= 4. Build in Release to mean anything.
#include "bench_verdicts.h"
#include "models/tasks/list/duplicate_task_titles.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kDuplicateBenchCount = 10000;
constexpr int kDuplicateBenchGroups = 100;
constexpr double kDuplicateBenchTargetMs = 4.0;

QList<tolvik::Task> duplicateBenchTasks()
{
    QList<tolvik::Task> tasks;
    tasks.reserve(kDuplicateBenchCount);
    for (int n = 0; n < kDuplicateBenchCount; ++n) {
        tolvik::Task task;
        task.edit().id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
        const int copy = n % 100; // three of every hundred tasks repeat a title
        if (copy < 3) {
            const int group = (n / 100) % kDuplicateBenchGroups;
            const QString title = QStringLiteral("Prepare the quarterly report %1").arg(group);
            task.edit().title = copy == 0 ? title : copy == 1 ? QStringLiteral("  ") + title.toLower() : title.toUpper();
        } else {
            task.edit().title = QStringLiteral("Review the hiring plan for %1").arg(n);
        }
        task.edit().priority = n % 5 == 0 ? tolvik::TaskPriority::none : tolvik::TaskPriority::medium;
        task.edit().createdAt = tolvik::Instant::fromSeconds(1735732800 + n);
        tasks.append(task);
    }
    return tasks;
}

void BM_FindDuplicateTaskGroups10k(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = duplicateBenchTasks();
    double totalMs = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::DuplicateTaskGroup> found = tolvik::findDuplicateTaskGroups(tasks);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        groups = found.size();
        benchmark::DoNotOptimize(found);
    }
    const double perRun = totalMs / double(state.iterations());
    state.counters["groups"] = double(groups);
    state.counters["ms_per_run"] = perRun;
    state.counters["target_ms"] = kDuplicateBenchTargetMs;
    state.counters["within_target"] = perRun <= kDuplicateBenchTargetMs ? 1 : 0;
}

} // namespace

BENCHMARK(BM_FindDuplicateTaskGroups10k)->Unit(benchmark::kMillisecond)->Iterations(50);
int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_FindDuplicateTaskGroups10k", "ms_per_run", 4, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
