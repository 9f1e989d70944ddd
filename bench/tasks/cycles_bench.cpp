// Cycle progress over a store of 10,000 tasks. Build in Release to mean anything.
//
// compute_progress: computeCycleProgress over 10,000 tasks of mixed status and estimates.
// Target: compute_ms <= 1 (worst of the runs, in the thread's own CPU time: a wait for a core on a busy machine is not the work's;
// worst_wall_ms beside it).
//
// one_edit: one task's status changed in a 10,000-task store whose tasks sit in 20 cycles, each
// cycle's tasks and progress watched, from the store's put until every watched value is fresh.
// Target: edit_ms <= 5 (worst of the runs); progress_evaluations per edit is 1 (only the edited
// task's cycle computes its progress again).
#include "bench_main.h"
#include "bench_timing.h"
#include "models/cycles/cycle_progress.h"
#include "models/tasks/records/task.h"
#include "providers/cycles/cycles_state.h"
#include "providers/cycle_tasks/cycle_task_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "utils/time/clock.h"

#include "bench_task_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kCyclesBenchTasks = 10000;
constexpr int kCyclesBenchCycles = 20;

QString cyclesBenchCycleId(int n)
{
    return QStringLiteral("cycle-%1").arg(n);
}

QList<tolvik::Task> cyclesBenchTasks()
{
    QList<tolvik::Task> list;
    list.reserve(kCyclesBenchTasks);
    for (int n = 0; n < kCyclesBenchTasks; ++n) {
        tolvik::TaskData task;
        task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Quest %1").arg(n);
        task.createdBy = QStringLiteral("user-1");
        task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
        task.updatedAt = task.createdAt;
        task.status = tolvik::TaskStatus(n % 6);
        if (n % 3)
            task.estimatedHours = double(n % 7) / 2;
        if (n % 11 == 0)
            task.confirmationState = QStringLiteral("pending");
        if (n % 10)
            task.cycleId = cyclesBenchCycleId(n % kCyclesBenchCycles);
        list.append(tolvik::Task(std::move(task)));
    }
    return list;
}

void BM_CycleComputeProgress10k(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = cyclesBenchTasks();
    double worstMs = 0;
    double worstWallMs = 0;
    double percent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = tolvik::bench::threadCpuMs();
        const tolvik::CycleProgress progress = tolvik::computeCycleProgress(tasks, 1.0);
        const double cpuMs = tolvik::bench::threadCpuMs() - cpuStart;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(progress);
        percent = progress.percentComplete;
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, cpuMs);
        worstWallMs = std::max(worstWallMs, ms);
    }
    state.counters["compute_ms"] = worstMs;
    state.counters["worst_wall_ms"] = worstWallMs;
    state.counters["percent"] = percent;
    state.SetLabel(worstMs <= 1 ? "compute_ms <= 1: ok" : "over target (compute_ms <= 1)");
}
BENCHMARK(BM_CycleComputeProgress10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// A window scope with its own store of the 10,000 tasks and every cycle's tasks and progress listened to.
struct CyclesBenchWindow
{
    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    QObject context;

    CyclesBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::cycleTaskProvidersInScope();
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, QStringLiteral("user-1")));
        // No workspace settings here: the default hour counts, as while they are not known.
        overrides.push_back(tolvik::cycleDefaultEstimateHoursProvider.overrideWithValue(1.0));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        store().put(cyclesBenchTasks());
        for (int n = 0; n < kCyclesBenchCycles; ++n) {
            tolvik::listen(scope->read(tolvik::tasksInCycleProvider(cyclesBenchCycleId(n))), &context, [](const auto&) {});
            tolvik::listen(scope->read(tolvik::cycleProgressProvider(cyclesBenchCycleId(n))), &context, [](const auto&) {});
        }
        QCoreApplication::processEvents();
    }

    tolvik::TaskNotifier& store() { return scope->read(tolvik::taskProvider); }

    quint64 progressEvaluations()
    {
        quint64 runs = 0;
        for (int n = 0; n < kCyclesBenchCycles; ++n)
            runs += scope->read(tolvik::cycleProgressProvider(cyclesBenchCycleId(n))).evaluations();
        return runs;
    }
};

void BM_CycleOneEditIn10kStore20Cycles(benchmark::State& state)
{
    CyclesBenchWindow window;
    const int index = kCyclesBenchTasks / 2 + 1;
    const QString cycleId = *window.store().state().tasks[index]->cycleId;
    double worstMs = 0;
    int runs = 0;
    const quint64 before = window.progressEvaluations();
    for (auto _ : state) {
        tolvik::Task edited = window.store().state().tasks[index];
        edited.edit().status = runs % 2 ? tolvik::TaskStatus::todo : tolvik::TaskStatus::done;
        const auto start = std::chrono::steady_clock::now();
        window.store().put({edited});
        // Delivery runs in the put's turn; reading makes sure every watched value is fresh.
        const double percent = window.scope->read(tolvik::cycleProgressProvider(cycleId)).state().percentComplete;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(percent);
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        ++runs;
    }
    const double perEdit = double(window.progressEvaluations() - before) / std::max(1, runs);
    state.counters["edit_ms"] = worstMs;
    state.counters["progress_evaluations"] = perEdit;
    state.SetLabel(worstMs <= 5 && perEdit <= 1 ? "edit_ms <= 5, progress_evaluations <= 1: ok"
                                                : "over target (edit_ms <= 5, progress_evaluations <= 1)");
}
BENCHMARK(BM_CycleOneEditIn10kStore20Cycles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_CycleComputeProgress10k", "compute_ms", 1, "ms");
    tolvik::bench::benchTarget("BM_CycleOneEditIn10kStore20Cycles", "edit_ms", 5, "ms");
    tolvik::bench::benchTarget("BM_CycleOneEditIn10kStore20Cycles", "progress_evaluations", 1, "");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
