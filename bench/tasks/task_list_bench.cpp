// The grouped task list over a store of 10,000 tasks grouped by status, 200 of them expanded with
// two loaded subtasks each, in an offscreen 1280x800 window. Build in Release to mean anything.
//
// Figures (wall time, each to the next painted frame) beside their targets:
//   first_paint_ms  <= 120  the view made over a ready store until its first frame is painted
//   scroll_frame_ms <= 8    one scroll step of three rows, median of 60
//   regroup_ms      <= 60   grouping from status to assignee until the next frame
//   search_ms       <= 30   one search keystroke (filtered list handed in) until the next frame
//   view_mb         <= 25   heap the view adds over the store
// other_row_binds: rows bound again when one task changes (target 1: only its own row).
#include "models/tasks/records/task.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/tasks_list_view.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"

#include "bench_memory.h"
#include "bench_support.h"
#include "bench_task_store.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kTaskListBenchCount = 10000;
constexpr int kTaskListBenchExpanded = 200;
const QString kTaskListBenchUser = QStringLiteral("user-1");

tolvik::Task taskListBenchTask(int n, const QString& prefix)
{
    tolvik::TaskData task;
    task.id = QStringLiteral("%1-%2").arg(prefix).arg(n, 5, 10, QLatin1Char('0'));
    task.title = QStringLiteral("Prepare the quarterly %1 %2")
                     .arg(n % 2 ? QStringLiteral("report") : QStringLiteral("budget"))
                     .arg(n % 977);
    task.createdBy = kTaskListBenchUser;
    task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    task.updatedAt = task.createdAt;
    task.priority = tolvik::TaskPriority(n % 5);
    // Backlog, todo, in progress, testing: the groups that start open.
    task.status = tolvik::TaskStatus(n % 4);
    task.position = double(n);
    tolvik::TaskAssignment assignment;
    assignment.actorId = QStringLiteral("user-%1").arg(n % 7);
    assignment.userName = QStringLiteral("Person %1").arg(n % 7);
    task.questTeam = {assignment};
    return tolvik::Task(std::move(task));
}

struct TaskListBenchWindow
{
    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    QObject context;

    TaskListBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::taskListProvidersInScope();
        overrides.push_back(tolvik::chatRoomsProvider.overrideWithValue(tolvik::ChatRoomList()));
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, kTaskListBenchUser));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        QList<tolvik::Task> tasks;
        tasks.reserve(kTaskListBenchCount);
        for (int n = 0; n < kTaskListBenchCount; ++n)
            tasks.append(taskListBenchTask(n, QStringLiteral("task")));
        store().put(tasks);
        store().view().setAssigneeMode(tolvik::TaskAssigneeFilter::all);
        store().view().setGroupBy(tolvik::TaskGroupBy::status);
        // Spread the expanded tasks over the list, the first ones on screen.
        for (int i = 0; i < kTaskListBenchExpanded; ++i) {
            const int n = i < 10 ? i : i * (kTaskListBenchCount / kTaskListBenchExpanded);
            const QString id = tasks[n]->id;
            store().setSubtasks(id, {taskListBenchTask(2 * n, QStringLiteral("sub")),
                                     taskListBenchTask(2 * n + 1, QStringLiteral("sub"))});
            store().view().toggleTaskExpanded(id);
        }
        QApplication::processEvents();
    }

    tolvik::TaskNotifier& store() { return scope->read(tolvik::taskProvider); }
    QList<tolvik::Task> filtered() { return scope->read(tolvik::filteredTasksProvider).state(); }
};

// Lets the queued rebuild run, then paints one frame of the window.
void taskListBenchPaint(QWidget& view, QImage& frame)
{
    QApplication::processEvents();
    view.render(&frame);
}

void BM_TaskList10k(benchmark::State& state)
{
    TaskListBenchWindow window;
    QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    const QList<tolvik::Task> tasks = window.filtered();
    if (tasks.size() != kTaskListBenchCount) {
        state.SkipWithError("the filters hide tasks");
        return;
    }

    const double heapBefore = tolvik::bench::heapInUseMb();
    auto start = std::chrono::steady_clock::now();
    auto view = std::make_unique<tolvik::TasksListView>(*window.scope, tolvik::TasksListViewInputs{.tasks = tasks});
    view->resize(1280, 800);
    view->show();
    taskListBenchPaint(*view, frame);
    const double firstPaintMs = tolvik::bench::msSince(start);
    const double viewMb = tolvik::bench::heapInUseMb() - heapBefore;

    // Scrolling: three rows a step, the median frame.
    QScrollBar* bar = view->list()->verticalScrollBar();
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        for (int i = 0; i < 60; ++i) {
            start = std::chrono::steady_clock::now();
            bar->setValue(bar->value() + 3 * 36);
            taskListBenchPaint(*view, frame);
            frames.push_back(tolvik::bench::msSince(start));
        }
    }
    std::sort(frames.begin(), frames.end());
    const double scrollMs = frames.empty() ? 0 : frames[frames.size() / 2];
    bar->setValue(0);
    taskListBenchPaint(*view, frame);

    // One task changes: only its own row is bound again.
    const int bindsBefore = view->rowBinds();
    std::optional<tolvik::Task> onScreen;
    for (const QString& key : view->list()->visibleKeys())
        if (const tolvik::TaskListEntry* e = view->entries().find(key); e && e->kind == tolvik::TaskListEntryKind::row) {
            onScreen = e->task;
            break;
        }
    if (!onScreen) {
        state.SkipWithError("no row on screen");
        return;
    }
    tolvik::Task renamed = *onScreen;
    renamed.edit().title = QStringLiteral("Renamed");
    window.store().put({renamed});
    view->setInputs({.tasks = window.filtered()});
    taskListBenchPaint(*view, frame);
    const int otherBinds = view->rowBinds() - bindsBefore;

    // Regroup by assignee.
    start = std::chrono::steady_clock::now();
    window.store().view().setGroupBy(tolvik::TaskGroupBy::assignee);
    taskListBenchPaint(*view, frame);
    const double regroupMs = tolvik::bench::msSince(start);
    window.store().view().setGroupBy(tolvik::TaskGroupBy::status);
    taskListBenchPaint(*view, frame);

    // A keystroke in the search field: the store filters, the host hands the list in.
    start = std::chrono::steady_clock::now();
    window.store().view().setSearchQuery(QStringLiteral("report 1"));
    view->setInputs({.tasks = window.filtered(), .searching = true});
    taskListBenchPaint(*view, frame);
    const double searchMs = tolvik::bench::msSince(start);

    state.counters["first_paint_ms"] = firstPaintMs;
    state.counters["first_paint_target_ms"] = 120;
    state.counters["scroll_frame_ms"] = scrollMs;
    state.counters["scroll_frame_target_ms"] = 8;
    state.counters["regroup_ms"] = regroupMs;
    state.counters["regroup_target_ms"] = 60;
    state.counters["search_ms"] = searchMs;
    state.counters["search_target_ms"] = 30;
    state.counters["view_mb"] = viewMb;
    state.counters["view_target_mb"] = 25;
    state.counters["row_binds_one_change"] = otherBinds;
    state.counters["entries"] = double(view->entries().keys.size());
    const bool ok = firstPaintMs <= 120 && scrollMs <= 8 && regroupMs <= 60 && searchMs <= 30 && viewMb <= 25
                    && otherBinds == 1;
    state.SetLabel(ok ? "all within target" : "OVER a target");
}
BENCHMARK(BM_TaskList10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
