// The kanban board over a store of 10,000 tasks grouped by status (five columns, about 2,500
// cards each), in an offscreen 1600x900 window. Build in Release to mean anything.
//
// Figures (wall time, each to the next painted frame) beside their targets:
//   first_paint_ms   <= 150  the board made over a ready store until its first frame is painted
//   hscroll_frame_ms <= 8    one sideways scroll step of 120 points, median of 60
//   vscroll_frame_ms <= 8    one scroll step of three cards in a column, median of 60
//   drag_move_ms     <= 4    a dragged card leaving one column and entering the next, median of 60
//   board_mb         <= 30   heap the board adds over the store
#include "models/tasks/records/task.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_kanban_view.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/row/task_drag.h"

#include "bench_memory.h"
#include "bench_support.h"
#include "bench_task_store.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kTaskBoardBenchCount = 10000;
const QString kTaskBoardBenchUser = QStringLiteral("user-1");

tolvik::Task taskBoardBenchTask(int n)
{
    tolvik::TaskData task;
    task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
    task.title = QStringLiteral("Prepare the quarterly %1 %2")
                     .arg(n % 2 ? QStringLiteral("report") : QStringLiteral("budget"))
                     .arg(n % 977);
    task.description = QStringLiteral("# Plan\n\nSee [the notes](https://example.com/%1) and `draft` %1").arg(n);
    task.createdBy = kTaskBoardBenchUser;
    task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    task.updatedAt = task.createdAt;
    task.priority = tolvik::TaskPriority(n % 5);
    // Backlog, todo, in progress, testing, done: one of the board's five columns each.
    task.status = tolvik::TaskStatus(n % 5);
    task.position = double(n);
    tolvik::TaskAssignment assignment;
    assignment.actorId = QStringLiteral("user-%1").arg(n % 7);
    assignment.userName = QStringLiteral("Person %1").arg(n % 7);
    task.questTeam = {assignment};
    return tolvik::Task(std::move(task));
}

struct TaskBoardBenchWindow
{
    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;

    TaskBoardBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::taskListProvidersInScope();
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, kTaskBoardBenchUser));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        QList<tolvik::Task> tasks;
        tasks.reserve(kTaskBoardBenchCount);
        for (int n = 0; n < kTaskBoardBenchCount; ++n)
            tasks.append(taskBoardBenchTask(n));
        store().put(tasks);
        store().view().setAssigneeMode(tolvik::TaskAssigneeFilter::all);
        store().view().setGroupBy(tolvik::TaskGroupBy::status);
        // The groups the board reads are ready before the clock starts.
        (void)scope->read(tolvik::taskGroupsProvider).state();
        QApplication::processEvents();
    }

    tolvik::TaskNotifier& store() { return scope->read(tolvik::taskProvider); }
};

void taskBoardBenchPaint(QWidget& view, QImage& frame)
{
    QApplication::processEvents();
    view.render(&frame);
}

// Lets every entrance on screen run out (the last card starts after 300 ms, then fades 180 ms).
void taskBoardBenchSettle(QWidget& view, QImage& frame)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    view.render(&frame);
}

void BM_TaskBoard10k(benchmark::State& state)
{
    TaskBoardBenchWindow window;
    QImage frame(QSize(1600, 900), QImage::Format_ARGB32_Premultiplied);
    qsizetype grouped = 0;
    for (const tolvik::TaskGroup& group : window.scope->read(tolvik::taskGroupsProvider).state())
        grouped += group.tasks.size();
    if (grouped != kTaskBoardBenchCount) {
        state.SkipWithError("the filters hide tasks");
        return;
    }

    const double heapBefore = tolvik::bench::heapInUseMb();
    auto start = std::chrono::steady_clock::now();
    auto board = std::make_unique<tolvik::TasksKanbanView>(*window.scope, tolvik::TasksKanbanInputs{});
    board->resize(1600, 900);
    board->show();
    taskBoardBenchPaint(*board, frame);
    const double firstPaintMs = tolvik::bench::msSince(start);
    const double boardMb = tolvik::bench::heapInUseMb() - heapBefore;
    if (board->columnKeys().size() != 5) {
        state.SkipWithError("the board does not show the five status columns");
        return;
    }
    taskBoardBenchSettle(*board, frame);

    // Scrolling sideways: the columns are 280 wide in 1,600 points only when there are more than
    // five, so narrow the board until the row scrolls.
    board->resize(1000, 900);
    taskBoardBenchSettle(*board, frame);
    QScrollBar* sideways = board->scroller()->horizontalScrollBar();
    std::vector<double> hframes;
    std::vector<double> vframes;
    std::vector<double> dragFrames;
    tolvik::KeyedList* column = board->columnList(QStringLiteral("todo"));
    QScrollBar* down = column->verticalScrollBar();
    const std::unique_ptr<QMimeData> payload(tolvik::taskDragMimeData(QStringLiteral("task-00001")));
    const QStringList keys = board->columnKeys();
    for (auto _ : state) {
        hframes.clear();
        vframes.clear();
        dragFrames.clear();
        for (int i = 0; i < 60; ++i) {
            start = std::chrono::steady_clock::now();
            sideways->setValue(i % 2 ? 0 : 120);
            taskBoardBenchPaint(*board, frame);
            hframes.push_back(tolvik::bench::msSince(start));
        }
        sideways->setValue(0);
        for (int i = 0; i < 60; ++i) {
            start = std::chrono::steady_clock::now();
            down->setValue(down->value() + 3 * 104);
            taskBoardBenchPaint(*board, frame);
            vframes.push_back(tolvik::bench::msSince(start));
        }
        // A card dragged from column to column: the one it leaves, the one it enters, a frame.
        for (int i = 0; i < 60; ++i) {
            QWidget* from = board->columnWidget(keys[i % keys.size()]);
            QWidget* to = board->columnWidget(keys[(i + 1) % keys.size()]);
            start = std::chrono::steady_clock::now();
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(from, &leave);
            QDragEnterEvent enter(QPoint(20, 200), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to, &enter);
            QDragMoveEvent move(QPoint(24, 210), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to, &move);
            taskBoardBenchPaint(*board, frame);
            dragFrames.push_back(tolvik::bench::msSince(start));
        }
    }
    const double hscrollMs = tolvik::bench::medianOf(hframes);
    const double vscrollMs = tolvik::bench::medianOf(vframes);
    const double dragMs = tolvik::bench::medianOf(dragFrames);

    state.counters["first_paint_ms"] = firstPaintMs;
    state.counters["first_paint_target_ms"] = 150;
    state.counters["hscroll_frame_ms"] = hscrollMs;
    state.counters["vscroll_frame_ms"] = vscrollMs;
    state.counters["scroll_frame_target_ms"] = 8;
    state.counters["drag_move_ms"] = dragMs;
    state.counters["drag_move_target_ms"] = 4;
    state.counters["board_mb"] = boardMb;
    state.counters["board_target_mb"] = 30;
    state.counters["columns"] = double(keys.size());
    const bool ok = firstPaintMs <= 150 && hscrollMs <= 8 && vscrollMs <= 8 && dragMs <= 4 && boardMb <= 30;
    state.SetLabel(ok ? "all within target" : "OVER a target");
}
BENCHMARK(BM_TaskBoard10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
