// The task store and its cache at 10,000 tasks. Build in Release to mean anything.
//
// hydrate: a window's task store filling itself from 10,000 cached tasks (and their parent links)
// at start, as a window opened offline or before its first read does. Target: hydrate_ms <= 400
// from the store's making to the list shown, main_longest_ms <= 16.
//
// memory: the heap a store holds with those 10,000 tasks (decoded from the cache, with their
// children lists) over an empty store. Target: store_mb <= 60.
//
// replace_scope: the task cache's replaceScope of a workspace of 10,000 tasks over the same
// scope's 10,000 rows, as a full read does. Target: replace_ms <= 500 with the work off the main
// thread: main_cpu_ms is the main thread's own CPU time over the call (under one frame, 16 ms) and
// main_longest_ms its longest stretch without an event-loop turn (on a loaded machine this also
// counts waits for a free core).
// cache_read: the cached workspace of 10,000 tasks read back, as hydration does first.
#include "bench_main.h"
#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "bench_memory.h"
#include "bench_timing.h"
#include "models/tasks/records/task.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "services/tasks/task_service.h"
#include "utils/time/clock.h"

#include "bench_task_store.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr int kTaskStoreBenchCount = 10000;

const QList<tolvik::Task>& taskStoreBenchTasks()
{
    static const QList<tolvik::Task> tasks = [] {
        QList<tolvik::Task> list;
        list.reserve(kTaskStoreBenchCount);
        for (int n = 0; n < kTaskStoreBenchCount; ++n) {
            tolvik::TaskData task;
            task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
            task.title = QStringLiteral("Prepare the quarterly report %1").arg(n % 977);
            task.description = QStringLiteral("Collect the numbers, write the summary and send it to the board.");
            task.createdBy = QStringLiteral("user-1");
            task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
            task.updatedAt = task.createdAt;
            task.priority = tolvik::TaskPriority(n % 5);
            task.teamId = QStringLiteral("workspace-1");
            tolvik::TaskAssignment assignment;
            assignment.id = QStringLiteral("a-%1").arg(n);
            assignment.taskId = task.id;
            assignment.actorId = n % 3 == 0 ? QStringLiteral("user-1") : QStringLiteral("user-2");
            assignment.userName = n % 3 == 0 ? QStringLiteral("Ann Lee") : QStringLiteral("Bo Chen");
            assignment.assignedAt = task.createdAt;
            assignment.assignedBy = QStringLiteral("user-1");
            task.questTeam = {assignment};
            if (n >= 100)
                task.parentLinkIds = {list[n % 100]->id};
            list.append(tolvik::Task(std::move(task)));
        }
        return list;
    }();
    return tasks;
}

struct TaskStoreBenchCache
{
    QTemporaryDir dir;
    tolvik::TaskCacheHelper cache{QStringLiteral("user-1"), tolvik::Clock::instance()};

    TaskStoreBenchCache() { tolvik::setAppDatabasesPathForTesting(dir.path()); }
    ~TaskStoreBenchCache()
    {
        QCoro::waitFor(cache.close());
        tolvik::setAppDatabasesPathForTesting(QString());
    }
};

void BM_TaskStoreReplaceScope10k(benchmark::State& state)
{
    TaskStoreBenchCache db;
    const QString scope = QStringLiteral("workspace-1");
    const QList<tolvik::Task>& tasks = taskStoreBenchTasks();
    QCoro::waitFor(db.cache.replaceScope(tasks, scope));
    double worstMs = 0;
    double worstCpuMs = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = tolvik::bench::threadCpuMs();
        qint64 gap = 0;
        {
            tolvik::bench::MainThreadGaps gaps(1);
            QCoro::waitFor(db.cache.replaceScope(tasks, scope));
            gap = gaps.longestMs();
        }
        const double cpu = tolvik::bench::threadCpuMs() - cpuStart;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        worstCpuMs = std::max(worstCpuMs, cpu);
        worstGapMs = std::max(worstGapMs, gap);
    }
    state.counters["replace_ms"] = worstMs;
    state.counters["main_cpu_ms"] = worstCpuMs;
    state.counters["main_longest_ms"] = double(worstGapMs);
    state.SetLabel(worstMs <= 500 && worstCpuMs <= 16 ? "replace_ms <= 500, main_cpu_ms <= 16: ok"
                                                       : "over target (replace_ms <= 500, main_cpu_ms <= 16)");
}
BENCHMARK(BM_TaskStoreReplaceScope10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What hydration reads first: the cached workspace of 10,000 tasks decoded (on the pool).
// read_ms is the whole call; main_longest_ms the longest main-thread stretch without a turn.
void BM_TaskStoreCacheRead10k(benchmark::State& state)
{
    TaskStoreBenchCache db;
    const QString scope = QStringLiteral("workspace-1");
    QCoro::waitFor(db.cache.replaceScope(taskStoreBenchTasks(), scope));
    double worstMs = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 gap = 0;
        {
            tolvik::bench::MainThreadGaps gaps(1);
            const QList<tolvik::Task> read = QCoro::waitFor(db.cache.getTasks(scope));
            benchmark::DoNotOptimize(read.size());
            gap = gaps.longestMs();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        worstGapMs = std::max(worstGapMs, gap);
    }
    state.counters["read_ms"] = worstMs;
    state.counters["main_longest_ms"] = double(worstGapMs);
}
BENCHMARK(BM_TaskStoreCacheRead10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A cache holding the bench's workspace for its user, links included.
struct TaskStoreBenchFilledCache : TaskStoreBenchCache
{
    const QString scope = QStringLiteral("workspace-1");
    const QString user = QStringLiteral("user-1");

    TaskStoreBenchFilledCache()
    {
        QMap<QString, QStringList> links;
        for (const tolvik::Task& task : taskStoreBenchTasks()) {
            if (!task->parentLinkIds.isEmpty())
                links.insert(task->id, task->parentLinkIds);
        }
        QCoro::waitFor(cache.replaceScope(taskStoreBenchTasks(), scope));
        QCoro::waitFor(cache.saveParentLinks(links));
    }

    std::unique_ptr<tolvik::TaskNotifier> makeStore(tolvik::AccountSlots& slots)
    {
        tolvik::TaskNotifierDeps deps;
        deps.clock = &tolvik::Clock::instance();
        deps.scheduler = &tolvik::Scheduler::instance();
        deps.slots = &slots;
        deps.cache = &cache;
        deps.workspaceId = [scope = scope] { return std::optional<QString>(scope); };
        deps.signedInUserId = [user = user] { return std::optional<QString>(user); };
        return std::make_unique<tolvik::TaskNotifier>(std::move(deps));
    }
};

// Turns the event loop until the store shows `count` tasks (at most 10 s).
void taskStoreBenchWaitForTasks(const tolvik::TaskNotifier& store, qsizetype count)
{
    QElapsedTimer waited;
    waited.start();
    while (store.state().tasks.size() != count && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_TaskStoreHydrate10k(benchmark::State& state)
{
    TaskStoreBenchFilledCache db;
    tolvik::AccountSlots slots;
    double worstMs = 0;
    qint64 worstGapMs = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        std::unique_ptr<tolvik::TaskNotifier> store;
        qint64 gap = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            tolvik::bench::MainThreadGaps gaps(1);
            store = db.makeStore(slots);
            taskStoreBenchWaitForTasks(*store, kTaskStoreBenchCount);
            gap = gaps.longestMs();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        shown = store->state().tasks.size();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        worstGapMs = std::max(worstGapMs, gap);
        // Dropped off the clock: closing is not part of the start.
        store.reset();
    }
    // The cache's own share of it: reading and decoding the rows.
    const auto readStart = std::chrono::steady_clock::now();
    QCoro::waitFor(db.cache.getTasks(db.scope));
    state.counters["cache_read_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - readStart).count();
    state.counters["hydrate_ms"] = worstMs;
    state.counters["main_longest_ms"] = double(worstGapMs);
    state.counters["tasks_shown"] = double(shown);
    state.SetLabel(shown == kTaskStoreBenchCount && worstMs <= 400 && worstGapMs <= 16
                       ? "hydrate_ms <= 400, main_longest_ms <= 16: ok"
                       : "over target (hydrate_ms <= 400, main_longest_ms <= 16, all 10,000 shown)");
}
BENCHMARK(BM_TaskStoreHydrate10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_TaskStoreMemory10k(benchmark::State& state)
{
    TaskStoreBenchFilledCache db;
    tolvik::AccountSlots slots;
    double worstMb = 0;
    for (auto _ : state) {
        // The cache's own pages are warm before either figure is taken.
        QCoro::waitFor(db.cache.getTasks(db.scope));
        malloc_trim(0);
        const double emptyMb = tolvik::bench::heapInUseMb();
        std::unique_ptr<tolvik::TaskNotifier> store = db.makeStore(slots);
        taskStoreBenchWaitForTasks(*store, kTaskStoreBenchCount);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double fullMb = tolvik::bench::heapInUseMb();
        worstMb = std::max(worstMb, fullMb - emptyMb);
        store.reset();
    }
    state.counters["store_mb"] = worstMb;
    state.SetLabel(worstMb <= 60 ? "store_mb <= 60: ok" : "over target (store_mb <= 60)");
}
BENCHMARK(BM_TaskStoreMemory10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The store's timers never fire: the bench measures one edit, not the chain's retries and the
// saved indicator's return to idle.
// optimistic_edit: one title edit on a store of 10,000 tasks, up to where it waits for the
// backend: the task patched in a copy of the state, the saving indicator set, and every change
// signal delivered to a listener. Target: edit_ms <= 2 (worst of the runs).
void BM_TaskStoreOptimisticEdit10k(benchmark::State& state)
{
    // Nobody is signed in: each send fails at once and the edit is rolled back after the timing.
    tolvik::bench::SignedOutTaskStore signedOut;
    tolvik::TaskNotifier& store = signedOut.store;
    store.put(taskStoreBenchTasks());
    int signals = 0;
    QObject::connect(&store, &tolvik::StateNotifierBase::changed, [&signals, &store] {
        signals += store.state().tasks.size() > 0 ? 1 : 0;
    });
    const QString editedId = taskStoreBenchTasks()[kTaskStoreBenchCount / 2]->id;
    double worstMs = 0;
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Edited %1").arg(runs);
        const auto start = std::chrono::steady_clock::now();
        QCoro::Task<bool> edit =
            store.edits().updateTask(editedId, tolvik::TaskPatchMap{{QStringLiteral("title"), tolvik::Json(title.toStdString())}});
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        ++runs;
        // The failed send and its rollback, outside the timing.
        static_cast<void>(QCoro::waitFor(std::move(edit)));
    }
    state.counters["edit_ms"] = worstMs;
    state.counters["mean_edit_ms"] = runs ? totalMs / runs : 0.0;
    state.counters["change_signals"] = double(signals);
    state.SetLabel(worstMs <= 2 ? "edit_ms <= 2: ok" : "over target (edit_ms <= 2)");
}
BENCHMARK(BM_TaskStoreOptimisticEdit10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TaskStoreHydrate10k", "hydrate_ms", 400, "ms");
    tolvik::bench::benchTarget("BM_TaskStoreHydrate10k", "main_longest_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_TaskStoreMemory10k", "store_mb", 60, "MB");
    tolvik::bench::benchTarget("BM_TaskStoreReplaceScope10k", "replace_ms", 500, "ms");
    tolvik::bench::benchTarget("BM_TaskStoreReplaceScope10k", "main_cpu_ms", 16, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
