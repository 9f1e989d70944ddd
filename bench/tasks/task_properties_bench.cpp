// The task page's property controls at scale. Counters print each figure beside its target:
// - BM_TaskPipelineRows: the pipelines summary's cards of a parent with 2,000 subtasks in 4
//   pipelines (half of them placed by the stages holder, half by their own stage references):
//   median_ms <= 3;
// - BM_TaskPropertiesRowRebuild: the properties row handed a task that changed in the store
//   (priority, estimate and due date in turn) and laid out again: median_ms <= 2.
#include "bench_support.h"
#include "bench_timing.h"

#include "models/stages/subject_stage.h"
#include "models/tasks/records/task.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "models/tasks/editor/task_stage_plan.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_stage_chips.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPropertiesBenchSubtasks = 2000;
constexpr int kPropertiesBenchPipelines = 4;
constexpr double kPipelineRowsTargetMs = 3;
constexpr double kRowRebuildTargetMs = 2;

tolvik::StageGroup propertiesBenchGroup(int n)
{
    tolvik::StageGroup group;
    group.key = QStringLiteral("pipeline-%1").arg(n);
    group.name = QStringLiteral("Pipeline %1").arg(n);
    group.appliesTo = {QStringLiteral("task")};
    for (const char* stage : {"plan", "build", "review", "shipped", "dropped"})
        group.stages.append({QString::fromLatin1(stage), QString::fromLatin1(stage).toUpper()});
    return group;
}

void BM_TaskPipelineRows(benchmark::State& state)
{
    QList<tolvik::StageGroup> groups;
    for (int g = 0; g < kPropertiesBenchPipelines; ++g)
        groups.append(propertiesBenchGroup(g));
    QList<tolvik::Task> tasks;
    QHash<QString, QList<tolvik::SubjectStage>> stages;
    static const char* const kStages[] = {"plan", "build", "review", "shipped", "dropped"};
    for (int i = 0; i < kPropertiesBenchSubtasks; ++i) {
        tolvik::TaskData data;
        data.id = QStringLiteral("sub-%1").arg(i);
        data.title = QStringLiteral("Subtask %1").arg(i);
        const tolvik::StageGroup& group = groups[i % kPropertiesBenchPipelines];
        const QString stage = QString::fromLatin1(kStages[i % 5]);
        if (i % 2 == 0) {
            tolvik::SubjectStage place;
            place.group = group;
            place.stage = stage;
            stages.insert(data.id, {place});
        } else {
            data.stages = QList<tolvik::TaskStageRef>{{group.key, stage, false}};
        }
        tasks.append(tolvik::Task(std::move(data)));
    }
    std::vector<double> samples;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double start = tolvik::bench::threadCpuMs();
        const QList<tolvik::TaskPipelineRow> result = tolvik::taskPipelineRows(tasks, groups, stages);
        samples.push_back(tolvik::bench::threadCpuMs() - start);
        rows = result.size();
        benchmark::DoNotOptimize(result);
    }
    const double median = tolvik::bench::medianOf(samples);
    state.counters["subtasks"] = kPropertiesBenchSubtasks;
    state.counters["cards"] = double(rows);
    state.counters["median_ms"] = median;
    state.counters["target_ms"] = kPipelineRowsTargetMs;
    state.SetLabel(median <= kPipelineRowsTargetMs ? "within 3 ms" : "OVER 3 ms");
}
BENCHMARK(BM_TaskPipelineRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_TaskPropertiesRowRebuild(benchmark::State& state)
{
    tolvik::TaskPropertiesRow row;
    auto* stageChips = new tolvik::TaskStageChips;
    tolvik::TaskStageChipsInputs stageInputs;
    stageInputs.plan.placed = {{propertiesBenchGroup(1), QStringLiteral("build")}};
    stageInputs.plan.unplaced = {propertiesBenchGroup(2)};
    stageInputs.editable = true;
    stageChips->setInputs(stageInputs);
    row.setStageControl(stageChips);
    auto* goal = new tolvik::TaskGoalChip;
    goal->setGoals({{QStringLiteral("g1"), QStringLiteral("Grow")}}, true);
    row.setGoalControl(goal);
    row.resize(720, 120);
    row.show();

    tolvik::TaskData data;
    data.id = QStringLiteral("t1");
    data.title = QStringLiteral("Ship it");
    data.teamId = QStringLiteral("acme");
    data.skillTags = {QStringLiteral("design"), QStringLiteral("qt")};
    data.trackedMinutes = 95;
    tolvik::TaskPropertiesRowInputs inputs;
    inputs.gamification = true;
    inputs.editable = true;
    inputs.teamPicker = true;
    for (int i = 0; i < 12; ++i)
        inputs.teams.append({QStringLiteral("g%1").arg(i), QStringLiteral("Group %1").arg(i)});
    inputs.task = tolvik::Task(data);
    row.setInputs(inputs);
    QCoreApplication::processEvents();

    std::vector<double> samples;
    int turn = 0;
    for (auto _ : state) {
        // A store change: one field moves each time.
        ++turn;
        data.priority = turn % 2 ? tolvik::TaskPriority::high : tolvik::TaskPriority::low;
        data.estimatedHours = 1.0 + (turn % 4) * 0.5;
        data.dueDate = tolvik::taskDueDateOfDay(QDate(2026, 3, 1 + turn % 20));
        inputs.task = tolvik::Task(data);
        const double start = tolvik::bench::threadCpuMs();
        row.setInputs(inputs);
        row.layout()->activate();
        samples.push_back(tolvik::bench::threadCpuMs() - start);
    }
    const double median = tolvik::bench::medianOf(samples);
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    state.counters["target_ms"] = kRowRebuildTargetMs;
    state.SetLabel(median <= kRowRebuildTargetMs ? "within 2 ms" : "OVER 2 ms");
}
BENCHMARK(BM_TaskPropertiesRowRebuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
