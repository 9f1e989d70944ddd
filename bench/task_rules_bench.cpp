// The task list's pure rules over 10,000 tasks in four tiers (each leaf has three
// levels of parents). Counters print each figure beside its target: filteredTasks
// with a search that keeps every task and a title sort <= 8 ms, myIssuesTree
// <= 8 ms; and the heap allocations of one run, which should stay well below one
// per task (the result lists and their growth only).
#include "models/tasks/task.h"
#include "models/tasks/task_filters.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> taskRulesBenchAllocations{0};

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
                task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
                task.title = QStringLiteral("%1 the quarterly %2 %3")
                                 .arg(QLatin1String(kTaskRulesBenchVerbs[n % 7]), QLatin1String(kTaskRulesBenchThings[n % 11]))
                                 .arg(n % 977);
                task.description = QStringLiteral("Collect the numbers, write the summary and send it to the board.");
                task.createdBy = kTaskRulesBenchUser;
                task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n % 500);
                task.updatedAt = task.createdAt;
                task.priority = tolvik::TaskPriority(n % 5);
                tolvik::TaskAssignment assignment;
                assignment.actorId = tier == 3 && n % 3 == 0 ? kTaskRulesBenchUser : QStringLiteral("user-2");
                assignment.userName = n % 3 == 0 ? QStringLiteral("Ann Lee") : QStringLiteral("Bo Chen");
                task.questTeam = {assignment};
                if (tier > 0)
                    task.parentLinkIds = {list[firstOfTier - previousTier + i % previousTier].id};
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
        own.insert(task.id);
    const auto idOf = [](const tolvik::Task& task) { return task.id; };
    const auto parentsOf = [](const tolvik::Task& task) -> const QStringList& { return task.parentLinkIds; };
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

// Counts every heap allocation, so the counters show what one run allocates.
void* operator new(std::size_t size)
{
    taskRulesBenchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
