// The task store and its cache at 10,000 tasks. Build in Release to mean anything.
//
// replace_scope: the task cache's replaceScope of a workspace of 10,000 tasks over the same
// scope's 10,000 rows, as a full read does. Target: replace_ms <= 500 with the work off the main
// thread: main_cpu_ms is the main thread's own CPU time over the call (under one frame, 16 ms) and
// main_longest_ms its longest stretch without an event-loop turn (on a loaded machine this also
// counts waits for a free core).
// cache_read: the cached workspace of 10,000 tasks read back, as hydration does first.
#include "database/cache/app_databases_path.h"
#include "database/tasks/task_cache_helper.h"
#include "models/tasks/task.h"
#include "utils/time/clock.h"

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

double taskStoreBenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest stretch the main thread's event loop went without a turn while it is alive.
class TaskStoreBenchGaps
{
public:
    TaskStoreBenchGaps()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _longestMs = std::max(_longestMs, _since.restart()); });
        _since.start();
        _timer.start();
    }
    qint64 longestMs() const { return std::max(_longestMs, _since.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _longestMs = 0;
};

struct TaskStoreBenchCache
{
    QTemporaryDir dir;
    tolvik::TaskCacheHelper cache{tolvik::Clock::instance()};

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
    const QString user = QStringLiteral("user-1");
    const QList<tolvik::Task>& tasks = taskStoreBenchTasks();
    QCoro::waitFor(db.cache.replaceScope(tasks, scope, user));
    double worstMs = 0;
    double worstCpuMs = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = taskStoreBenchThreadCpuMs();
        qint64 gap = 0;
        {
            TaskStoreBenchGaps gaps;
            QCoro::waitFor(db.cache.replaceScope(tasks, scope, user));
            gap = gaps.longestMs();
        }
        const double cpu = taskStoreBenchThreadCpuMs() - cpuStart;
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
    const QString user = QStringLiteral("user-1");
    QCoro::waitFor(db.cache.replaceScope(taskStoreBenchTasks(), scope, user));
    double worstMs = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 gap = 0;
        {
            TaskStoreBenchGaps gaps;
            const QList<tolvik::Task> read = QCoro::waitFor(db.cache.getTasks(scope, user));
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
