// The task navigator over a store of 10,000 tasks grouped by status, 50 of them expanded with two
// loaded subtasks each, in an offscreen 320x800 column. Build in Release to mean anything.
//
// Figures (wall time) beside their targets:
//   rows_build_ms  <= 60  a rebuild of the navigator's rows until the next frame is painted
//   search_ms      <= 30  one search keystroke that matches only loaded subtasks (their ancestors
//                         come into the roots) until the next frame is painted
// rows_pure_ms is the row list alone (no widgets), for telling layout from painting.
#include "models/tasks/records/task.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/list/task_navigator_provider.h"
#include "providers/tasks/list/task_navigator_rows.h"
#include "providers/tasks/list/task_navigator_state.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_navigator_sidebar.h"
#include "utils/time/clock.h"

#include "bench_support.h"
#include "bench_task_store.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <memory>

namespace {

constexpr int kNavBenchCount = 10000;
constexpr int kNavBenchExpanded = 50;
const QString kNavBenchUser = QStringLiteral("user-1");

tolvik::Task navBenchTask(int n, const QString& prefix, const QString& word)
{
    tolvik::TaskData task;
    task.id = QStringLiteral("%1-%2").arg(prefix).arg(n, 5, 10, QLatin1Char('0'));
    task.title = QStringLiteral("Prepare the quarterly %1 %2").arg(word).arg(n % 977);
    task.createdBy = kNavBenchUser;
    task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    task.updatedAt = task.createdAt;
    task.priority = tolvik::TaskPriority(n % 5);
    task.status = tolvik::TaskStatus(n % 4);
    task.position = double(n);
    return tolvik::Task(std::move(task));
}

struct NavBenchWindow
{
    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    QList<tolvik::Task> expanded;

    NavBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::taskListProvidersInScope();
        overrides.push_back(tolvik::chatRoomsProvider.overrideWithValue(tolvik::ChatRoomList()));
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, kNavBenchUser));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        QList<tolvik::Task> tasks;
        tasks.reserve(kNavBenchCount);
        for (int n = 0; n < kNavBenchCount; ++n)
            tasks.append(navBenchTask(n, QStringLiteral("task"), n % 2 ? QStringLiteral("report") : QStringLiteral("budget")));
        store().put(tasks);
        store().view().setAssigneeMode(tolvik::TaskAssigneeFilter::all);
        store().view().setGroupBy(tolvik::TaskGroupBy::status);
        // Spread over the list, the first ones on screen; their subtasks hold the only "invoice".
        for (int i = 0; i < kNavBenchExpanded; ++i) {
            const int n = i < 5 ? i : i * (kNavBenchCount / kNavBenchExpanded);
            store().setSubtasks(tasks[n]->id, {navBenchTask(2 * n, QStringLiteral("sub"), QStringLiteral("invoice")),
                                               navBenchTask(2 * n + 1, QStringLiteral("sub"), QStringLiteral("memo"))});
            expanded << tasks[n];
        }
        QApplication::processEvents();
    }

    tolvik::TaskNotifier& store() { return scope->read(tolvik::taskProvider); }
};

void navBenchPaint(QWidget& view, QImage& frame)
{
    QApplication::processEvents();
    view.render(&frame);
}

void BM_TaskNavigator10k(benchmark::State& state)
{
    NavBenchWindow window;
    QImage frame(QSize(320, 800), QImage::Format_ARGB32_Premultiplied);
    auto sidebar = std::make_unique<tolvik::TaskNavigatorSidebar>(*window.scope, tolvik::TaskNavigatorSidebarInputs{});
    sidebar->setNavigate([](const QString&) {});
    sidebar->resize(320, 800);
    sidebar->show();
    for (const tolvik::Task& task : window.expanded)
        sidebar->navigatorState().toggleExpand(task);
    navBenchPaint(*sidebar, frame);
    if (sidebar->rows().rows.size() < size_t(kNavBenchCount)) {
        state.SkipWithError("the filters hide tasks");
        return;
    }

    double buildMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sidebar->rebuildNow();
        sidebar->render(&frame);
        buildMs = tolvik::bench::msSince(start);
    }

    // The row list alone, from the inputs the sidebar last used.
    tolvik::TaskNavigatorRowInputs inputs;
    inputs.groups = window.scope->read(tolvik::taskNavigatorGroupsProvider).state();
    const tolvik::TaskTreeChildren& tree = window.scope->read(tolvik::taskTreeChildrenProvider).state();
    for (auto it = tree.children.cbegin(); it != tree.children.cend(); ++it)
        inputs.children.insert(it.key(), it.value());
    inputs.expanded = sidebar->navigatorState().state().expanded;
    inputs.canEdit = [](const tolvik::Task&) { return true; };
    auto start = std::chrono::steady_clock::now();
    const tolvik::TaskNavigatorRows pure = tolvik::buildTaskNavigatorRows(inputs);
    const double pureMs = tolvik::bench::msSince(start);

    // A keystroke that matches loaded subtasks only: their parents join the roots.
    start = std::chrono::steady_clock::now();
    window.store().view().setSearchQuery(QStringLiteral("invoice"));
    navBenchPaint(*sidebar, frame);
    const double searchMs = tolvik::bench::msSince(start);
    const double searchRoots = double(window.scope->read(tolvik::taskNavigatorRootsProvider).state().size());

    state.counters["rows_build_ms"] = buildMs;
    state.counters["rows_build_target_ms"] = 60;
    state.counters["rows_pure_ms"] = pureMs;
    state.counters["search_ms"] = searchMs;
    state.counters["search_target_ms"] = 30;
    state.counters["rows"] = double(pure.rows.size());
    state.counters["search_roots"] = searchRoots;
    const bool ok = buildMs <= 60 && searchMs <= 30 && searchRoots >= kNavBenchExpanded;
    state.SetLabel(ok ? "all within target" : "OVER a target");
}
BENCHMARK(BM_TaskNavigator10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_TaskNavigator10k", "rows_build_ms", 60, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
