// The task row's small controls painted for 1,000 rows, as a list paints them: one shared icon
// painter, the rows' status and priority icons side by side in their 28-point boxes. Counters
// print each figure beside its target: 1,000 rows painted in at most 6 ms of main-thread CPU,
// and no font or path built while painting (fonts_built_per_pass and paths_built_per_pass stay 0;
// fonts_built and paths_built are the cache's whole count, one per size drawn; pictures_built
// one per glyph, size and colour of the brightness drawn). Each row also paints its assignee
// stack (none to five assignees, agents among them) and subtask count through one shared
// badge painter: badge_fonts_built_per_pass stays 0 and badge_pictures_built is one per
// person, count and brightness drawn.
// BM_TaskRowWidgets builds 1,000 whole task rows over one shared row kit and paints a frame of
// 60 of them, as a scrolled list shows them: median_ms_per_frame against the same 6 ms target,
// build_ms_per_1000_rows for making them (in batches of 50 between event-loop turns),
// child_widgets_per_row, and pictures_built_per_frame stays 0 once every look has been drawn.
// BM_TaskRowScroll shows a 10,000-task list through 60 rows that a list reuses: each frame gives
// every row the next task and lays out and paints the 60 (median_ms_per_frame, target 6 ms).
// Then one task changes while the list hands all 60 rows their inputs again:
// other_rows_repainted stays 0 and changed_row_repainted is 1.
#include "bench_support.h"
#include "bench_timing.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_badge_painter.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/display/task_status_icons.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kTaskControlsBenchRows = 1000;
constexpr double kTaskControlsBenchTargetMs = 6;
constexpr int kTaskControlsBenchBox = 28;
constexpr int kTaskControlsBenchIcon = 14;

struct TaskControlsBenchRow
{
    tolvik::TaskStatus status;
    tolvik::TaskPriority priority;
    QList<tolvik::TaskAssignment> assignees;
    tolvik::SubtaskProgress subtasks;
};

// Twelve people and two agents, handed out so rows hold none to five assignees.
QList<tolvik::TaskAssignment> taskControlsBenchAssignees(int row)
{
    static const char* const names[] = {"Ada Lovelace", "Bo Chen",  "Cleo Park", "Dev Rao",  "Eve Adams",
                                        "Finn Holm",    "Gia Rossi", "Hal Berg", "Ivy Moss", "Jon Kim",
                                        "Kai Ortiz",    "Lea Wolf"};
    QList<tolvik::TaskAssignment> list;
    const int count = row % 6;
    for (int i = 0; i < count; ++i) {
        tolvik::TaskAssignment a;
        const int who = (row + i * 5) % 14;
        a.id = QStringLiteral("as-%1-%2").arg(row).arg(i);
        if (who >= 12) {
            a.actorId = QStringLiteral("agent-%1").arg(who);
            a.actorKind = QStringLiteral("agent");
        } else {
            a.actorId = QStringLiteral("user-%1").arg(who);
            a.userName = QString::fromLatin1(names[who]);
        }
        list.append(a);
    }
    return list;
}

std::vector<TaskControlsBenchRow> taskControlsBenchRows()
{
    using tolvik::TaskPriority;
    using tolvik::TaskStatus;
    constexpr std::array<TaskStatus, 6> statuses{TaskStatus::backlog, TaskStatus::todo,  TaskStatus::inProgress,
                                                 TaskStatus::testing, TaskStatus::done,  TaskStatus::cancelled};
    constexpr std::array<TaskPriority, 5> priorities{TaskPriority::urgent, TaskPriority::high, TaskPriority::medium,
                                                     TaskPriority::low, TaskPriority::none};
    std::vector<TaskControlsBenchRow> rows;
    rows.reserve(kTaskControlsBenchRows);
    for (int i = 0; i < kTaskControlsBenchRows; ++i)
        rows.push_back({statuses[i % statuses.size()], priorities[(i / 2) % priorities.size()],
                        taskControlsBenchAssignees(i), tolvik::SubtaskProgress{i % 4, 3 + i % 5}});
    return rows;
}

// What one row paints of its controls, from the left of its line.
void taskControlsBenchPaintRow(QPainter& painter, tolvik::TaskIconPainter& icons, tolvik::TaskBadgePainter& badges,
                               const tolvik::AppTokens& tokens, const TaskControlsBenchRow& row,
                               tolvik::Brightness brightness)
{
    const double inset = (kTaskControlsBenchBox - kTaskControlsBenchIcon) / 2.0;
    const QRectF status(inset, inset, kTaskControlsBenchIcon, kTaskControlsBenchIcon);
    icons.paintStatus(painter, status, row.status, brightness);
    icons.paintPriority(painter, status.translated(kTaskControlsBenchBox, 0), row.priority, brightness);
    // The assignee stack and the subtask count.
    const double stackLeft = 2 * kTaskControlsBenchBox;
    const double stackWidth = badges.paintAssigneeStack(painter, QPointF(stackLeft, 4), row.assignees, tokens);
    badges.paintSubtaskCount(painter, QPointF(stackLeft + stackWidth + 8, 6), row.subtasks, tokens);
}

void BM_TaskControlsPaint(benchmark::State& state)
{
    const auto brightness = state.range(0) == 0 ? tolvik::Brightness::Light : tolvik::Brightness::Dark;
    const qreal dpr = state.range(1) == 0 ? 1.0 : 2.0;
    const std::vector<TaskControlsBenchRow> rows = taskControlsBenchRows();
    QImage image(QSize(8 * kTaskControlsBenchBox, kTaskControlsBenchBox) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    tolvik::TaskIconPainter icons;
    tolvik::TaskBadgePainter badges;
    const tolvik::AppTokens tokens = tolvik::AppTokens::forCurrentPack(brightness);

    const auto pass = [&] {
        QPainter painter(&image);
        for (const TaskControlsBenchRow& row : rows)
            taskControlsBenchPaintRow(painter, icons, badges, tokens, row, brightness);
    };
    pass(); // the first paint of each size builds the cache
    const int fontsBefore = icons.fontsCreated();
    const int pathsBefore = icons.pathsCreated();
    const int badgeFontsBefore = badges.fontsCreated();
    const int badgePicturesBefore = badges.picturesCreated();
    std::vector<double> passes;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const double start = tolvik::bench::threadCpuMs();
        pass();
        passes.push_back(tolvik::bench::threadCpuMs() - start);
        benchmark::ClobberMemory();
    }
    std::sort(passes.begin(), passes.end());
    const double median = passes.empty() ? 0 : passes[passes.size() / 2];
    state.counters["rows"] = kTaskControlsBenchRows;
    state.counters["median_ms_per_1000_rows"] = median;
    state.counters["worst_ms_per_1000_rows"] = passes.empty() ? 0 : passes.back();
    state.counters["target_ms"] = kTaskControlsBenchTargetMs;
    state.counters["fonts_built"] = icons.fontsCreated();
    state.counters["paths_built"] = icons.pathsCreated();
    state.counters["pictures_built"] = icons.picturesCreated();
    const double count = std::max<double>(1, double(passes.size()));
    state.counters["fonts_built_per_pass"] = (icons.fontsCreated() - fontsBefore) / count;
    state.counters["paths_built_per_pass"] = (icons.pathsCreated() - pathsBefore) / count;
    state.counters["badge_fonts_built"] = badges.fontsCreated();
    state.counters["badge_pictures_built"] = badges.picturesCreated();
    state.counters["badge_fonts_built_per_pass"] = (badges.fontsCreated() - badgeFontsBefore) / count;
    state.counters["badge_pictures_built_per_pass"] = (badges.picturesCreated() - badgePicturesBefore) / count;
    state.SetLabel(median <= kTaskControlsBenchTargetMs ? "within 6 ms" : "OVER 6 ms");
}
BENCHMARK(BM_TaskControlsPaint)
    ->ArgNames({"dark", "hidpi"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// The inputs of the list's row `i`: a look of the 1,000, a title, a due date on every third.
tolvik::TaskRowInputs taskControlsBenchInputs(int i, const TaskControlsBenchRow& look)
{
    tolvik::TaskData data;
    data.id = QStringLiteral("task-%1").arg(i);
    data.title = QStringLiteral("Prepare the quarterly report %1").arg(i);
    data.status = look.status;
    data.priority = look.priority;
    data.questTeam = look.assignees;
    data.subtaskCount = look.subtasks.total;
    data.subtaskDoneCount = look.subtasks.done;
    if (i % 3 == 0)
        data.dueDate = tolvik::Instant::fromSeconds(1773140400 + (i % 1000) * 3600);
    tolvik::TaskRowInputs in;
    in.task = tolvik::Task(std::move(data));
    in.depth = i % 3;
    in.now = tolvik::Instant::fromSeconds(1773140400);
    in.hasChildren = i % 4 == 0;
    in.canChangeStatus = true;
    in.menu = QList<tolvik::TaskRowMenuItem>{{tolvik::TaskRowMenuAction::open, QStringLiteral("Open")}};
    return in;
}

void BM_TaskRowWidgets(benchmark::State& state)
{
    constexpr int visible = 60;
    constexpr int rowHeight = 36;
    const std::vector<TaskControlsBenchRow> looks = taskControlsBenchRows();
    auto kit = std::make_shared<tolvik::TaskRowKit>();
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double buildStart = tolvik::bench::threadCpuMs();
    std::vector<tolvik::TaskRow*> rows;
    rows.reserve(kTaskControlsBenchRows);
    for (int i = 0; i < kTaskControlsBenchRows; ++i) {
        tolvik::TaskRowInputs in = taskControlsBenchInputs(i, looks[size_t(i)]);
        auto* row = new tolvik::TaskRow(kit, std::move(in));
        column->addWidget(row);
        rows.push_back(row);
        // A list makes its rows in batches between turns of the event loop; one long burst
        // would only measure Qt merging a queue of 20,000 posted layout requests.
        if (i % 50 == 49)
            QCoreApplication::processEvents();
    }
    list.resize(1280, kTaskControlsBenchRows * rowHeight);
    list.show();
    column->activate();
    const double buildMs = tolvik::bench::threadCpuMs() - buildStart;

    QImage frame(QSize(1280, visible * rowHeight), QImage::Format_ARGB32_Premultiplied);
    int first = 0;
    const auto paintFrame = [&] {
        const QRegion shown(QRect(0, first * rowHeight, 1280, visible * rowHeight));
        list.render(&frame, QPoint(), shown, QWidget::DrawChildren);
        first = (first + visible) % (kTaskControlsBenchRows - visible);
    };
    // Every look drawn once first.
    for (int i = 0; i < kTaskControlsBenchRows / visible + 1; ++i)
        paintFrame();
    const int picturesBefore = kit->icons()->picturesCreated();
    std::vector<double> frames;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        const double start = tolvik::bench::threadCpuMs();
        paintFrame();
        frames.push_back(tolvik::bench::threadCpuMs() - start);
        benchmark::ClobberMemory();
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0 : frames[frames.size() / 2];
    const double count = std::max<double>(1, double(frames.size()));
    state.counters["rows"] = kTaskControlsBenchRows;
    state.counters["visible_rows"] = visible;
    state.counters["build_ms_per_1000_rows"] = buildMs;
    state.counters["median_ms_per_frame"] = median;
    state.counters["worst_ms_per_frame"] = frames.empty() ? 0 : frames.back();
    state.counters["target_ms"] = kTaskControlsBenchTargetMs;
    state.counters["pictures_built_per_frame"] = (kit->icons()->picturesCreated() - picturesBefore) / count;
    state.counters["child_widgets_per_row"] =
        double(list.findChildren<QWidget*>().size() - kTaskControlsBenchRows) / kTaskControlsBenchRows;
    state.SetLabel(median <= kTaskControlsBenchTargetMs ? "within 6 ms" : "OVER 6 ms");
}
BENCHMARK(BM_TaskRowWidgets)->Unit(benchmark::kMillisecond);

void BM_TaskRowScroll(benchmark::State& state)
{
    constexpr int tasks = 10000;
    constexpr int visible = 60;
    constexpr int width = 1280;
    const std::vector<TaskControlsBenchRow> looks = taskControlsBenchRows();
    std::vector<tolvik::TaskRowInputs> inputs;
    inputs.reserve(tasks);
    for (int i = 0; i < tasks; ++i)
        inputs.push_back(taskControlsBenchInputs(i, looks[size_t(i % kTaskControlsBenchRows)]));
    auto kit = std::make_shared<tolvik::TaskRowKit>();
    QWidget viewport;
    viewport.resize(width, visible * tolvik::TaskRow::kHeight);
    std::vector<tolvik::TaskRow*> rows;
    for (int i = 0; i < visible; ++i) {
        auto* row = new tolvik::TaskRow(kit, inputs[size_t(i)], &viewport);
        row->setGeometry(0, i * tolvik::TaskRow::kHeight, width, tolvik::TaskRow::kHeight);
        rows.push_back(row);
    }
    viewport.show();
    QCoreApplication::processEvents();

    QImage frame(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    int first = 0;
    const auto scrollFrame = [&] {
        first = (first + visible) % (tasks - visible);
        for (int i = 0; i < visible; ++i)
            rows[size_t(i)]->setInputs(inputs[size_t(first + i)]);
        viewport.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    // Every look drawn once first.
    for (int i = 0; i < kTaskControlsBenchRows / visible + 1; ++i)
        scrollFrame();
    std::vector<double> frames;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        const double start = tolvik::bench::threadCpuMs();
        scrollFrame();
        frames.push_back(tolvik::bench::threadCpuMs() - start);
        benchmark::ClobberMemory();
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0 : frames[frames.size() / 2];

    // One task changes; the list hands every shown row its inputs again.
    for (int i = 0; i < visible; ++i)
        rows[size_t(i)]->setInputs(inputs[size_t(first + i)]);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents();
    std::vector<int> paintsBefore;
    for (const tolvik::TaskRow* row : rows)
        paintsBefore.push_back(row->paintCount());
    constexpr int changed = visible / 2;
    tolvik::TaskRowInputs edited = inputs[size_t(first + changed)];
    edited.task.edit().title += QStringLiteral(" (edited)");
    for (int i = 0; i < visible; ++i)
        rows[size_t(i)]->setInputs(i == changed ? edited : inputs[size_t(first + i)]);
    settle.restart();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents();
    int others = 0;
    for (int i = 0; i < visible; ++i)
        if (i != changed && rows[size_t(i)]->paintCount() != paintsBefore[size_t(i)])
            ++others;

    state.counters["tasks"] = tasks;
    state.counters["visible_rows"] = visible;
    state.counters["median_ms_per_frame"] = median;
    state.counters["worst_ms_per_frame"] = frames.empty() ? 0 : frames.back();
    state.counters["target_ms"] = kTaskControlsBenchTargetMs;
    state.counters["other_rows_repainted"] = others;
    state.counters["changed_row_repainted"] =
        rows[size_t(changed)]->paintCount() != paintsBefore[size_t(changed)] ? 1 : 0;
    state.SetLabel(median <= kTaskControlsBenchTargetMs ? "within 6 ms" : "OVER 6 ms");
}
BENCHMARK(BM_TaskRowScroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TaskRowWidgets", "median_ms_per_frame", 6, "ms");
    tolvik::bench::benchTarget("BM_TaskRowScroll", "median_ms_per_frame", 6, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
