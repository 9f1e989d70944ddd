// The task page's subtasks section, offscreen under the app's theme.
// - taskSubtasksBenchStageSections: 1,000 children of a task in a 10-stage pipeline, a third of
//   them under no stage; one iteration groups them (taskStageSections). Target: under 2 ms.
// - taskSubtasksBenchOpen: one iteration builds the section over 1,000 ungrouped children and
//   paints it in a shown window. Target: under 40 ms.
// - taskSubtasksBenchOpenGrouped: the same grouped by stage with every stage opened (ten more
//   redraws). Reported beside the target.
// - taskSubtasksBenchScroll: the section open over 1,000 ungrouped children; one iteration is one
//   scroll frame of its KeyedList (move, lay out, bind, paint). Target: under 16 ms a frame.
// Counters: median and worst frame in ms, the rows listed, the live rows.
#include "bench_support.h"
#include "models/stages/subject_stage.h"
#include "models/tasks/editor/task_stage_sections.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/sections/task_subtasks_section.h"

#include <benchmark/benchmark.h>

#include <QScrollBar>

#include <chrono>
#include <vector>

namespace {

constexpr int kChildren = 1000;
constexpr int kStages = 10;

tolvik::SubjectStage taskSubtasksBenchStage()
{
    tolvik::SubjectStage stage;
    stage.group.key = QStringLiteral("delivery");
    for (int i = 0; i < kStages; ++i)
        stage.group.stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("Stage %1").arg(i)});
    stage.stage = QStringLiteral("s4");
    return stage;
}

QList<tolvik::Task> taskSubtasksBenchChildren(bool staged)
{
    QList<tolvik::Task> children;
    children.reserve(kChildren);
    for (int i = 0; i < kChildren; ++i) {
        tolvik::TaskData data;
        data.id = QStringLiteral("c%1").arg(i);
        data.title = QStringLiteral("Subtask number %1 of the launch").arg(i);
        data.status = static_cast<tolvik::TaskStatus>(i % 6);
        data.parentLinkIds = {QStringLiteral("p")};
        if (i % 4 == 0)
            data.estimatedHours = 1.5;
        if (i > 0 && i % 9 == 0)
            data.dependsOn = {QStringLiteral("c%1").arg(i - 1)};
        tolvik::TaskParentLink link;
        link.parentId = QStringLiteral("p");
        if (staged && i % 3 != 0) {
            link.stageGroup = QStringLiteral("delivery");
            link.stage = QStringLiteral("s%1").arg(i % kStages);
        }
        data.parentLinks = {link};
        children.append(tolvik::Task(std::move(data)));
    }
    return children;
}

tolvik::TaskSubtasksSectionInputs taskSubtasksBenchInputs(bool staged)
{
    tolvik::TaskSubtasksSectionInputs inputs;
    tolvik::TaskData parent;
    parent.id = QStringLiteral("p");
    parent.title = QStringLiteral("Launch");
    inputs.task = tolvik::Task(std::move(parent));
    inputs.childrenByParent.insert(QStringLiteral("p"), taskSubtasksBenchChildren(staged));
    inputs.canEdit = true;
    inputs.showRewards = true;
    if (staged)
        inputs.stage = taskSubtasksBenchStage();
    return inputs;
}

void taskSubtasksBenchStageSections(benchmark::State& state)
{
    const QList<tolvik::Task> children = taskSubtasksBenchChildren(true);
    const tolvik::SubjectStage stage = taskSubtasksBenchStage();
    qsizetype sections = 0;
    for (auto _ : state) {
        const QList<tolvik::StageSectionData> grouped = tolvik::taskStageSections(children, QStringLiteral("p"), stage);
        sections = grouped.size();
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["sections"] = double(sections);
}
BENCHMARK(taskSubtasksBenchStageSections)->Unit(benchmark::kMillisecond);

void taskSubtasksBenchOpenWith(benchmark::State& state, bool grouped)
{
    const tolvik::TaskSubtasksSectionInputs inputs = taskSubtasksBenchInputs(grouped);
    std::vector<double> frames;
    qsizetype keys = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 800);
        const auto start = std::chrono::steady_clock::now();
        auto* section = new tolvik::TaskSubtasksSection(inputs, nullptr, {}, &window);
        for (int i = 0; grouped && i < kStages; ++i)
            if (!section->isStageExpanded(QStringLiteral("s%1").arg(i)))
                section->toggleStage(QStringLiteral("s%1").arg(i));
        section->resize(900, 800);
        window.show();
        tolvik::bench::settleAndPaint(&window);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        keys = section->keys().size();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["rows"] = double(keys);
}

void taskSubtasksBenchOpen(benchmark::State& state)
{
    taskSubtasksBenchOpenWith(state, false);
}
BENCHMARK(taskSubtasksBenchOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void taskSubtasksBenchOpenGrouped(benchmark::State& state)
{
    taskSubtasksBenchOpenWith(state, true);
}
BENCHMARK(taskSubtasksBenchOpenGrouped)->Unit(benchmark::kMillisecond)->Iterations(20);

void taskSubtasksBenchScroll(benchmark::State& state)
{
    QWidget window;
    window.resize(900, 800);
    auto* section = new tolvik::TaskSubtasksSection(taskSubtasksBenchInputs(false), nullptr, {}, &window);
    section->resize(900, 800);
    window.show();
    tolvik::bench::settleAndPaint(&window);
    tolvik::KeyedList* list = section->list();
    std::vector<double> frames;
    int value = 0;
    for (auto _ : state) {
        const int maximum = list->verticalScrollBar()->maximum();
        // A brisk wheel: about a third of the view per frame, down and back again.
        value += 180;
        if (value > maximum)
            value = 0;
        frames.push_back(tolvik::bench::scrollFrame(list, value));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["rows"] = double(section->keys().size());
    state.counters["live_rows"] = double(list->liveRowCount());
}
BENCHMARK(taskSubtasksBenchScroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("taskSubtasksBenchStageSections", "", 2, "ms");
    tolvik::bench::benchTarget("taskSubtasksBenchOpen/", "", 40, "ms");
    tolvik::bench::benchTarget("taskSubtasksBenchScroll", "worst_ms", 16, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
