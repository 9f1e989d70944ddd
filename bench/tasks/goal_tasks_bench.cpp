// The board rules of a goal's tasks: 1,000 children spread over three pipelines of six stages
// (each child placed in one or two of them, a tenth in none), then busiestGroup over the three
// and goalChildColumns of the busiest. The counter beside its target:
//   board_rules_ms <= 2   both rules, the worst of 50 runs
#include "bench_main.h"
#include "models/goals/goal_child.h"
#include "models/stage_board/goal_task_rules.h"
#include "models/stage_board/board_columns.h"
#include "models/stages/stage_group.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kGoalTasksBenchChildren = 1000;
constexpr int kGoalTasksBenchStages = 6;

QList<tolvik::StageGroup> goalTasksBenchGroups()
{
    QList<tolvik::StageGroup> groups;
    for (int g = 0; g < 3; ++g) {
        tolvik::StageGroup group;
        group.key = QStringLiteral("pipeline-%1").arg(g);
        group.name = QStringLiteral("Pipeline %1").arg(g);
        group.appliesTo = {QStringLiteral("task")};
        for (int s = 0; s < kGoalTasksBenchStages; ++s)
            group.stages.append({QStringLiteral("stage-%1").arg(s), QStringLiteral("Stage %1").arg(s)});
        group.terminalStages = {QStringLiteral("stage-%1").arg(kGoalTasksBenchStages - 1)};
        groups.append(group);
    }
    return groups;
}

QList<tolvik::GoalChild> goalTasksBenchChildren()
{
    QList<tolvik::GoalChild> children;
    children.reserve(kGoalTasksBenchChildren);
    for (int i = 0; i < kGoalTasksBenchChildren; ++i) {
        tolvik::GoalChild child;
        child.task.edit().id = QStringLiteral("task-%1").arg(i, 4, 10, QLatin1Char('0'));
        child.task.edit().title = QStringLiteral("Child task %1").arg(i);
        if (i % 10 != 9) {
            const QString stage = QStringLiteral("stage-%1").arg(i % kGoalTasksBenchStages);
            child.stages.append({QStringLiteral("pipeline-%1").arg(i % 3), stage, false});
            if (i % 4 == 0)
                child.stages.append({QStringLiteral("pipeline-%1").arg((i + 1) % 3), stage, false});
        }
        children.append(child);
    }
    return children;
}

void goalTasksBenchBoardRules(benchmark::State& state)
{
    const QList<tolvik::StageGroup> groups = goalTasksBenchGroups();
    const QList<tolvik::GoalChild> children = goalTasksBenchChildren();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const tolvik::StageGroup& busiest = tolvik::busiestGroup(children, groups);
        tolvik::TaskColumns columns = tolvik::goalChildColumns(children, busiest);
        benchmark::DoNotOptimize(columns);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
    }
    state.counters["board_rules_ms"] = worstMs;
}
BENCHMARK(goalTasksBenchBoardRules)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("goalTasksBenchBoardRules", "board_rules_ms", 2, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
