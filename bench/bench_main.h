#pragma once

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace tolvik::bench {

// benchVerdictMain in a core application, for benchmarks without widgets.
inline int runCoreBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchVerdictMain(argc, argv);
}

} // namespace tolvik::bench
