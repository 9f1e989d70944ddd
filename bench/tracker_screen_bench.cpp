// The tracker window's main screen under a full day. Build in Release to mean anything.
//
// apply_view: a new view with 120 of today's blocks (one changed each time, as the main window
// pushes after a tick) applied to the shown screen and drawn, on the main thread.
// Target: apply_ms <= 16 (worst of the runs).
//
// The window's host sends at most one view a second; each one pushed here is applied at once.
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "models/time_tracking/tracker_kinds.h"
#include "models/time_tracking/tracker_view.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "screens/time_tracking/tracker_screen.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

tolvik::TrackerView trackerScreenBenchView(int generation)
{
    const tolvik::Instant dayStart = tolvik::Instant::fromSeconds(1714550400);
    tolvik::TrackerView view;
    view.supported = true;
    view.running = true;
    view.now.phase = tolvik::TrackerPhase::tracking;
    view.now.title = QStringLiteral("Bench task");
    view.now.taskId = QStringLiteral("t0");
    view.now.since = dayStart;
    for (int i = 0; i < 120; ++i) {
        tolvik::TrackerDayBlock block;
        tolvik::TimeEntry& entry = block.entry;
        entry.id = QStringLiteral("e%1").arg(i);
        entry.userId = QStringLiteral("u1");
        entry.source = QStringLiteral("activity");
        entry.startedAt = dayStart.plusMillis(qint64(i) * 5 * 60000);
        entry.endedAt = entry.startedAt.plusMillis(4 * 60000);
        entry.minutes = 4 + (i == 119 ? generation : 0);
        entry.running = false;
        entry.clientId = QStringLiteral("c%1").arg(i);
        if (i % 3 != 0)
            entry.allocations.push_back(tolvik::TimeAllocation{QStringLiteral("t%1").arg(i % 7), entry.minutes, std::nullopt,
                                                               QStringLiteral("Task %1").arg(i % 7)});
        tolvik::TrackerApp app;
        app.appId = QStringLiteral("app.%1").arg(i % 9);
        app.name = QStringLiteral("App %1").arg(i % 9);
        app.minutes = entry.minutes;
        entry.apps.push_back(app);
        block.title = i % 3 == 0 ? QStringLiteral("Unsorted") : QStringLiteral("Task %1").arg(i % 7);
        view.today.push_back(std::move(block));
    }
    view.todayMinutes = 480 + generation;
    return view;
}

void trackerScreenBenchApply(benchmark::State& state)
{
    tolvik::TrackerScreenInputs inputs;
    inputs.actions = std::make_shared<tolvik::TrackerActionsClient>(
        [](tolvik::Json) -> QCoro::Task<tolvik::Json> { co_return tolvik::Json{{"ok", nullptr}}; });
    inputs.clock = &tolvik::Clock::instance();
    inputs.scheduler = &tolvik::Scheduler::instance();
    tolvik::TrackerScreen screen(std::move(inputs));
    screen.resize(420, 820);
    screen.show();
    screen.setView(trackerScreenBenchView(0));
    QApplication::processEvents();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    double worstMs = 0;
    int generation = 0;
    for (auto _ : state) {
        tolvik::TrackerView next = trackerScreenBenchView(++generation);
        const auto start = std::chrono::steady_clock::now();
        screen.setView(std::move(next));
        QApplication::processEvents();
        QPainter painter(&frame);
        screen.render(&painter);
        painter.end();
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["apply_ms"] = worstMs;
}
BENCHMARK(trackerScreenBenchApply)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("trackerScreenBenchApply", "apply_ms", 16, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
