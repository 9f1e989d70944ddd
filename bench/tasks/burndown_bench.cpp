// The burndown chart's plot. Build in Release to mean anything.
//
// paint_180_days: one whole plot of a 180-day series (every series present, a hovered day and
// its tooltip) painted into a 1200x320 image, after one paint that fills the glyph cache.
// Target: paint_ms <= 4 (worst of the runs).
//
// hover_hit_test: the day under the pointer for a 180-day plot 1200 wide, over pointer positions
// across the plot. Target: hover_us <= 100 (worst of the runs).
#include "core/theme/theme_controller.h"
#include "models/cycles/cycle_progress.h"
#include "widgets/cycles/burndown_geometry.h"
#include "widgets/cycles/cycle_burndown_chart.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

QList<tolvik::CycleBurndownPoint> burndownBenchSeries()
{
    QList<tolvik::CycleBurndownPoint> points;
    const QDate first(2026, 1, 1);
    for (int day = 0; day < 180; ++day) {
        tolvik::CycleBurndownPoint point;
        point.date = first.addDays(day).toString(Qt::ISODate);
        point.idealRemainingHours = 400.0 * (179 - day) / 179;
        point.scopeHours = 400 + day % 7;
        point.completedHours = 2.0 * day;
        point.startedHours = 20 + day % 13;
        points.append(point);
    }
    return points;
}

void BM_BurndownPaint180Days(benchmark::State& state)
{
    const QList<tolvik::CycleBurndownPoint> points = burndownBenchSeries();
    QImage image(1200, 320, QImage::Format_ARGB32_Premultiplied);
    const tolvik::AppTokens& tokens = tolvik::currentTokens();
    // One paint first: the glyph cache is filled once per process, as in the app.
    {
        QPainter painter(&image);
        tolvik::BurndownPlot::paint(painter, points, QSizeF(1200, 320), 120, tokens);
    }
    double worstMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            tolvik::BurndownPlot::paint(painter, points, QSizeF(1200, 320), 120, tokens);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["paint_ms"] = worstMs;
    state.counters["mean_ms"] = totalMs / double(state.iterations());
    state.counters["target_ms"] = 4;
    state.counters["within_target"] = worstMs <= 4 ? 1 : 0;
}
BENCHMARK(BM_BurndownPaint180Days)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BurndownHoverHitTest(benchmark::State& state)
{
    double worstUs = 0;
    qsizetype sum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int x = 0; x < 1200; x += 3)
            sum += tolvik::burndownHoverIndex(x, 1200, 180).value_or(0);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 400;
        worstUs = std::max(worstUs, us);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["hover_us"] = worstUs;
    state.counters["target_us"] = 100;
    state.counters["within_target"] = worstUs <= 100 ? 1 : 0;
}
BENCHMARK(BM_BurndownHoverHitTest)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_BurndownPaint180Days", "paint_ms", 4, "ms");
    tolvik::bench::benchTarget("BM_BurndownHoverHitTest", "hover_us", 100, "us");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
