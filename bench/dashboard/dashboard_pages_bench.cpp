// The review page and the currency dashboard. Build in Release to mean anything.
//
// review_items: the review's items and day rows from 10,000 store tasks, as every store change
// recomputes them (one pass, one sort, one local-day reading per day). Target: review_ms <= 15
// (median of the runs).
//
// review_first_paint: the page over a store of those tasks, made, laid out and painted for the
// first time. Target: first_paint_ms <= 40 (median), with only the cards that show built
// (cards_built, far below the 10,000 tasks).
//
// currency_history: 10,000 ledger lines over 2,000 tasks and other reasons grouped and sorted,
// as every redraw of the dashboard does. Target: history_ms <= 20 (median).
#include "bench_support.h"
#include "bench_timing.h"
#include "galleries/tasks/task_gallery_store.h"
#include "models/dashboard/currency_history.h"
#include "models/dashboard/review_items.h"
#include "providers/dashboard/review_items_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/dashboard/act_view_screen.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kPagesBenchTasks = 10000;
constexpr int kPagesBenchLines = 10000;

QList<tolvik::Task> pagesBenchTasks()
{
    QList<tolvik::Task> tasks;
    tasks.reserve(kPagesBenchTasks);
    const tolvik::Instant now = tolvik::Clock::instance().now();
    for (int n = 0; n < kPagesBenchTasks; ++n) {
        tolvik::TaskData task;
        task.id = QStringLiteral("task-%1").arg(n);
        task.title = QStringLiteral("Review the supplier contract for region %1").arg(n % 40);
        task.description = n % 3 == 0 ? QStringLiteral("Check the terms and the renewal date.") : QString();
        // Spread over a year, out of order, a few a day.
        task.createdAt = now.plusMillis(-qint64((n * 7919) % (365 * 24)) * 3600 * 1000);
        task.createdBy = n % 4 == 0 ? QStringLiteral("ai-assistant") : QStringLiteral("user-ada");
        task.status = tolvik::TaskStatus(n % 6);
        task.priority = tolvik::TaskPriority(n % 5);
        if (n % 5 == 0)
            task.parentLinkIds = {QStringLiteral("task-%1").arg(n / 5)};
        tasks.append(tolvik::Task(std::move(task)));
    }
    return tasks;
}

void pagesBenchReviewItems(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = pagesBenchTasks();
    std::vector<double> runs;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::ReviewItem> items = tolvik::reviewItemsOf(tasks, true);
        const QList<tolvik::ReviewRow> built = tolvik::reviewRowsOf(items);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        rows = built.size();
    }
    state.counters["review_ms"] = tolvik::bench::medianOf(runs);
    state.counters["rows"] = double(rows);
}
BENCHMARK(pagesBenchReviewItems)->Iterations(30)->Unit(benchmark::kMillisecond);

void pagesBenchReviewFirstPaint(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = pagesBenchTasks();
    tolvik::TaskGalleryStore store({tolvik::allReviewItemsProvider.overrideWith([](tolvik::Watch& w) {
        return tolvik::reviewItemsOf(w.watch(tolvik::taskProvider).tasks, true);
    })});
    store.store().put(tasks);
    std::vector<double> runs;
    int built = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 800);
        window.show();
        tolvik::bench::settleAndPaint(&window);
        const auto start = std::chrono::steady_clock::now();
        auto* page = new tolvik::ActViewScreen(*store.scope, &window);
        page->setGeometry(0, 0, 900, 800);
        page->show();
        tolvik::bench::settleAndPaint(&window);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        built = page->list()->createdRowCount();
    }
    state.counters["first_paint_ms"] = tolvik::bench::medianOf(runs);
    state.counters["cards_built"] = built;
    if (built <= 0 || built >= kPagesBenchTasks / 20)
        state.SkipWithError("only the cards that show should be built");
}
BENCHMARK(pagesBenchReviewFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond);

void pagesBenchCurrencyHistory(benchmark::State& state)
{
    static const char* const reasons[] = {"task_completion", "task_output_reward", "tracked_time_settlement",
                                          "message_reward", "exchange_in", "gov_transfer"};
    static const char* const currencies[] = {"knowledge", "time", "credits", "gratification", "gov:acorn"};
    QList<tolvik::CurrencyTransaction> lines;
    lines.reserve(kPagesBenchLines);
    for (int n = 0; n < kPagesBenchLines; ++n) {
        tolvik::CurrencyTransaction line;
        line.id = QStringLiteral("l%1").arg(n);
        line.currency = QString::fromLatin1(currencies[n % 5]);
        line.amount = (n % 7) - 2;
        line.reason = QString::fromLatin1(reasons[n % 6]);
        if (n % 6 < 3)
            line.taskId = QStringLiteral("task-%1").arg(n % 2000);
        line.taskTitle = QStringLiteral("Task %1").arg(n % 2000);
        line.createdAt = tolvik::Instant::fromSeconds(1772000000 + (n * 7919) % 500000);
        lines.append(line);
    }
    std::vector<double> runs;
    qsizetype groups = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::CurrencyHistoryGroup> built = tolvik::groupCurrencyTransactions(lines);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        groups = built.size();
    }
    state.counters["history_ms"] = tolvik::bench::medianOf(runs);
    state.counters["groups"] = double(groups);
}
BENCHMARK(pagesBenchCurrencyHistory)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("pagesBenchReviewItems", "review_ms", 15, "ms");
    tolvik::bench::benchTarget("pagesBenchReviewFirstPaint", "first_paint_ms", 40, "ms");
    tolvik::bench::benchTarget("pagesBenchCurrencyHistory", "history_ms", 20, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
