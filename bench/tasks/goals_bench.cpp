// Goal reading and list identity. Build in Release to mean anything.
//
// page_from_json: GoalPage::fromJson of a 100-goal page, each goal with planning, a metric, stages,
// groups and parents, inside a detail body of 100 children with stages.
// Target: parse_ms <= 5 (worst of the runs).
//
// query_key: GoalListQuery::key of a period query with roles and a group, 10,000 times.
// Target: keys_ms <= 20 (worst of the runs).
#include "bench_verdicts.h"
#include "models/goals/goal_detail.h"
#include "models/goals/goal_list_query.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

tolvik::Json goalsBenchGoal(int n)
{
    using tolvik::Json;
    return Json{{"id", "goal-" + std::to_string(n)},
                {"title", "Goal " + std::to_string(n)},
                {"status", "in_progress"},
                {"created_by", "user-1"},
                {"created_at", "2025-01-01T00:00:00Z"},
                {"updated_at", "2025-01-02T00:00:00Z"},
                {"planning_role", "goal"},
                {"health", "risk"},
                {"horizon", "quarter"},
                {"progress", {{"total", 10}, {"done", 4}, {"open", 6}, {"percent", 40},
                              {"stages", Json::array({{{"group_key", "release"}, {"stage", "plan"}, {"count", 3}},
                                                      {{"group_key", "release"}, {"stage", "ship"}, {"count", 1}}})}}},
                {"stages", Json::array({{{"group_key", "goal_lifecycle"}, {"stage", "active"}}})},
                {"groups", Json::array({{{"id", "grp-1"}, {"name", "Ops"}, {"kind", "function"}}})},
                {"parents", Json::array({{{"id", "goal-0"}, {"title", "Root"}, {"role", "goal"}}})},
                {"metric", {{"name", "Actives"}, {"current", n}, {"start", 0}, {"target", 200}, {"unit", "users"}}},
                {"planning", {{"kind", "main"}, {"done_when", "Two hundred users"},
                              {"stated_health", {{"health", "ok"}, {"at", "2025-01-01T00:00:00Z"}, {"by", "user-2"}}}}},
                {"blockers_total", 0},
                {"following", true}};
}

tolvik::Json goalsBenchBody()
{
    tolvik::Json items = tolvik::Json::array();
    tolvik::Json children = tolvik::Json::array();
    for (int n = 0; n < 100; ++n) {
        items.push_back(goalsBenchGoal(n));
        tolvik::Json child = goalsBenchGoal(1000 + n);
        child.erase("metric");
        child.erase("planning");
        children.push_back(std::move(child));
    }
    return tolvik::Json{{"items", std::move(items)}, {"goal", goalsBenchGoal(9999)}, {"children", std::move(children)},
                        {"group_counts", {{"grp-1", 100}}}};
}

void goalsBenchPageFromJson(benchmark::State& state)
{
    const tolvik::Json body = goalsBenchBody();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::GoalPage page = tolvik::GoalPage::fromJson(body);
        tolvik::GoalDetail detail = tolvik::GoalDetail::fromJson(body);
        benchmark::DoNotOptimize(page);
        benchmark::DoNotOptimize(detail);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["parse_ms"] = worstMs;
}
BENCHMARK(goalsBenchPageFromJson)->Iterations(20)->Unit(benchmark::kMillisecond);

void goalsBenchQueryKey(benchmark::State& state)
{
    const tolvik::GoalPeriod period = tolvik::goalPeriod(QStringLiteral("2025-05-20"), tolvik::GoalHorizon::quarter);
    tolvik::GoalListQuery query = tolvik::GoalListQuery::period(QStringLiteral("team-1"), period, QStringLiteral("grp-1"));
    query.roles = {tolvik::GoalRole::strategy, tolvik::GoalRole::goal};
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10000; ++i) {
            QString key = query.key();
            benchmark::DoNotOptimize(key);
        }
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["keys_ms"] = worstMs;
}
BENCHMARK(goalsBenchQueryKey)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("goalsBenchPageFromJson", "parse_ms", 5, "ms");
    tolvik::bench::benchTarget("goalsBenchQueryKey", "keys_ms", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
