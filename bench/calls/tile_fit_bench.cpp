// Tile fitting on every layout of the call page: fitTileGrid for 1 to 100 tiles at 50 sizes
// (target 2 ms in all). Build in Release to mean anything.
#include "core/calls/tile_fit.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_FitTileGrid100Tiles50Sizes(benchmark::State& state)
{
    double totalMs = 0;
    int cols = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cols = 0;
        for (int size = 0; size < 50; ++size) {
            // From a small window to a wide desktop, both orientations.
            const double width = 320 + size * 37.5;
            const double height = 240 + (49 - size) * 21.0;
            const tolvik::TileMinimum minimum = tolvik::TileMinimum::forSpace(width, height);
            for (int count = 1; count <= 100; ++count)
                cols += tolvik::fitTileGrid(count, tolvik::TileAspect::freeGrid(), minimum, width, height).cols;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(cols);
    const double ms = totalMs / double(state.iterations());
    state.counters["fit_ms"] = ms;
    tolvik::bench::benchVerdict("fitTileGrid, 1..100 tiles at 50 sizes", ms, 2, "ms");
}
BENCHMARK(BM_FitTileGrid100Tiles50Sizes)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
