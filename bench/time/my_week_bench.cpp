// The My week page at a user's size, offscreen. Build in Release to mean anything.
//
// first_paint: a new view over a cached week of 1,000 entries (about 140 blocks a day: timers on
// tasks, tracked activity with its apps, some unsorted), from its making until the week is read
// and drawn once, beside the same with 9 entries (the small case). Target: the large one takes at
// most 100 ms more (over_small_ms).
// scroll: the shown day's blocks scrolled 40 px a frame, each frame laid out and painted.
// Target: worst_ms <= 16.
#include "bench_support.h"

#include "database/wallet/snapshot_cache.h"
#include "models/time_tracking/time_entry.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/wallet/my_week_view.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/monday.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kMyWeekBenchMinute = 60'000;
constexpr qint64 kMyWeekBenchDay = 86'400'000;

// Sunday evening, so every day of the week has its blocks.
class MyWeekBenchClock final : public tolvik::Clock
{
public:
    tolvik::Instant now() const override
    {
        return tolvik::mondayOf(tolvik::Instant::fromSeconds(1'772'442'000)).plusMillis(6 * kMyWeekBenchDay + 21 * 60 * kMyWeekBenchMinute);
    }
    qint64 monotonicMicros() const override { return 0; }
};

MyWeekBenchClock& myWeekBenchClock()
{
    static MyWeekBenchClock clock;
    return clock;
}

// `count` blocks of five minutes, spread evenly over the seven days from 7 in the morning.
std::vector<tolvik::TimeEntry> myWeekBenchEntries(int count)
{
    const tolvik::Instant monday = tolvik::mondayOf(myWeekBenchClock().now());
    std::vector<tolvik::TimeEntry> entries;
    entries.reserve(count);
    for (int n = 0; n < count; ++n) {
        const int day = n % 7;
        const int slot = n / 7;
        tolvik::TimeEntry e;
        e.id = QStringLiteral("e-%1").arg(n);
        e.userId = QStringLiteral("u-me");
        e.teamId = QStringLiteral("team-acme");
        e.startedAt = monday.plusMillis(day * kMyWeekBenchDay + (7 * 60 + slot * 5) * kMyWeekBenchMinute);
        e.endedAt = e.startedAt.plusMillis(4 * kMyWeekBenchMinute);
        e.minutes = 4;
        e.running = false;
        switch (n % 4) {
        case 0:
            e.source = QStringLiteral("timer");
            e.allocations = {tolvik::TimeAllocation{QStringLiteral("task-%1").arg(n % 23), 4, std::nullopt,
                                                    QStringLiteral("A task the week went to, number %1").arg(n % 23)}};
            e.project = tolvik::TimeEntryProject{QStringLiteral("proj-%1").arg(n % 5), QStringLiteral("Project %1").arg(n % 5)};
            e.note = QStringLiteral("Went through the review comments");
            break;
        case 1:
        case 2:
            e.source = QStringLiteral("activity");
            e.apps = {tolvik::TrackerApp{std::nullopt, QStringLiteral("Firefox"), 2, {}, {}},
                      tolvik::TrackerApp{std::nullopt, QStringLiteral("Terminal"), 1, {}, {}},
                      tolvik::TrackerApp{std::nullopt, QStringLiteral("Editor"), 1, {}, {}}};
            if (n % 4 == 1)
                e.allocations = {tolvik::TimeAllocation{QStringLiteral("task-%1").arg(n % 23), 4, std::nullopt,
                                                        QStringLiteral("A task the week went to, number %1").arg(n % 23)}};
            break;
        default:
            e.source = QStringLiteral("manual");
            e.allocations = {tolvik::TimeAllocation{QStringLiteral("task-%1").arg(n % 23), 4, std::nullopt,
                                                    QStringLiteral("A task the week went to, number %1").arg(n % 23)}};
            break;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The cached week of this device: the snapshot the page shows first.
class MyWeekBenchCache final : public tolvik::SnapshotCache
{
public:
    explicit MyWeekBenchCache(tolvik::Json week) : _week(std::move(week)) {}
    QCoro::Task<std::optional<tolvik::Json>> read(QString key) override
    {
        if (key == tolvik::myWeekSnapshotKey(tolvik::mondayOf(myWeekBenchClock().now())))
            co_return _week;
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, tolvik::Json) override { co_return; }

private:
    tolvik::Json _week;
};

struct MyWeekBenchWorld
{
    explicit MyWeekBenchWorld(const tolvik::Json& week) : cache(week) {}

    MyWeekBenchCache cache;
    tolvik::StateContainer root;
    tolvik::StateContainer scope{
        root,
        {tolvik::activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-acme"))),
         tolvik::walletUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
         tolvik::walletCacheProvider.overrideWithValue(static_cast<tolvik::SnapshotCache*>(&cache)),
         tolvik::myWeekEntriesProvider.inScope(), tolvik::weekReportProvider.inScope()}};
};

bool myWeekBenchShown(const tolvik::MyWeekView& view)
{
    const std::vector<tolvik::MyWeekDay>& days = view.days();
    return std::any_of(days.begin(), days.end(), [](const tolvik::MyWeekDay& day) { return !day.runs.empty(); });
}

// Milliseconds from making the view over `week` to its blocks built and painted once.
double myWeekBenchOpen(const tolvik::Json& week)
{
    MyWeekBenchWorld world(week);
    const auto start = std::chrono::steady_clock::now();
    tolvik::MyWeekView view(world.scope);
    view.resize(900, 900);
    view.show();
    while (!myWeekBenchShown(view))
        QApplication::processEvents();
    tolvik::bench::settleAndPaint(&view);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void myWeekBenchFirstPaint(benchmark::State& state)
{
    const tolvik::Json small = tolvik::timeEntriesToJson(myWeekBenchEntries(9));
    const tolvik::Json large = tolvik::timeEntriesToJson(myWeekBenchEntries(1000));
    std::vector<double> smallMs, largeMs;
    for (auto _ : state) {
        smallMs.push_back(myWeekBenchOpen(small));
        largeMs.push_back(myWeekBenchOpen(large));
    }
    std::sort(smallMs.begin(), smallMs.end());
    std::sort(largeMs.begin(), largeMs.end());
    state.counters["small_ms"] = smallMs[smallMs.size() / 2];
    state.counters["large_ms"] = largeMs[largeMs.size() / 2];
    state.counters["over_small_ms"] = largeMs[largeMs.size() / 2] - smallMs[smallMs.size() / 2];
}
BENCHMARK(myWeekBenchFirstPaint)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

void myWeekBenchScroll(benchmark::State& state)
{
    MyWeekBenchWorld world(tolvik::timeEntriesToJson(myWeekBenchEntries(1000)));
    tolvik::MyWeekView view(world.scope);
    view.resize(900, 900);
    view.show();
    while (!myWeekBenchShown(view))
        QApplication::processEvents();
    tolvik::bench::settleAndPaint(&view);
    QScrollBar* bar = view.verticalScrollBar();
    int step = 40;
    std::vector<double> frames;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        frames.push_back(tolvik::bench::scrollFrame(&view, bar->value() + step));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["rows"] = static_cast<double>(view.rows().size());
    state.counters["height_px"] = bar->maximum();
}
BENCHMARK(myWeekBenchScroll)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    tolvik::Clock::setInstanceForTesting(&myWeekBenchClock());
    tolvik::bench::benchTarget("myWeekBenchFirstPaint", "over_small_ms", 100, "ms");
    tolvik::bench::benchTarget("myWeekBenchScroll", "worst_ms", 16, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
