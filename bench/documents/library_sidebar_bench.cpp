// The library sidebar's body. Build in Release to mean anything.
//
// rebuild: what the sidebar does when its tree changes, over 10,000 loaded page rows in 200
// levels with 2,000 ids expanded: flattenLibrary, the rows keyed by their node ids, and the
// KeyedList of LibraryRowViews given the keys with the shown rows bound again.
// Target: rebuild_ms <= 16 (worst of the runs).
// filter: the same after a filter change (a label that half the pages carry, then none).
// Target: filter_ms <= 16 (worst of the runs).
#include "bench_library_tree.h"
#include "bench_support.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_rows.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/library/library_row_view.h"
#include "widgets/library/library_tail_view.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <algorithm>
#include <chrono>

namespace {

// Half the pages carry the label a filter asks for.
struct SidebarBenchTree : tolvik::bench::BenchLibraryTree
{
    SidebarBenchTree()
        : BenchLibraryTree([](tolvik::LibraryDocNode& page, int row) {
              page.label = row % 2 ? QStringLiteral("Ops") : QStringLiteral("Finance");
          })
    {
    }
};

QString sidebarBenchKey(const tolvik::LibraryRow& row)
{
    if (const auto* node = std::get_if<tolvik::LibraryNodeRow>(&row))
        return node->nodeId();
    return QStringLiteral("tail:") + std::get<tolvik::LibraryTailRow>(row).levelKey;
}

// The sidebar's body as the sidebar keeps it: rows by key, bound on demand.
class SidebarBenchBody final : public tolvik::KeyedListDelegate
{
public:
    QString rowKind(const QString& key) const override
    {
        return key.startsWith(QLatin1String("tail:")) ? QStringLiteral("tail") : QStringLiteral("row");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("tail"))
            return new tolvik::LibraryTailView(parent);
        return new tolvik::LibraryRowView(parent);
    }
    void bindRow(QWidget* widget, const QString& key) override
    {
        const tolvik::LibraryRow& row = rows[key];
        if (const auto* tail = std::get_if<tolvik::LibraryTailRow>(&row)) {
            static_cast<tolvik::LibraryTailView*>(widget)->setTail(*tail);
            return;
        }
        tolvik::LibraryRowInputs inputs;
        inputs.row = std::get<tolvik::LibraryNodeRow>(row);
        inputs.hasMenu = true;
        inputs.showAccess = true;
        inputs.acceptsDrop = true;
        static_cast<tolvik::LibraryRowView*>(widget)->setInputs(std::move(inputs));
    }
    int estimateHeight(const QString&, int) const override { return tolvik::LibraryRowView::kDesktopHeight; }

    QHash<QString, tolvik::LibraryRow> rows;
};

// One rebuild: flatten, key, hand the keys over, bind the shown rows again.
qsizetype sidebarBenchRebuild(const SidebarBenchTree& tree, const tolvik::LibraryFilters& filters,
                              SidebarBenchBody& body, tolvik::KeyedList& list)
{
    const tolvik::LibraryRows flat = tolvik::flattenLibrary(tree.expanded, filters, false, tree.levels, tree.root);
    QStringList keys;
    QHash<QString, tolvik::LibraryRow> byKey;
    keys.reserve(flat.rows.size());
    byKey.reserve(flat.rows.size());
    for (const tolvik::LibraryRow& row : flat.rows) {
        QString key = sidebarBenchKey(row);
        if (byKey.contains(key))
            continue;
        byKey.insert(key, row);
        keys.append(std::move(key));
    }
    QStringList shown;
    for (const QString& key : list.liveKeys())
        if (byKey.contains(key))
            shown.append(key);
    body.rows = std::move(byKey);
    list.setKeys(keys);
    list.keysChanged(shown);
    return keys.size();
}

struct SidebarBenchWindow
{
    SidebarBenchWindow()
    {
        window.resize(1200, 800);
        list = new tolvik::KeyedList(&window);
        list->setGeometry(0, 0, 300, 800);
        auto delegate = std::make_unique<SidebarBenchBody>();
        body = delegate.get();
        list->setDelegate(std::move(delegate));
        window.show();
    }
    QWidget window;
    tolvik::KeyedList* list = nullptr;
    SidebarBenchBody* body = nullptr;
};

void librarySidebarBenchRebuild(benchmark::State& state)
{
    const SidebarBenchTree tree;
    SidebarBenchWindow w;
    const tolvik::LibraryFilters filters;
    qsizetype shown = sidebarBenchRebuild(tree, filters, *w.body, *w.list);
    QCoreApplication::processEvents();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shown = sidebarBenchRebuild(tree, filters, *w.body, *w.list);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (shown < 2000)
        state.SkipWithError("the expanded tree should show thousands of rows");
    state.counters["rebuild_ms"] = worstMs;
    state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(librarySidebarBenchRebuild)->Iterations(30)->Unit(benchmark::kMillisecond);

void librarySidebarBenchFilter(benchmark::State& state)
{
    const SidebarBenchTree tree;
    SidebarBenchWindow w;
    tolvik::LibraryFilters all;
    tolvik::LibraryFilters finance = all.copyWith({.labels = QStringList{QStringLiteral("finance")}});
    sidebarBenchRebuild(tree, all, *w.body, *w.list);
    QCoreApplication::processEvents();
    double worstMs = 0;
    bool narrow = false;
    qsizetype shownAll = 0;
    qsizetype shownFinance = 0;
    for (auto _ : state) {
        narrow = !narrow;
        const auto start = std::chrono::steady_clock::now();
        const qsizetype shown = sidebarBenchRebuild(tree, narrow ? finance : all, *w.body, *w.list);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        (narrow ? shownFinance : shownAll) = shown;
    }
    if (shownFinance == 0 || shownFinance >= shownAll)
        state.SkipWithError("the label filter should drop some rows");
    state.counters["filter_ms"] = worstMs;
    state.counters["rows_filtered"] = static_cast<double>(shownFinance);
}
BENCHMARK(librarySidebarBenchFilter)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("librarySidebarBenchRebuild", "rebuild_ms", 16, "ms");
    tolvik::bench::benchTarget("librarySidebarBenchFilter", "filter_ms", 16, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
