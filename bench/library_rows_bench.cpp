// The rules the library sidebar runs over every page row. Build in Release to mean anything.
//
// filters: matchesLibraryFilters under a strict filter (status, access, label and kind) and
// presumedAccessLevel, over 10,000 page rows. Target: rules_ms <= 2 (worst of the runs).
#include "models/library/library_doc_node.h"
#include "models/library/library_view.h"

#include <benchmark/benchmark.h>

#include <QList>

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

} // namespace

BENCHMARK_MAIN();
