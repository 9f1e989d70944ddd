// The task store's change rules over a 10,000-task store. Build in Release to mean anything.
// Each case prints its time per run beside its target (ms, target_ms, within_target):
//
// plan_batch: planTaskEventBatch of 1,000 events over 400 tasks (half of them the user's own,
// timed, so the local times are looked up through the store's index built on first need, as
// the store does). Target: <= 1 ms.
// server_task: taskStateWithServerTask of one task in the middle of the list, with one field an
// unsent write owns. Target: <= 2 ms.
// subtree: taskSubtreeIds of a root with 2,000 descendants (a binary tree, every 50th of them
// also linked to a second parent inside), the other 8,000 tasks in trees of their own.
// Target: <= 20 ms.
//
// move_cycle: the test a hierarchy move makes before it changes anything, on 10,000 tasks in one
// chain (each under the one before, with their resolved parents as the list read gives them), so
// every walk visits the whole chain: walk_ms is a task outside it moved under the chain's last
// task (no loop; ms is its mean), refused_ms the store's own moveHierarchy of the chain's first
// task under its last, refused before anything changes. Target: <= 5 ms each (worst run).
//
// Further cases of the store's change rules go below the last one, each with its target in this
// header and through taskChangesBenchReport.
#include "bench_timing.h"
#include "bench_main.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_event_plan.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_state_changes.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "services/tasks/task_service.h"
#include "utils/time/clock.h"

#include "bench_task_store.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr int kTaskChangesBenchCount = 10000;
constexpr int kTaskChangesBenchSubtree = 2000;
const QString kTaskChangesBenchUser = QStringLiteral("user-1");

QString taskChangesBenchId(int n)
{
    return QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
}

// task-00000 roots 2,000 descendants (task n under (n - 1) / 2); the rest hang in trees of 100
// under roots of their own. Children lists as the store builds them.
const tolvik::TaskState& taskChangesBenchState()
{
    static const tolvik::TaskState state = [] {
        tolvik::TaskState built;
        QList<tolvik::Task> list;
        list.reserve(kTaskChangesBenchCount);
        for (int n = 0; n < kTaskChangesBenchCount; ++n) {
            tolvik::TaskData task;
            task.id = taskChangesBenchId(n);
            task.title = QStringLiteral("Prepare the quarterly report %1").arg(n % 977);
            task.description = QStringLiteral("Collect the numbers, write the summary and send it to the board.");
            task.createdBy = kTaskChangesBenchUser;
            task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
            task.updatedAt = task.createdAt;
            task.teamId = QStringLiteral("workspace-1");
            if (n >= 1 && n <= kTaskChangesBenchSubtree) {
                task.parentLinkIds = {taskChangesBenchId((n - 1) / 2)};
                if (n % 50 == 0 && n > 2)
                    task.parentLinkIds.append(taskChangesBenchId(n / 2 - 1));
            } else if (n > kTaskChangesBenchSubtree && (n - kTaskChangesBenchSubtree) % 100 != 1) {
                task.parentLinkIds = {taskChangesBenchId(n - 1)};
            }
            list.append(tolvik::Task(std::move(task)));
        }
        built.tasks = list;
        built.subtasksByParent = tolvik::taskChildrenFromParentLinks(list, {});
        built.currentUserId = kTaskChangesBenchUser;
        return built;
    }();
    return state;
}

void taskChangesBenchReport(benchmark::State& state, double totalMs, double targetMs)
{
    const double perRun = totalMs / double(state.iterations());
    state.counters["ms"] = perRun;
    state.counters["target_ms"] = targetMs;
    state.counters["within_target"] = perRun <= targetMs ? 1 : 0;
}

QList<tolvik::TaskChangedEvent> taskChangesBenchEvents()
{
    QList<tolvik::TaskChangedEvent> events;
    events.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        tolvik::TaskChangedEvent event;
        const int n = (i * 7919) % 400 * 25; // 400 tasks spread over the list
        event.taskId = taskChangesBenchId(n);
        event.action = i % 97 == 0 ? QStringLiteral("deleted") : QStringLiteral("updated");
        event.actorId = i % 2 == 0 ? kTaskChangesBenchUser : QStringLiteral("user-2");
        event.updatedAt = tolvik::Instant::fromSeconds(1767225600 + n);
        events.append(event);
    }
    return events;
}

void BM_TaskChangesPlanBatch1000(benchmark::State& state)
{
    const tolvik::TaskState& store = taskChangesBenchState();
    const QList<tolvik::TaskChangedEvent> events = taskChangesBenchEvents();
    double totalMs = 0;
    tolvik::TaskEventPlan plan;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<QHash<QString, tolvik::Instant>> index;
        const tolvik::TaskUpdatedAtLookup lookup = [&](const QString& id) -> std::optional<tolvik::Instant> {
            if (!index) {
                index.emplace();
                index->reserve(store.tasks.size());
                for (const tolvik::Task& task : store.tasks)
                    if (!index->contains(task->id))
                        index->insert(task->id, task->updatedAt);
            }
            const auto found = index->constFind(id);
            return found == index->constEnd() ? std::nullopt : std::optional<tolvik::Instant>(*found);
        };
        plan = tolvik::planTaskEventBatch(events, store.currentUserId, lookup);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(plan);
    }
    if (!plan.catchUp && plan.refetchIds.isEmpty())
        state.SkipWithError("the plan read nothing");
    state.counters["removed"] = double(plan.removeIds.size());
    taskChangesBenchReport(state, totalMs, 1);
}
BENCHMARK(BM_TaskChangesPlanBatch1000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TaskChangesServerTask10k(benchmark::State& state)
{
    const tolvik::TaskState& store = taskChangesBenchState();
    tolvik::Task server = store.tasks.at(kTaskChangesBenchCount / 2);
    server.edit().title = QStringLiteral("Renamed elsewhere");
    server.edit().description = QStringLiteral("Changed elsewhere too");
    const QStringList owned{QStringLiteral("title")};
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::TaskState next = tolvik::taskStateWithServerTask(store, server, owned);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (next.tasks.at(kTaskChangesBenchCount / 2)->title == server->title)
            state.SkipWithError("the owned title was not kept");
        benchmark::DoNotOptimize(next);
    }
    taskChangesBenchReport(state, totalMs, 2);
}
BENCHMARK(BM_TaskChangesServerTask10k)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TaskChangesSubtree2000(benchmark::State& state)
{
    const tolvik::TaskState& store = taskChangesBenchState();
    double totalMs = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QSet<QString> ids = tolvik::taskSubtreeIds(store, taskChangesBenchId(0));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        found = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    if (found != kTaskChangesBenchSubtree + 1)
        state.SkipWithError("the subtree is not the root and its 2,000 descendants");
    state.counters["subtree"] = double(found);
    taskChangesBenchReport(state, totalMs, 20);
}
BENCHMARK(BM_TaskChangesSubtree2000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// ---- the move cycle test ----

namespace {

constexpr int kTaskMoveBenchCount = 10000;

QString taskMoveBenchId(int n)
{
    return QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
}

struct TaskMoveBenchTree
{
    QList<tolvik::Task> tasks;
    QHash<QString, QStringList> parents;
};

const TaskMoveBenchTree& taskMoveBenchTree()
{
    static const TaskMoveBenchTree tree = [] {
        TaskMoveBenchTree made;
        made.tasks.reserve(kTaskMoveBenchCount + 1);
        for (int n = 0; n < kTaskMoveBenchCount; ++n) {
            tolvik::TaskData task;
            task.id = taskMoveBenchId(n);
            task.title = QStringLiteral("Plan step %1").arg(n);
            task.createdBy = QStringLiteral("user-1");
            task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
            task.updatedAt = task.createdAt;
            if (n > 0) {
                task.parentLinkIds = {taskMoveBenchId(n - 1)};
                made.parents.insert(task.id, task.parentLinkIds);
            }
            made.tasks.append(tolvik::Task(std::move(task)));
        }
        tolvik::TaskData outside;
        outside.id = QStringLiteral("outside");
        outside.createdBy = QStringLiteral("user-1");
        made.tasks.append(tolvik::Task(std::move(outside)));
        return made;
    }();
    return tree;
}

void BM_TaskMoveCycleTest10k(benchmark::State& state)
{
    const TaskMoveBenchTree& tree = taskMoveBenchTree();
    // Nobody is signed in; a refused move never sends anything.
    tolvik::bench::SignedOutTaskStore signedOut;
    tolvik::TaskNotifier& store = signedOut.store;
    store.put(tree.tasks);
    const QString root = taskMoveBenchId(0);
    const QString deepest = taskMoveBenchId(kTaskMoveBenchCount - 1);

    double worstWalkMs = 0;
    double worstRefusedMs = 0;
    double totalWalkMs = 0;
    bool answersRight = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool loops = tolvik::taskMoveWouldCycle(tree.tasks, tree.parents, QStringLiteral("outside"), deepest);
        const double walkMs = tolvik::bench::msSince(start);
        start = std::chrono::steady_clock::now();
        QCoro::Task<bool> move = store.moves().moveHierarchy(root, std::nullopt, deepest, {.silent = true});
        const double refusedMs = tolvik::bench::msSince(start);
        answersRight = answersRight && !loops && move.isReady() && !QCoro::waitFor(std::move(move));
        state.SetIterationTime((walkMs + refusedMs) / 1000.0);
        worstWalkMs = std::max(worstWalkMs, walkMs);
        totalWalkMs += walkMs;
        worstRefusedMs = std::max(worstRefusedMs, refusedMs);
    }
    taskChangesBenchReport(state, totalWalkMs, 5);
    state.counters["walk_ms"] = worstWalkMs;
    state.counters["refused_ms"] = worstRefusedMs;
    if (!answersRight)
        state.SetLabel("wrong answer: the walk found a loop or the move was not refused at once");
    else
        state.SetLabel(worstWalkMs <= 5 && worstRefusedMs <= 5 ? "walk_ms <= 5, refused_ms <= 5: ok"
                                                               : "over target (walk_ms, refused_ms <= 5)");
}
BENCHMARK(BM_TaskMoveCycleTest10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
