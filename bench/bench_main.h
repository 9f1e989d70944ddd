#pragma once

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace tolvik::bench {

// Runs the benchmarks registered in this program, once the caller's application exists, and
// prints their verdicts against their targets.
inline int runRegisteredBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    runBenchmarksWithVerdicts();
    benchmark::Shutdown();
    return 0;
}

// The same in a core application, for benchmarks without widgets.
inline int runCoreBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}

} // namespace tolvik::bench
