#pragma once

#include "bench_main.h"
#include "bench_memory.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/app_theme_applier.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

// What the widget benches share: the process's resident memory and a main
// that runs them offscreen under the app's theme.
namespace tolvik::bench {

// Lets `list` lay out what is pending and paints it into its window's
// backing store; the milliseconds that took. Frames stay out of line so a
// profiler can collect them by function (callgrind --toggle-collect).
[[gnu::noinline]] inline double settleAndPaint(QWidget* list)
{
    using BenchClock = std::chrono::steady_clock;
    const auto start = BenchClock::now();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(list, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list->backingStore());
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// One frame as a user gets it: the scroll bar moved to `value`, laid out and painted.
[[gnu::noinline]] inline double scrollFrame(QAbstractScrollArea* list, int value)
{
    using BenchClock = std::chrono::steady_clock;
    const auto start = BenchClock::now();
    list->verticalScrollBar()->setValue(value);
    settleAndPaint(list);
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The median and worst of a run's frames as counters.
inline void reportFrames(benchmark::State& state, std::vector<double> frames)
{
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
}

// Runs the registered benchmarks in a QApplication (offscreen unless told
// otherwise) with the app's palette, font and style sheet.
inline int runThemedBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppThemeApplier theme(ThemeController::instance());
    return benchVerdictMain(argc, argv);
}

} // namespace tolvik::bench
