// The "Needs you" list's rows. Build in Release to mean anything.
//
// sections: openNeedsYouItems and needsYouRows over 2,000 items (open, waiting and put off, of
// every kind, a third under 40 goals) and 500 done records, grouped by goal as the list builds them
// on every change. Target: sections_ms <= 2 (median of the runs).
//
// first_paint: the list (a KeyedList in a 340 by 800 column) given those rows, laid out and
// painted for the first time. Target: first_paint_ms <= 30 (median), with only the rows that show
// built (rows_built, which must stay far below the 2,500 rows).
//
// busy_mark: one item's busy mark set and cleared while the list shows: the rows that paint again.
// Target: rows_repainted <= 1 per change.
#include "bench_support.h"
#include "bench_timing.h"
#include "models/dashboard/needs_you_sections.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/needs_you_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kNeedsYouBenchItems = 2000;
constexpr int kNeedsYouBenchDone = 500;

struct NeedsYouBenchData
{
    QList<tolvik::AttentionItem> items;
    QList<tolvik::AttentionDoneRecord> done;

    NeedsYouBenchData()
    {
        static const char* const kinds[] = {"decide", "unblock", "answer", "review", "look", "start"};
        static const char* const states[] = {"open", "open", "open", "waiting", "later"};
        for (int n = 0; n < kNeedsYouBenchItems + kNeedsYouBenchDone; ++n) {
            tolvik::Json row{{"id", "att-" + std::to_string(n)},
                             {"source", "approval"},
                             {"kind", kinds[n % 6]},
                             {"state", states[n % 5]},
                             {"title", "Decide on the supplier contract for region " + std::to_string(n % 40)},
                             {"created_at", "2026-12-18T09:00:00Z"},
                             {"raised_by", {{"id", "u" + std::to_string(n % 30)}, {"name", "Person " + std::to_string(n % 30)}}}};
            if (n % 3 == 0)
                row["context"] = {{"goal", {{"id", "g" + std::to_string(n % 40)}, {"title", "Goal " + std::to_string(n % 40)}}}};
            if (states[n % 5] == std::string("later"))
                row["not_before"] = "2026-12-21T08:00:00Z";
            const tolvik::AttentionItem item = *tolvik::AttentionItem::tryParse(row);
            if (n < kNeedsYouBenchItems)
                items.append(item);
            else
                done.append(tolvik::AttentionDoneRecord{item, QStringLiteral("Approved"), n % 2 == 0, std::nullopt});
        }
    }
};

const tolvik::NeedsYouFilters& needsYouBenchFilters()
{
    static const tolvik::NeedsYouFilters grouped{tolvik::NeedsYouGroup::goal, std::nullopt};
    return grouped;
}

void needsYouBenchSections(benchmark::State& state)
{
    const NeedsYouBenchData data;
    std::vector<double> runs;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::AttentionItem> open = tolvik::openNeedsYouItems(data.items, needsYouBenchFilters(), data.done);
        const QList<tolvik::NeedsYouRow> built = tolvik::needsYouRows(data.items, needsYouBenchFilters(), data.done, true);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(open.size());
        rows = built.size();
    }
    state.counters["sections_ms"] = tolvik::bench::medianOf(runs);
    state.counters["rows"] = double(rows);
}
BENCHMARK(needsYouBenchSections)->Iterations(50)->Unit(benchmark::kMillisecond);

void needsYouBenchFirstPaint(benchmark::State& state)
{
    const NeedsYouBenchData data;
    const QList<tolvik::NeedsYouRow> rows = tolvik::needsYouRows(data.items, needsYouBenchFilters(), data.done, true);
    std::vector<double> runs;
    int built = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(340, 800);
        auto* list = new tolvik::NeedsYouList(&window);
        list->setGeometry(0, 0, 340, 800);
        window.show();
        tolvik::bench::settleAndPaint(&window);
        const auto start = std::chrono::steady_clock::now();
        list->setRows(rows);
        tolvik::bench::settleAndPaint(&window);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        built = list->list()->createdRowCount();
    }
    state.counters["first_paint_ms"] = tolvik::bench::medianOf(runs);
    state.counters["rows_built"] = built;
    if (built <= 0 || built >= rows.size() / 10)
        state.SkipWithError("only the rows that show should be built");
}
BENCHMARK(needsYouBenchFirstPaint)->Iterations(20)->Unit(benchmark::kMillisecond);

// Counts the paints of the list's rows.
struct NeedsYouBenchPaints : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void needsYouBenchBusyMark(benchmark::State& state)
{
    const NeedsYouBenchData data;
    const QList<tolvik::NeedsYouRow> rows = tolvik::needsYouRows(data.items, needsYouBenchFilters(), data.done, true);
    QWidget window;
    window.resize(340, 800);
    auto* list = new tolvik::NeedsYouList(&window);
    list->setGeometry(0, 0, 340, 800);
    window.show();
    list->setRows(rows);
    // Twice: the first paint's own follow-ups (a row measured again) land before counting.
    tolvik::bench::settleAndPaint(&window);
    tolvik::bench::settleAndPaint(&window);
    NeedsYouBenchPaints counter;
    for (QWidget* row : list->list()->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        row->installEventFilter(&counter);
    // An item whose row shows.
    QString shown;
    for (const QString& key : list->list()->liveKeys()) {
        if (const auto* item = std::get_if<tolvik::NeedsYouItemRow>(list->rowFor(key))) {
            shown = item->item.id;
            break;
        }
    }
    int worst = 0;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        counter.paints = 0;
        list->setBusyIds(on ? QSet<QString>{shown} : QSet<QString>{});
        tolvik::bench::settleAndPaint(&window);
        worst = std::max(worst, counter.paints);
    }
    state.counters["rows_repainted"] = worst;
    if (shown.isEmpty())
        state.SkipWithError("no item row shows");
}
BENCHMARK(needsYouBenchBusyMark)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("needsYouBenchSections", "sections_ms", 2, "ms");
    tolvik::bench::benchTarget("needsYouBenchFirstPaint", "first_paint_ms", 30, "ms");
    tolvik::bench::benchTarget("needsYouBenchBusyMark", "rows_repainted", 1, "rows");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
