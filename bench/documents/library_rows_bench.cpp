// The rules the library sidebar runs over every page row. Build in Release to mean anything.
//
// filters: matchesLibraryFilters under a strict filter (status, access, label and kind) and
// presumedAccessLevel, over 10,000 page rows. Target: rules_ms <= 2 (worst of the runs).
// paint: the 60 rows on show of a 10,000-row sidebar list (LibraryRowView in a KeyedList) painted
// into an image, half of them labelled, pinned or drafts. Target: paint_ms <= 8 (worst of the runs).
#include "bench_support.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/library/library_row_view.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kLibraryRowsBenchRows = 10000;

QList<tolvik::LibraryDocNode> libraryRowsBenchRows()
{
    QList<tolvik::LibraryDocNode> rows;
    rows.reserve(kLibraryRowsBenchRows);
    for (int i = 0; i < kLibraryRowsBenchRows; ++i) {
        tolvik::LibraryDocNode row;
        row.id = QStringLiteral("page-%1").arg(i);
        row.title = QStringLiteral("Page %1").arg(i);
        row.kind = i % 7 == 0 ? std::optional<QString>(QStringLiteral("collection"))
                   : i % 3 == 0 ? std::optional<QString>(QStringLiteral("process"))
                                : std::nullopt;
        row.label = i % 4 ? std::optional<QString>(i % 2 ? QStringLiteral("Finance") : QStringLiteral("ops")) : std::nullopt;
        row.status = i % 5 ? tolvik::DocumentStatus::draft : tolvik::DocumentStatus::published;
        row.visibility = i % 2 ? tolvik::DocumentVisibility::team : tolvik::DocumentVisibility::private_;
        row.ownerId = i % 3 ? std::optional<QString>(QStringLiteral("user-%1").arg(i % 11)) : std::nullopt;
        rows.append(row);
    }
    return rows;
}

void libraryRowsBenchRules(benchmark::State& state)
{
    const QList<tolvik::LibraryDocNode> rows = libraryRowsBenchRows();
    tolvik::LibraryFilters filters;
    filters.status = tolvik::LibraryStatusFilter::draft;
    filters.access = tolvik::LibraryAccessFilter::team;
    filters.labels = {QStringLiteral("finance"), QStringLiteral("Legal")};
    filters = filters.withKind(false, QStringLiteral("process"));
    const std::optional<QString> user = QStringLiteral("user-3");
    double worstMs = 0;
    int passed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        passed = 0;
        int own = 0;
        for (const tolvik::LibraryDocNode& row : rows) {
            passed += tolvik::matchesLibraryFilters(row, filters) ? 1 : 0;
            own += tolvik::presumedAccessLevel(row, user) == tolvik::DocumentAccessLevel::private_ ? 1 : 0;
        }
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(passed);
        benchmark::DoNotOptimize(own);
    }
    if (passed == 0 || passed == kLibraryRowsBenchRows)
        state.SkipWithError("the filter should pass some rows and fail others");
    state.counters["rules_ms"] = worstMs;
    state.counters["passed"] = passed;
}
BENCHMARK(libraryRowsBenchRules)->Iterations(50)->Unit(benchmark::kMillisecond);

class LibraryRowsBenchDelegate final : public tolvik::KeyedListDelegate
{
public:
    explicit LibraryRowsBenchDelegate(const QList<tolvik::LibraryDocNode>& rows) : _rows(rows) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new tolvik::LibraryRowView(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        const tolvik::LibraryDocNode& node = _rows[key.mid(4).toInt()];
        tolvik::LibraryRowInputs inputs;
        inputs.row.node = node;
        inputs.row.depth = node.isCollection() ? 0 : 1;
        inputs.hasMenu = true;
        inputs.showAccess = true;
        inputs.showProcessPill = true;
        inputs.acceptsDrop = true;
        static_cast<tolvik::LibraryRowView*>(row)->setInputs(std::move(inputs));
    }
    int estimateHeight(const QString&, int) const override { return tolvik::LibraryRowView::kDesktopHeight; }

private:
    const QList<tolvik::LibraryDocNode>& _rows;
};

void libraryRowsBenchPaint(benchmark::State& state)
{
    const QList<tolvik::LibraryDocNode> rows = libraryRowsBenchRows();
    QWidget window;
    window.resize(1200, 60 * tolvik::LibraryRowView::kDesktopHeight);
    auto* list = new tolvik::KeyedList(&window);
    list->setGeometry(0, 0, 280, 60 * tolvik::LibraryRowView::kDesktopHeight);
    list->setDelegate(std::make_unique<LibraryRowsBenchDelegate>(rows));
    QStringList keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys << QStringLiteral("doc:%1").arg(i);
    list->setKeys(keys);
    window.show();
    QCoreApplication::processEvents();
    list->scrollToKey(keys[5000], tolvik::KeyedList::ScrollAlignment::Top);
    QCoreApplication::processEvents();
    QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double worstMs = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        list->viewport()->render(&painter);
        painter.end();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const int shown = static_cast<int>(list->visibleKeys().size());
    if (shown < 60)
        state.SkipWithError("fewer than 60 rows on show");
    state.counters["paint_ms"] = worstMs;
    state.counters["rows_shown"] = shown;
}
BENCHMARK(libraryRowsBenchPaint)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("libraryRowsBenchRules", "rules_ms", 2, "ms");
    tolvik::bench::benchTarget("libraryRowsBenchPaint", "paint_ms", 8, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
