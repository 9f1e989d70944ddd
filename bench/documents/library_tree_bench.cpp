// The library sidebar's tree. Build in Release to mean anything.
//
// flatten: flattenLibrary over 10,000 page rows in 200 levels (a tree four wide), with 2,000 ids
// expanded, 199 of them open rows. Target: flatten_ms <= 5 (worst of the runs).
//
// repeats: flattenLibrary over a level listing four open rooms eight times each, which every room's
// own level lists again (outside input). Target: repeats_ms < 50 (worst of the runs).
//
// cache_encode: the same tree as the cache keeps it (encodeLibraryLevels, run on a pool thread
// by the holder). Target: encode_ms <= 30 (worst of the runs).
#include "bench_verdicts.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_rows.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kLibraryBenchLevels = 200;
constexpr int kLibraryBenchPerLevel = 50;
constexpr int kLibraryBenchExpanded = 2000;

QString libraryBenchId(int level, int row)
{
    return QStringLiteral("page-%1-%2").arg(level).arg(row);
}

// Level m > 0 is the child level of row (m - 1) % 4 of level (m - 1) / 4.
struct LibraryBenchTree
{
    tolvik::LibraryLevels levels;
    QSet<QString> expanded;
    QString root = tolvik::library_keys::rootLevelKey(tolvik::LibraryLens::wiki);

    LibraryBenchTree()
    {
        QSet<QString> parents;
        for (int m = 1; m < kLibraryBenchLevels; ++m)
            parents.insert(libraryBenchId((m - 1) / 4, (m - 1) % 4));
        for (int m = 0; m < kLibraryBenchLevels; ++m) {
            tolvik::TreeLevel level;
            for (int j = 0; j < kLibraryBenchPerLevel; ++j) {
                tolvik::LibraryDocNode node;
                node.id = libraryBenchId(m, j);
                node.title = QStringLiteral("Page %1 of %2").arg(j).arg(m);
                node.kind = j % 5 ? std::optional<QString>() : QStringLiteral("collection");
                node.label = QStringLiteral("Ops");
                node.teamId = QStringLiteral("team-1");
                node.ownerId = QStringLiteral("user-1");
                node.updatedAt = QStringLiteral("2026-01-02T00:00:00Z");
                node.hasChildren = parents.contains(node.id);
                level.items.append(node);
            }
            level.nextCursor = m % 10 ? std::optional<QString>() : QStringLiteral("50");
            const QString key = m == 0 ? root
                                       : tolvik::library_keys::childLevelKey(libraryBenchId((m - 1) / 4, (m - 1) % 4));
            levels.insert(key, std::move(level));
        }
        for (const QString& parent : parents)
            expanded.insert(tolvik::library_keys::docNodeId(parent));
        for (int n = 0; expanded.size() < kLibraryBenchExpanded; ++n)
            expanded.insert(tolvik::library_keys::docNodeId(libraryBenchId(n % kLibraryBenchLevels, 10 + n / kLibraryBenchLevels)));
    }
};

double libraryBenchSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void libraryBenchFlatten(benchmark::State& state)
{
    const LibraryBenchTree tree;
    const tolvik::LibraryFilters filters;
    double worstMs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::LibraryRows flat = tolvik::flattenLibrary(tree.expanded, filters, false, tree.levels, tree.root);
        worstMs = std::max(worstMs, libraryBenchSince(start));
        rows = flat.rows.size();
        benchmark::DoNotOptimize(flat);
    }
    if (rows < kLibraryBenchLevels * kLibraryBenchPerLevel)
        state.SkipWithError("the walk did not reach every level");
    state.counters["flatten_ms"] = worstMs;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(libraryBenchFlatten)->Iterations(20)->Unit(benchmark::kMillisecond);

void libraryBenchRepeats(benchmark::State& state)
{
    QList<tolvik::LibraryNodeRef> items;
    QSet<QString> expanded;
    for (int copy = 0; copy < 8; ++copy) {
        for (int room = 0; room < 4; ++room) {
            tolvik::LibraryRoomNode node;
            node.roomId = QStringLiteral("room-%1").arg(room);
            node.id = QStringLiteral("room:") + node.roomId;
            items.append(node);
            expanded.insert(node.id);
        }
    }
    tolvik::LibraryLevels levels;
    const QString root = tolvik::library_keys::rootLevelKey(tolvik::LibraryLens::wiki);
    tolvik::TreeLevel level;
    level.items = items;
    levels.insert(root, level);
    for (const QString& id : expanded)
        levels.insert(tolvik::library_keys::childLevelKey(id), level);
    const tolvik::LibraryFilters filters;
    double worstMs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::LibraryRows flat = tolvik::flattenLibrary(expanded, filters, false, levels, root);
        worstMs = std::max(worstMs, libraryBenchSince(start));
        rows = flat.rows.size();
        benchmark::DoNotOptimize(flat);
    }
    state.counters["repeats_ms"] = worstMs;
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(libraryBenchRepeats)->Iterations(5)->Unit(benchmark::kMillisecond);

void libraryBenchCacheEncode(benchmark::State& state)
{
    const LibraryBenchTree tree;
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QMap<QString, QString> rows = tolvik::encodeLibraryLevels(tree.levels);
        worstMs = std::max(worstMs, libraryBenchSince(start));
        benchmark::DoNotOptimize(rows);
    }
    state.counters["encode_ms"] = worstMs;
}
BENCHMARK(libraryBenchCacheEncode)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("libraryBenchFlatten", "flatten_ms", 5, "ms");
    tolvik::bench::benchTarget("libraryBenchRepeats", "repeats_ms", 50, "ms");
    tolvik::bench::benchTarget("libraryBenchCacheEncode", "encode_ms", 30, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
