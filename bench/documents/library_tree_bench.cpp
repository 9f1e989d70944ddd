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
#include "bench_library_tree.h"
#include "bench_timing.h"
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

// Every page in one team and owner, as the cache writes them.
struct LibraryBenchTree : tolvik::bench::BenchLibraryTree
{
    LibraryBenchTree()
        : BenchLibraryTree([](tolvik::LibraryDocNode& page, int) {
              page.label = QStringLiteral("Ops");
              page.teamId = QStringLiteral("team-1");
              page.ownerId = QStringLiteral("user-1");
              page.updatedAt = QStringLiteral("2026-01-02T00:00:00Z");
          })
    {
    }
};

void libraryBenchFlatten(benchmark::State& state)
{
    const LibraryBenchTree tree;
    const tolvik::LibraryFilters filters;
    double worstMs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::LibraryRows flat = tolvik::flattenLibrary(tree.expanded, filters, false, tree.levels, tree.root);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
        rows = flat.rows.size();
        benchmark::DoNotOptimize(flat);
    }
    if (rows < tolvik::bench::BenchLibraryTree::kLevels * tolvik::bench::BenchLibraryTree::kPerLevel)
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
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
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
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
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
