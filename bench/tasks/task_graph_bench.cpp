// The task graph: building the graph and its layout from the filtered tasks, and panning a
// canvas full of cards. Build in Release to mean anything.
//
// Figures (wall time) beside their targets:
//   build_layout_ms <= 4   buildTaskGraph plus buildTaskLayout of 2,000 tasks in 40 features, median
//   pan_frame_ms    <= 8   one pan step of a 1600x1000 canvas showing 500 cards fitted into it, to
//                          the painted frame, median of 60
#include "core/tasks/task_layout.h"
#include "models/tasks/records/task.h"
#include "models/tasks/list/task_graph_build.h"
#include "utils/json/json.h"
#include "widgets/tasks/graph/graph_canvas.h"
#include "widgets/tasks/graph/graph_fit.h"
#include "widgets/tasks/graph/graph_mini_map.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using TaskGraphBenchClock = std::chrono::steady_clock;

double taskGraphBenchMsSince(TaskGraphBenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TaskGraphBenchClock::now() - start).count();
}

// `count` tasks spread over `features` features (every tenth without one), each depending on
// the task before it in its feature.
QList<tolvik::Task> taskGraphBenchTasks(int count, int features)
{
    QList<tolvik::Task> tasks;
    tasks.reserve(count);
    for (int n = 0; n < count; ++n) {
        tolvik::TaskData d;
        d.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
        d.title = QStringLiteral("Prepare the %1 release notes").arg(n);
        d.description = n % 3 ? QString() : QStringLiteral("Gather what changed and write it up");
        d.status = n % 4 ? tolvik::TaskStatus::todo : tolvik::TaskStatus::inProgress;
        d.teamId = QStringLiteral("team-1");
        d.updatedAt = tolvik::Instant::fromSeconds(1'700'000'000 + n);
        if (n % 10) {
            tolvik::Json metadata = tolvik::Json::object();
            metadata["feature"] = QStringLiteral(" Feature %1 ").arg(n % features).toStdString();
            d.metadata = std::make_shared<const tolvik::Json>(std::move(metadata));
            if (n >= features)
                d.dependsOn = {QStringLiteral("task-%1").arg(n - features, 5, 10, QLatin1Char('0'))};
        }
        tasks.append(tolvik::Task(std::move(d)));
    }
    return tasks;
}

void BM_TaskGraphBuildAndLayout(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = taskGraphBenchTasks(2000, 40);
    std::vector<double> runs;
    qsizetype placed = 0;
    for (auto _ : state) {
        const auto start = TaskGraphBenchClock::now();
        const tolvik::TaskGraph graph = tolvik::buildTaskGraph(tasks, QStringLiteral("Project"));
        const tolvik::TaskLayout layout = tolvik::buildTaskLayout(graph.entities, graph.edges, std::nullopt, std::nullopt);
        runs.push_back(taskGraphBenchMsSince(start));
        placed = layout.nodes.size();
        benchmark::DoNotOptimize(layout);
    }
    std::sort(runs.begin(), runs.end());
    const double median = runs[runs.size() / 2];
    state.counters["build_layout_ms"] = median;
    state.counters["build_layout_target_ms"] = 4;
    state.counters["nodes"] = double(placed);
    state.SetLabel(median <= 4 ? "within target" : "OVER the target");
}
BENCHMARK(BM_TaskGraphBuildAndLayout)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TaskGraphPanFrame(benchmark::State& state)
{
    // 500 tasks in 20 features laid out and fitted into the canvas, so every card is on show.
    const QList<tolvik::Task> tasks = taskGraphBenchTasks(500, 20);
    const tolvik::TaskGraph graph = tolvik::buildTaskGraph(tasks, QStringLiteral("Project"));
    const tolvik::TaskLayout layout = tolvik::buildTaskLayout(graph.entities, graph.edges, std::nullopt, std::nullopt);
    const tolvik::GraphViewport fit =
        tolvik::fitBounds(tolvik::graphBounds(layout.nodes), QSizeF(1600, 1000), 0.1);
    QWidget window;
    window.resize(1600, 1000);
    auto* canvas = new tolvik::GraphCanvas(&window);
    canvas->resize(window.size());
    canvas->setGraphLayout(layout);
    // The mini map lies over the canvas as in the view, and follows every pan.
    auto* map = new tolvik::GraphMiniMap(&window);
    map->move(window.width() - 12 - map->width(), window.height() - 12 - map->height());
    QPointF pan(std::round(fit.offset.x()), std::round(fit.offset.y()));
    canvas->setViewport(pan, fit.scale);
    window.show();
    tolvik::bench::settleAndPaint(&window);

    std::vector<double> frames;
    const int paintsBefore = canvas->paints();
    for (auto _ : state) {
        for (int step = 0; step < 60; ++step) {
            pan += QPointF(step % 2 ? 3 : -2, 1);
            const auto start = TaskGraphBenchClock::now();
            canvas->setViewport(pan, fit.scale);
            map->setInputs(layout, QSizeF(canvas->size()), pan, fit.scale);
            tolvik::bench::settleAndPaint(&window);
            frames.push_back(taskGraphBenchMsSince(start));
        }
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames[frames.size() / 2];
    state.counters["pan_frame_ms"] = median;
    state.counters["pan_frame_target_ms"] = 8;
    state.counters["worst_ms"] = frames.back();
    int shownCards = 0;
    for (const tolvik::GraphNode& node : layout.nodes)
        shownCards += QRectF(canvas->rect()).contains(canvas->screenPoint(node)) ? 1 : 0;
    state.counters["cards"] = double(shownCards);
    state.counters["zoom"] = fit.scale;
    state.counters["paints"] = double(canvas->paints() - paintsBefore);
    state.SetLabel(median <= 8 ? "within target" : "OVER the target");
}
BENCHMARK(BM_TaskGraphPanFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TaskGraphBuildAndLayout", "build_layout_ms", 4, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
