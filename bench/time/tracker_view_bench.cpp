// The tracker window's view over a busy week. Build in Release to mean anything.
//
// build_encode: the view of a week of 2,000 entries whose today holds 300 blocks (runs of four
// pieces), each with three windows of two states, built and encoded as the JSON text the main
// window sends.
// Target: build_ms <= 30 (worst of the runs).
//
// read: that text parsed and read back as the tracker window does.
// Target: read_ms <= 20 (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "providers/time_tracking/tracker_block_operations.h"
#include "providers/time_tracking/tracker_view_builder.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr qint64 kViewBenchMinute = 60'000'000;
const tolvik::Instant kViewBenchNow = tolvik::Instant::fromSeconds(1765800000); // 2025-12-15, noon UTC

// This computer's details: three windows of two states for every row.
class ViewBenchTracker final : public tolvik::TrackerBlockTracker
{
public:
    bool recordedHere(const tolvik::TimeEntry&) const override { return true; }
    std::vector<tolvik::TrackerLocalWindow> windowsOf(const std::vector<tolvik::TimeEntry>& entries) override
    {
        std::vector<tolvik::TrackerLocalWindow> windows;
        const tolvik::Instant start = entries.front().startedAt;
        for (int w = 0; w < 3; ++w) {
            tolvik::TrackerLocalWindow window;
            window.appId = QStringLiteral("app%1").arg(w);
            window.appName = QStringLiteral("App %1").arg(w);
            window.key = QStringLiteral("window|%1|%2").arg(w).arg(entries.front().id);
            window.label = QStringLiteral("Window %1").arg(w);
            for (int s = 0; s < 2; ++s) {
                tolvik::TrackerWindowState state{QStringLiteral("Document %1\nmain").arg(s), {}};
                for (int span = 0; span < 4; ++span)
                    state.spans.emplace_back(start.plusMicros(span * 2 * kViewBenchMinute), start.plusMicros((span * 2 + 1) * kViewBenchMinute));
                window.states.push_back(std::move(state));
            }
            windows.push_back(std::move(window));
        }
        return windows;
    }
    std::vector<tolvik::TrackerLocalWindow> windowsBetween(std::optional<tolvik::Instant>, std::optional<tolvik::Instant>) override
    {
        return {};
    }
    QHash<QString, tolvik::TrackerRole> rolesOf(const std::vector<tolvik::TimeEntry>&,
                                                const std::vector<tolvik::TrackerLocalWindow>& windows) const override
    {
        QHash<QString, tolvik::TrackerRole> roles;
        roles.insert(windows.front().key, tolvik::TrackerRole::primary);
        return roles;
    }
    tolvik::TrackerRowDetails rowDetails(const std::vector<tolvik::TimeEntry>&) override
    {
        tolvik::TrackerRowDetails details;
        details.titles = {QStringLiteral("report.md"), QStringLiteral("notes.md")};
        details.domains = {QStringLiteral("docs.example")};
        details.apps.insert(QStringLiteral("title:report.md"), QStringLiteral("App 0"));
        return details;
    }
    std::optional<QString> localTitle(const QString&) const override { return QStringLiteral("claude"); }
    QCoro::Task<std::optional<tolvik::Instant>> cutOpenBlock(QString) override { co_return std::nullopt; }
    QCoro::Task<void> endActivitiesOf(QStringList) override { co_return; }
    void runMoved(const std::vector<tolvik::TimeEntry>&, bool, const std::optional<QString>&) override {}
    QCoro::Task<void> notedNotWork(tolvik::TimeEntry) override { co_return; }
    void windowMoved(const tolvik::TrackerResource&, tolvik::Instant, bool, const std::optional<QString>&, const std::optional<QString>&,
                     const QStringList&) override
    {
    }
    void setWindowRole(const std::vector<tolvik::TimeEntry>&, const tolvik::TrackerLocalWindow&, tolvik::TrackerRole) override {}
    void forgetTitles(const QStringList&, const QStringList&) override {}
    void neverTrack(const std::optional<QString>&, const QString&, const std::optional<QString>&, tolvik::TrackerLevel,
                    const std::optional<QString>&) override
    {
    }
};

std::vector<tolvik::TimeEntry> viewBenchWeek()
{
    std::vector<tolvik::TimeEntry> entries;
    entries.reserve(2000);
    const tolvik::Instant dayStart = tolvik::Instant::fromSeconds(1765756800); // 2025-12-15T00:00:00Z
    // Today: 300 runs of four two-minute pieces, one minute apart.
    for (int run = 0; run < 300; ++run) {
        for (int piece = 0; piece < 4; ++piece) {
            tolvik::TimeEntry entry;
            entry.id = QStringLiteral("t%1-%2").arg(run).arg(piece);
            entry.userId = QStringLiteral("u1");
            entry.startedAt = dayStart.plusMicros(run * 2 * kViewBenchMinute + piece * 30'000'000LL);
            entry.endedAt = entry.startedAt.plusMicros(20'000'000LL);
            entry.running = false;
            entry.minutes = 1;
            entry.source = QStringLiteral("activity");
            entry.clientId = QStringLiteral("c-") + entry.id;
            entry.allocations.push_back(tolvik::TimeAllocation{QStringLiteral("task%1").arg(run % 40), 1, std::nullopt,
                                                               QStringLiteral("Task %1").arg(run % 40)});
            if (piece > 0)
                entry.resumedFromId = QStringLiteral("t%1-%2").arg(run).arg(piece - 1);
            entries.push_back(std::move(entry));
        }
    }
    // The rest of the week: 800 single pieces on the days before.
    for (int n = 0; n < 800; ++n) {
        tolvik::TimeEntry entry;
        entry.id = QStringLiteral("w%1").arg(n);
        entry.userId = QStringLiteral("u1");
        entry.startedAt = dayStart.plusMicros(-(1 + n % 6) * 86'400'000'000LL + (n / 6) * 5 * kViewBenchMinute);
        entry.endedAt = entry.startedAt.plusMicros(4 * kViewBenchMinute);
        entry.running = false;
        entry.minutes = 4;
        entry.source = QStringLiteral("timer");
        entry.allocations.push_back(tolvik::TimeAllocation{QStringLiteral("task%1").arg(n % 40), 4, std::nullopt, std::nullopt});
        entries.push_back(std::move(entry));
    }
    return entries;
}

tolvik::TrackerViewSources viewBenchSources(ViewBenchTracker& tracker)
{
    tolvik::TrackerViewSources sources;
    sources.state.supported = true;
    sources.state.running = true;
    sources.tracker = &tracker;
    sources.now = kViewBenchNow;
    return sources;
}

void viewBenchBuildEncode(benchmark::State& state)
{
    ViewBenchTracker tracker;
    const tolvik::TrackerViewSources sources = viewBenchSources(tracker);
    const std::vector<tolvik::TimeEntry> week = viewBenchWeek();
    double worstMs = 0;
    double worstViewMs = 0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const tolvik::TrackerView view = tolvik::buildTrackerViewFrom(sources, week);
        worstViewMs = std::max(worstViewMs, tolvik::bench::msSince(start));
        const QByteArray text = view.toJsonText();
        benchmark::DoNotOptimize(text);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
        blocks = view.today.size();
    }
    state.counters["build_ms"] = worstMs;
    // Where the time goes: the records; the rest is the text.
    state.counters["records_ms"] = worstViewMs;
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(viewBenchBuildEncode)->Iterations(10)->Unit(benchmark::kMillisecond);

void viewBenchRead(benchmark::State& state)
{
    ViewBenchTracker tracker;
    const QByteArray text = tolvik::buildTrackerViewFrom(viewBenchSources(tracker), viewBenchWeek()).toJsonText();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<tolvik::Json> json = tolvik::parseJson(QByteArrayView(text));
        const tolvik::TrackerView view = tolvik::TrackerView::fromJson(*json, kViewBenchNow);
        benchmark::DoNotOptimize(view);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["read_ms"] = worstMs;
    state.counters["text_kb"] = static_cast<double>(text.size()) / 1024.0;
}
BENCHMARK(viewBenchRead)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("viewBenchBuildEncode", "build_ms", 30, "ms");
    tolvik::bench::benchTarget("viewBenchRead", "read_ms", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
