// The task workspace's derived lists over a store of 10,000 tasks (goals, the tasks standing under
// them and their subtasks; a few thousand of them the user's), watched as the views watch them:
// the filtered list, the flat list, the own-issues tree, the tree's children and the groups.
// Build in Release to mean anything.
//
// filter_change: a new search, from the setter until every watched list and the groups are
// delivered anew, with the default view (the user's own issues, grouped by status) and with every
// assignee. Target: filter_ms <= 20 (worst of the runs).
//
// save_indicator: a task's save indicator set and cleared, as every edit does. Target: no list
// recomputed: list_evaluations (the runs of the five list values during the timing) is 0.
#include "bench_main.h"
#include "models/tasks/records/task.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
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

constexpr int kTaskViewsBenchCount = 10000;
const QString kTaskViewsBenchUser = QStringLiteral("user-1");

// 10 goals; 4,990 tasks under them, each standing at the top level of the list; 5,000 subtasks
// under those. Every fifth standing task and every third subtask is the user's.
QList<tolvik::Task> taskViewsBenchTasks()
{
    constexpr int goals = 10;
    constexpr int standing = 4990;
    QList<tolvik::Task> list;
    list.reserve(kTaskViewsBenchCount);
    for (int n = 0; n < kTaskViewsBenchCount; ++n) {
        tolvik::TaskData task;
        task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Prepare the quarterly %1 %2")
                         .arg(n % 2 ? QStringLiteral("report") : QStringLiteral("budget"))
                         .arg(n % 977);
        task.description = QStringLiteral("Collect the numbers, write the summary and send it to the board.");
        task.createdBy = QStringLiteral("user-3");
        task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
        task.updatedAt = task.createdAt;
        task.priority = tolvik::TaskPriority(n % 5);
        task.status = tolvik::TaskStatus(n % 4);
        const bool isStanding = n >= goals && n < goals + standing;
        const bool isSubtask = n >= goals + standing;
        tolvik::TaskAssignment assignment;
        assignment.actorId = (isStanding && n % 5 == 0) || (isSubtask && n % 3 == 0) ? kTaskViewsBenchUser
                                                                                      : QStringLiteral("user-2");
        task.questTeam = {assignment};
        tolvik::TaskParentLink link;
        if (n < goals) {
            task.planningRole = tolvik::TaskPlanningRole::goal;
        } else if (isStanding) {
            link.parentId = list[n % goals]->id;
            link.parentPlanningRole = tolvik::TaskPlanningRole::goal;
        } else {
            link.parentId = list[goals + n % standing]->id;
        }
        if (!link.parentId.isEmpty()) {
            task.parentLinkIds = {link.parentId};
            task.parentLinks = {link};
        }
        list.append(tolvik::Task(std::move(task)));
    }
    return list;
}

// A window scope with its own store of the 10,000 tasks and every list value listened to.
struct TaskViewsBenchWindow
{
    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    QObject context;
    int deliveries = 0;

    TaskViewsBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::taskListProvidersInScope();
        overrides.push_back(tolvik::isGraphViewAvailableProvider.overrideWithValue(true));
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, kTaskViewsBenchUser));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        store().put(taskViewsBenchTasks());
        const auto count = [this](const auto&) { ++deliveries; };
        tolvik::listen(scope->read(tolvik::filteredTasksProvider), &context, count);
        tolvik::listen(scope->read(tolvik::flatFilteredTasksProvider), &context, count);
        tolvik::listen(scope->read(tolvik::myIssuesTreeProvider), &context, count);
        tolvik::listen(scope->read(tolvik::taskTreeChildrenProvider), &context, count);
        tolvik::listen(scope->read(tolvik::taskGroupsProvider), &context, count);
        QCoreApplication::processEvents();
    }

    tolvik::TaskNotifier& store() { return scope->read(tolvik::taskProvider); }

    quint64 listEvaluations()
    {
        return scope->read(tolvik::filteredTasksProvider).evaluations()
               + scope->read(tolvik::flatFilteredTasksProvider).evaluations()
               + scope->read(tolvik::myIssuesTreeProvider).evaluations()
               + scope->read(tolvik::taskTreeChildrenProvider).evaluations()
               + scope->read(tolvik::taskGroupsProvider).evaluations();
    }
};

void taskViewsBenchFilterChange(benchmark::State& state, tolvik::TaskAssigneeFilter assignee)
{
    TaskViewsBenchWindow window;
    window.store().view().setAssigneeMode(assignee);
    QCoreApplication::processEvents();
    double worstMs = 0;
    int runs = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        const QString search = runs % 2 ? QStringLiteral("report") : QStringLiteral("budget");
        const int before = window.deliveries;
        const auto start = std::chrono::steady_clock::now();
        window.store().view().setSearchQuery(search);
        // Delivery runs in the setter's turn; every watched value is fresh once it returns.
        shown = window.scope->read(tolvik::filteredTasksProvider).state().size();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        if (window.deliveries == before)
            state.SkipWithError("the lists were not delivered anew");
        ++runs;
    }
    state.counters["filter_ms"] = worstMs;
    state.counters["rows_shown"] = double(shown);
    state.SetLabel(worstMs <= 20 ? "filter_ms <= 20: ok" : "over target (filter_ms <= 20)");
}

void BM_TaskViewsFilterChangeOwnIssues10k(benchmark::State& state)
{
    taskViewsBenchFilterChange(state, tolvik::TaskAssigneeFilter::myIssues);
}
BENCHMARK(BM_TaskViewsFilterChangeOwnIssues10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_TaskViewsFilterChangeEveryone10k(benchmark::State& state)
{
    taskViewsBenchFilterChange(state, tolvik::TaskAssigneeFilter::all);
}
BENCHMARK(BM_TaskViewsFilterChangeEveryone10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_TaskViewsSaveIndicator10k(benchmark::State& state)
{
    TaskViewsBenchWindow window;
    const QString taskId = window.store().state().tasks[kTaskViewsBenchCount / 2]->id;
    const quint64 before = window.listEvaluations();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.store().edits().markTaskSaving(taskId);
        window.store().edits().markTaskSaved(taskId);
        QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    const quint64 evaluations = window.listEvaluations() - before;
    state.counters["save_indicator_ms"] = worstMs;
    state.counters["list_evaluations"] = double(evaluations);
    state.SetLabel(evaluations == 0 ? "list_evaluations == 0: ok" : "over target (list_evaluations == 0)");
}
BENCHMARK(BM_TaskViewsSaveIndicator10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TaskViewsFilterChange", "filter_ms", 20, "ms");
    tolvik::bench::benchTarget("BM_TaskViewsSaveIndicator10k", "list_evaluations", 0, "");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
