// The goals list's work for a long period. Build in Release to mean anything.
//
// sections: goalSections and strategiesByGoal over 1,000 goals (in 20 function groups, every
// tenth a main goal) and 2,000 strategies (each serving two of them). Target: rules_ms <= 3
// (worst of the runs).
//
// screen: the list screen taking a new list of the same 1,000 goals (one title changed) and its
// strategies: the entries built, the keyed list given its keys and the shown rows bound, one
// queued render. Only the rows on show are made (rows_made). Target: render_ms <= 10 (worst).
#include "bench_support.h"
#include "models/goals/goal_list_rules.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goals_list_screen.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using GoalsListBenchClock = std::chrono::steady_clock;

tolvik::Goal goalsListBenchGoal(int n)
{
    using tolvik::Json;
    const std::string group = "fn-" + std::to_string(n % 20);
    Json planning = Json::object();
    if (n % 10 == 0)
        planning["kind"] = "main";
    return tolvik::Goal::fromJson(
        Json{{"id", "g-" + std::to_string(n)},
             {"title", "Goal number " + std::to_string(n)},
             {"status", "in_progress"},
             {"planning_role", "goal"},
             {"health", n % 3 == 0 ? "risk" : "ok"},
             {"blocked_count", n % 5 == 0 ? 1 : 0},
             {"groups", Json::array({{{"id", group}, {"name", "Function " + group}, {"kind", "function"}}})},
             {"planning", planning}});
}

tolvik::Goal goalsListBenchStrategy(int n)
{
    using tolvik::Json;
    const Json parents = Json::array({{{"id", "g-" + std::to_string(n % 1000)}, {"role", "goal"}},
                                      {{"id", "g-" + std::to_string((n * 7) % 1000)}, {"role", "goal"}}});
    return tolvik::Goal::fromJson(Json{{"id", "s-" + std::to_string(n)},
                                       {"title", "Strategy " + std::to_string(n)},
                                       {"planning_role", "strategy"},
                                       {"parents", parents}});
}

QList<tolvik::Goal> goalsListBenchGoals()
{
    QList<tolvik::Goal> goals;
    for (int n = 0; n < 1000; ++n)
        goals.append(goalsListBenchGoal(n));
    return goals;
}

QList<tolvik::Goal> goalsListBenchStrategies()
{
    QList<tolvik::Goal> strategies;
    for (int n = 0; n < 2000; ++n)
        strategies.append(goalsListBenchStrategy(n));
    return strategies;
}

void goalsListBenchRules(benchmark::State& state)
{
    const QList<tolvik::Goal> goals = goalsListBenchGoals();
    const QList<tolvik::Goal> strategies = goalsListBenchStrategies();
    // One untimed run first: the worst figure is of the work, not of the allocator's first pages.
    benchmark::DoNotOptimize(tolvik::strategiesByGoal(goals, strategies));
    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = GoalsListBenchClock::now();
        QList<tolvik::GoalSection> sections = tolvik::goalSections(goals, QStringLiteral("company"));
        tolvik::GoalStrategyIndex index = tolvik::strategiesByGoal(goals, strategies);
        benchmark::DoNotOptimize(sections);
        benchmark::DoNotOptimize(index);
        runs.push_back(std::chrono::duration<double, std::milli>(GoalsListBenchClock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    const double worstMs = runs.back();
    state.counters["rules_ms"] = worstMs;
    // The machine's other work lands in the worst run now and then; the median is the code's own.
    state.counters["rules_median_ms"] = runs[runs.size() / 2];
    state.SetLabel(worstMs <= 3 ? "within 3 ms" : "OVER 3 ms");
}
BENCHMARK(goalsListBenchRules)->Iterations(20)->Unit(benchmark::kMillisecond);

// The shown list, replaced by the bench between renders.
const tolvik::Provider<tolvik::ValueNotifier<QList<tolvik::Goal>>> goalsListBenchItemsProvider{
    "goalsListBenchItemsProvider",
    [](tolvik::StateContainer&) { return std::make_unique<tolvik::ValueNotifier<QList<tolvik::Goal>>>(); }};

void goalsListBenchScreen(benchmark::State& state)
{
    using namespace tolvik;
    StateContainer root;
    const QList<Goal> strategies = goalsListBenchStrategies();
    std::vector<ProviderOverride> overrides;
    overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("acme"))));
    overrides.push_back(goalsTodayProvider.overrideWithValue(QStringLiteral("2026-03-10")));
    overrides.push_back(goalsViewChoiceProvider.inScope());
    overrides.push_back(goalsViewProvider.inScope());
    overrides.push_back(goalsPeriodQueryProvider.inScope());
    overrides.push_back(goalListProvider.overrideWith([strategies](StateContainer& c, const GoalListRef& ref) {
        const bool strategyList = ref.query.roles.contains(GoalRole::strategy);
        return ComputedNotifier<std::optional<GoalList>>::create(
            c, [ref, strategyList, strategies](Watch& w) -> std::optional<GoalList> {
                GoalList list;
                list.query = ref.query;
                list.loaded = true;
                list.items = strategyList ? strategies : w.watch(goalsListBenchItemsProvider);
                return list;
            });
    }));
    StateContainer scope(root, std::move(overrides));
    QList<Goal> goals = goalsListBenchGoals();
    root.read(goalsListBenchItemsProvider).setState(goals);

    GoalsListScreen::Options options;
    options.navigation.replace = [](const QString&) {};
    options.navigation.currentPath = [] { return QStringLiteral("/goals"); };
    options.open = [](const QString&) {};
    GoalsListScreen screen(scope, std::move(options));
    screen.resize(1100, 800);
    screen.show();
    for (int n = 0; n < 50; n += 10)
        screen.toggle(QStringLiteral("g-%1").arg(n));
    QCoreApplication::processEvents();

    std::vector<double> runs;
    int round = 0;
    for (auto _ : state) {
        goals[round % goals.size()] = goals[round % goals.size()].copyWith(GoalChanges{});
        goals[round % goals.size()].task.edit().title = QStringLiteral("Renamed %1").arg(round);
        ++round;
        root.read(goalsListBenchItemsProvider).setState(goals);
        const auto start = GoalsListBenchClock::now();
        // The change queued one render; run it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        runs.push_back(std::chrono::duration<double, std::milli>(GoalsListBenchClock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    const double worstMs = runs.back();
    state.counters["render_ms"] = worstMs;
    state.counters["render_median_ms"] = runs[runs.size() / 2];
    state.counters["entries"] = double(screen.entries().size());
    state.counters["rows_made"] = double(screen.list()->createdRowCount());
    state.SetLabel(worstMs <= 10 ? "within 10 ms" : "OVER 10 ms");
}
BENCHMARK(goalsListBenchScreen)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("goalsListBenchRules", "rules_ms", 3, "ms");
    tolvik::bench::benchTarget("goalsListBenchScreen", "render_ms", 10, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
