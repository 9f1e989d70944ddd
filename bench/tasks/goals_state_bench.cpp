// The goals holder's work per task-change batch and per goal change. Build in Release to mean anything.
//
// plan_events: planGoalEvents of one batch of 1,000 task events (every fourth one an echo of the
// user's own change, some linked under held goals, some created in the lists' team) against 12 held
// lists of 100 goals and 50 held details of 100 children and 4 strategies each.
// Target: plan_ms <= 5 (worst of the runs).
//
// map_goal: mapGoalInState over the same state of a goal held in every list and as a strategy of every
// detail (map_ms), and of one held in one list and as its own detail (map_one_ms). Target: <= 1 ms
// (worst of the runs). Goals are plain values, so the first case copies all 1,200 list rows.
#include "bench_verdicts.h"
#include "models/tasks/records/task_changed_event.h"
#include "providers/goals/goals_state.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

tolvik::Goal goalsStateBenchGoal(const std::string& id)
{
    using tolvik::Json;
    return tolvik::Goal::fromJson(Json{{"id", id},
                                       {"title", "Goal " + id},
                                       {"status", "in_progress"},
                                       {"created_by", "user-1"},
                                       {"created_at", "2025-01-01T00:00:00Z"},
                                       {"updated_at", "2025-01-02T00:00:00Z"},
                                       {"planning_role", "goal"},
                                       {"horizon", "quarter"},
                                       {"groups", Json::array({{{"id", "grp-1"}, {"name", "Ops"}}})}});
}

tolvik::GoalsState goalsStateBenchState()
{
    tolvik::GoalsState state;
    for (int l = 0; l < 12; ++l) {
        tolvik::GoalListQuery query;
        query.teamId = QStringLiteral("team-%1").arg(l % 3);
        query.stage = QStringLiteral("stage-%1").arg(l);
        tolvik::GoalList list{query};
        list.items.append(goalsStateBenchGoal("shared"));
        for (int g = 1; g < 100; ++g)
            list.items.append(goalsStateBenchGoal("l" + std::to_string(l) + "-g" + std::to_string(g)));
        list.loaded = true;
        state.listOrder.append(query.key());
        state.lists.insert(query.key(), std::move(list));
    }
    for (int d = 0; d < 50; ++d) {
        const std::string id = "l0-g" + std::to_string(d + 1);
        tolvik::GoalDetail detail = tolvik::GoalDetail::empty(goalsStateBenchGoal(id));
        detail.strategies.append(goalsStateBenchGoal("shared"));
        for (int s = 1; s < 4; ++s)
            detail.strategies.append(goalsStateBenchGoal(id + "-s" + std::to_string(s)));
        for (int c = 0; c < 100; ++c) {
            tolvik::GoalChild child;
            child.task = goalsStateBenchGoal(id + "-c" + std::to_string(c)).task;
            detail.children.append(std::move(child));
        }
        state.detailOrder.append(QString::fromStdString(id));
        state.details.insert(QString::fromStdString(id), std::move(detail));
    }
    return state;
}

QList<tolvik::TaskChangedEvent> goalsStateBenchEvents()
{
    QList<tolvik::TaskChangedEvent> events;
    const tolvik::Instant shown = tolvik::Goal::fromJson(tolvik::Json{{"id", "x"}, {"updated_at", "2025-01-02T00:00:00Z"}})
                                      .task->updatedAt;
    for (int i = 0; i < 1000; ++i) {
        tolvik::TaskChangedEvent event;
        event.action = i % 50 == 0 ? QStringLiteral("created") : QStringLiteral("updated");
        event.taskId = QStringLiteral("l%1-g%2").arg(i % 12).arg(i % 100);
        if (i % 4 == 0) {
            event.actorId = QStringLiteral("user-1");
            event.updatedAt = shown;
        }
        if (i % 7 == 0)
            event.parentLinkIds = {QStringLiteral("l0-g%1").arg(i % 50 + 1)};
        event.teamId = QStringLiteral("team-%1").arg(i % 5);
        events.append(std::move(event));
    }
    return events;
}

void goalsStateBenchPlan(benchmark::State& state)
{
    const tolvik::GoalsState goals = goalsStateBenchState();
    const QList<tolvik::TaskChangedEvent> events = goalsStateBenchEvents();
    const std::optional<QString> user = QStringLiteral("user-1");
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::GoalEventPlan plan = tolvik::planGoalEvents(events, goals, user);
        benchmark::DoNotOptimize(plan);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["plan_ms"] = worstMs;
}
BENCHMARK(goalsStateBenchPlan)->Iterations(20)->Unit(benchmark::kMillisecond);

void goalsStateBenchMapGoal(benchmark::State& state, const char* goalId, const char* counter)
{
    const tolvik::GoalsState goals = goalsStateBenchState();
    const QString id = QString::fromLatin1(goalId);
    double worstMs = 0;
    bool following = false;
    for (auto _ : state) {
        following = !following;
        const auto start = std::chrono::steady_clock::now();
        tolvik::KeyChanges changes;
        tolvik::GoalsState next = tolvik::mapGoalInState(goals, id, [following](const tolvik::Goal& goal) {
            tolvik::GoalChanges change;
            change.following = following;
            return goal.copyWith(change);
        }, changes);
        benchmark::DoNotOptimize(next);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters[counter] = worstMs;
}
BENCHMARK_CAPTURE(goalsStateBenchMapGoal, everywhere, "shared", "map_ms")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(goalsStateBenchMapGoal, one_list_and_its_detail, "l0-g1", "map_one_ms")
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("goalsStateBenchPlan", "plan_ms", 5, "ms");
    tolvik::bench::benchTarget("goalsStateBenchMapGoal/everywhere", "map_ms", 1, "ms");
    tolvik::bench::benchTarget("goalsStateBenchMapGoal/one_list_and_its_detail", "map_one_ms", 1, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
