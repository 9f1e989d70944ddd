// The task list's pure rules over 10,000 tasks in four tiers (each leaf has three
// levels of parents). Counters print each figure beside its target: filteredTasks
// with a search that keeps every task and a title sort <= 8 ms, myIssuesTree
// <= 8 ms; and the heap allocations of one run, which should stay well below one
// per task (the result lists and their growth only).
//
// The task workspace's grouping rules over a large store: 10,000 tasks under 3 levels of
// parents, grouped by assignee (<= 10 ms) and expanded into the row tree (<= 10 ms), and one drag
// among 1,000 siblings (<= 0.5 ms). Beyond the result lists no allocation is made per task: the
// counters print the heap allocations of one run and per task beside the times, and the page
// faults of one run: a task record is about 1.4 KB, so the groups' copies of 10,000 tasks fill
// about 14 MB of fresh pages whenever the allocator has handed the last run's memory back. The
// "heap_kept" runs (last, after the allocator is told to keep freed memory) show the same work
// without that first touch.
#include "bench_main.h"
#include "models/tasks/records/task.h"
#include "models/tasks/list/task_filters.h"
#include "models/tasks/list/task_grouping.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <sys/resource.h>

namespace {

std::atomic<long long> taskRulesBenchAllocations{0};

constexpr int kTaskRulesBenchCount = 10000;
// Titles as people write them: a few verbs and things, some in lower case.
constexpr const char* kTaskRulesBenchVerbs[] = {"Prepare", "review", "Send", "Draft", "fix", "Plan", "Check"};
constexpr const char* kTaskRulesBenchThings[] = {"report", "budget", "Roadmap", "hiring plan", "survey", "invoice",
                                                 "release", "board deck", "OKRs", "audit", "newsletter"};
const QString kTaskRulesBenchUser = QStringLiteral("user-1");

// 10 roots, 90 below them, 900 below those and 9,000 leaves; every third leaf
// is the user's, every other task another person's, so all upper tiers come in
// only as ancestors.
const QList<tolvik::Task>& taskRulesBenchTasks()
{
    static const QList<tolvik::Task> tasks = [] {
        QList<tolvik::Task> list;
        list.reserve(kTaskRulesBenchCount);
        const int tiers[] = {10, 90, 900, 9000};
        int firstOfTier = 0;
        int previousTier = 0;
        int n = 0;
        for (int tier = 0; tier < 4; ++tier) {
            for (int i = 0; i < tiers[tier]; ++i, ++n) {
                tolvik::Task task;
                task.edit().id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
                task.edit().title = QStringLiteral("%1 the quarterly %2 %3")
                                 .arg(QLatin1String(kTaskRulesBenchVerbs[n % 7]), QLatin1String(kTaskRulesBenchThings[n % 11]))
                                 .arg(n % 977);
                task.edit().description = QStringLiteral("Collect the numbers, write the summary and send it to the board.");
                task.edit().createdBy = kTaskRulesBenchUser;
                task.edit().createdAt = tolvik::Instant::fromSeconds(1767225600 + n % 500);
                task.edit().updatedAt = task->createdAt;
                task.edit().priority = tolvik::TaskPriority(n % 5);
                tolvik::TaskAssignment assignment;
                assignment.actorId = tier == 3 && n % 3 == 0 ? kTaskRulesBenchUser : QStringLiteral("user-2");
                assignment.userName = n % 3 == 0 ? QStringLiteral("Ann Lee") : QStringLiteral("Bo Chen");
                task.edit().questTeam = {assignment};
                if (tier > 0)
                    task.edit().parentLinkIds = {list[firstOfTier - previousTier + i % previousTier]->id};
                list.append(task);
            }
            previousTier = tiers[tier];
            firstOfTier += tiers[tier];
        }
        return list;
    }();
    return tasks;
}

void taskRulesBenchReport(benchmark::State& state, double totalMs, long allocations, double targetMs)
{
    const double perRun = totalMs / double(state.iterations());
    state.counters["ms_per_10k"] = perRun;
    state.counters["target_ms"] = targetMs;
    state.counters["within_target"] = perRun <= targetMs ? 1 : 0;
    state.counters["allocs_per_run"] = double(allocations) / double(state.iterations());
    state.counters["allocs_per_task"] = double(allocations) / double(state.iterations()) / kTaskRulesBenchCount;
}

void BM_TaskRulesFilteredSearchTitleSort10k(benchmark::State& state)
{
    const QList<tolvik::Task>& tasks = taskRulesBenchTasks();
    const tolvik::TaskFilters filters = tolvik::TaskFilters().copyWith(
        {.search = QStringLiteral("QUARTERLY"), .assignee = tolvik::TaskAssigneeFilter::all,
         .sortField = tolvik::TaskSortField::title, .sortDirection = tolvik::TaskSortDirection::asc});
    const std::optional<QString> user = kTaskRulesBenchUser;
    double totalMs = 0;
    long allocations = 0;
    qsizetype kept = 0;
    for (auto _ : state) {
        const long before = taskRulesBenchAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::Task> result = tolvik::filteredTasks(tasks, filters, user);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        allocations += taskRulesBenchAllocations.load() - before;
        kept = result.size();
        benchmark::DoNotOptimize(result);
    }
    if (kept == 0)
        state.SkipWithError("the search kept nothing");
    state.counters["kept"] = double(kept);
    taskRulesBenchReport(state, totalMs, allocations, 8);
}
BENCHMARK(BM_TaskRulesFilteredSearchTitleSort10k)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TaskRulesMyIssuesTree10k(benchmark::State& state)
{
    const QList<tolvik::Task>& tasks = taskRulesBenchTasks();
    QSet<QString> own;
    for (const tolvik::Task& task : tolvik::filteredTasks(tasks, tolvik::TaskFilters(), kTaskRulesBenchUser))
        own.insert(task->id);
    const auto idOf = [](const tolvik::Task& task) { return task->id; };
    const auto parentsOf = [](const tolvik::Task& task) -> const QStringList& { return task->parentLinkIds; };
    double totalMs = 0;
    long allocations = 0;
    qsizetype muted = 0;
    for (auto _ : state) {
        const long before = taskRulesBenchAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        auto tree = tolvik::myIssuesTree(tasks, own, idOf, parentsOf);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        allocations += taskRulesBenchAllocations.load() - before;
        muted = tree.muted.size();
        benchmark::DoNotOptimize(tree);
    }
    if (own.isEmpty() || muted == 0)
        state.SkipWithError("the fixture has no own tasks below other tasks");
    state.counters["own"] = double(own.size());
    state.counters["muted"] = double(muted);
    taskRulesBenchReport(state, totalMs, allocations, 8);
}
BENCHMARK(BM_TaskRulesMyIssuesTree10k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// Every heap allocation of the program counts; a run reads the difference.
void* operator new(std::size_t size)
{
    taskRulesBenchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

constexpr int kTaskGroupingBenchTasks = 10000;
constexpr int kTaskGroupingBenchSiblings = 1000;

// 10 projects, 100 goals under them, 1,000 milestones under those and the rest under the
// milestones: every leaf has 3 levels of parents. 40 people share the assignments.
struct TaskGroupingBenchStore
{
    QList<tolvik::Task> tasks;
    QList<tolvik::Task> topLevel;
    QHash<QString, QList<tolvik::Task>> childrenById;
    tolvik::GroupingContext context;
};

const TaskGroupingBenchStore& taskGroupingBenchStore()
{
    static const TaskGroupingBenchStore store = [] {
        TaskGroupingBenchStore s;
        s.tasks.reserve(kTaskGroupingBenchTasks);
        for (int i = 0; i < kTaskGroupingBenchTasks; ++i) {
            tolvik::Task task;
            task.edit().id = QStringLiteral("task-%1").arg(i);
            task.edit().title = QStringLiteral("Prepare the quarterly report %1").arg(i);
            task.edit().position = double((i * 7919) % kTaskGroupingBenchTasks);
            if (i % 9 != 0) {
                tolvik::TaskAssignment assignee;
                assignee.actorId = QStringLiteral("user-%1").arg(i % 40);
                assignee.userName = QStringLiteral(" Person %1 ").arg(i % 40);
                task.edit().questTeam = {assignee};
            }
            int parent = -1;
            if (i < 10)
                task.edit().planningRole = tolvik::TaskPlanningRole::project;
            else if (i < 110)
                parent = i % 10;
            else if (i < 1110)
                parent = 10 + i % 100;
            else
                parent = 110 + i % 1000;
            if (parent >= 0)
                task.edit().parentLinkIds = {QStringLiteral("task-%1").arg(parent)};
            s.tasks.append(task);
            if (parent < 0)
                s.topLevel.append(task);
            else
                s.childrenById[QStringLiteral("task-%1").arg(parent)].append(task);
        }
        s.context.tasks = s.tasks;
        s.context.currentUserId = QStringLiteral("user-3");
        return s;
    }();
    return store;
}

long taskGroupingBenchPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Measures one run: its time, heap allocations and page faults.
class TaskGroupingBenchRun
{
public:
    TaskGroupingBenchRun()
        : _allocations(taskRulesBenchAllocations.load()), _faults(taskGroupingBenchPageFaults()),
          _start(std::chrono::steady_clock::now())
    {
    }
    void addTo(double& totalMs, long long& allocations, long long& faults) const
    {
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
        allocations += taskRulesBenchAllocations.load() - _allocations;
        faults += taskGroupingBenchPageFaults() - _faults;
    }

private:
    long long _allocations;
    long _faults;
    std::chrono::steady_clock::time_point _start;
};

void taskGroupingBenchReport(benchmark::State& state, double totalMs, long long allocations, long long faults,
                             double targetMs, int perItems)
{
    const double runs = double(state.iterations());
    state.counters["page_faults_per_run"] = double(faults) / runs;
    state.counters["ms_per_run"] = totalMs / runs;
    state.counters["target_ms"] = targetMs;
    state.counters["within_target"] = totalMs / runs <= targetMs ? 1 : 0;
    state.counters["allocs_per_run"] = double(allocations) / runs;
    state.counters["allocs_per_item"] = double(allocations) / runs / double(perItems);
}

void BM_TaskGroupingByAssignee10k(benchmark::State& state)
{
    const TaskGroupingBenchStore& store = taskGroupingBenchStore();
    double totalMs = 0;
    long long allocations = 0;
    long long faults = 0;
    for (auto _ : state) {
        const TaskGroupingBenchRun run;
        QList<tolvik::TaskGroup> groups = tolvik::groupTasks(store.tasks, tolvik::TaskGroupBy::assignee, store.context);
        run.addTo(totalMs, allocations, faults);
        if (groups.size() != 41)
            state.SkipWithError("expected 40 people and Unassigned");
        benchmark::DoNotOptimize(groups);
    }
    taskGroupingBenchReport(state, totalMs, allocations, faults, 10, kTaskGroupingBenchTasks);
}

void BM_TaskGroupingTree10k(benchmark::State& state)
{
    const TaskGroupingBenchStore& store = taskGroupingBenchStore();
    double totalMs = 0;
    long long allocations = 0;
    long long faults = 0;
    for (auto _ : state) {
        const TaskGroupingBenchRun run;
        std::vector<tolvik::TaskTreeNode> tree = tolvik::buildTaskTree(store.topLevel, store.childrenById);
        run.addTo(totalMs, allocations, faults);
        if (tree.size() != 10 || tree[0].children.size() != 10 || tree[0].children[0].children.size() != 10)
            state.SkipWithError("the tree does not have the store's shape");
        benchmark::DoNotOptimize(tree);
    }
    taskGroupingBenchReport(state, totalMs, allocations, faults, 10, kTaskGroupingBenchTasks);
}

QList<tolvik::Task> taskGroupingBenchSiblings(bool duplicated)
{
    QList<tolvik::Task> siblings;
    siblings.reserve(kTaskGroupingBenchSiblings);
    for (int i = 0; i < kTaskGroupingBenchSiblings; ++i) {
        tolvik::Task task;
        task.edit().id = QStringLiteral("sib-%1").arg(i);
        task.edit().position = double(duplicated && i == 600 ? i : i + 1);
        siblings.append(task);
    }
    return siblings;
}

// arg 0: a midpoint write; arg 1: a duplicate position forces the renumbering.
void BM_TaskGroupingReorder1k(benchmark::State& state)
{
    const bool duplicated = state.range(0) == 1;
    const QList<tolvik::Task> siblings = taskGroupingBenchSiblings(duplicated);
    const QString moved = QStringLiteral("sib-900");
    const std::optional<QString> before = QStringLiteral("sib-100");
    double totalMs = 0;
    long long allocations = 0;
    long long faults = 0;
    for (auto _ : state) {
        const TaskGroupingBenchRun run;
        QList<tolvik::PositionWrite> writes = tolvik::reorderWrites(siblings, moved, before);
        run.addTo(totalMs, allocations, faults);
        if (writes.isEmpty() || (!duplicated && writes.size() != 1))
            state.SkipWithError("unexpected writes");
        benchmark::DoNotOptimize(writes);
    }
    state.SetLabel(duplicated ? "renumber" : "midpoint");
    taskGroupingBenchReport(state, totalMs, allocations, faults, 0.5, kTaskGroupingBenchSiblings);
}

// The allocator keeps what is freed from here on, so the later runs reuse the same pages.
void BM_TaskGroupingKeepHeap(benchmark::State& state)
{
    for (auto _ : state) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
    }
    state.SetLabel("heap_kept from here on");
}

BENCHMARK(BM_TaskGroupingByAssignee10k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TaskGroupingTree10k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TaskGroupingReorder1k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TaskGroupingKeepHeap)->Iterations(1);
BENCHMARK(BM_TaskGroupingByAssignee10k)->Name("BM_TaskGroupingByAssignee10k/heap_kept")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TaskGroupingTree10k)->Name("BM_TaskGroupingTree10k/heap_kept")->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
