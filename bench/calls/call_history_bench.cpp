// The calls lens's history: 40 pages of 50 entries (2,000 in all) merged by the history store as
// the lens pages near its end, each page after the first also repeating the last three entries of
// the one before (the backend's cursor falls on equal times), so every merge de-duplicates.
// merge: the store reads the first page and merges the 39 after it, the rows read from the
// backend's JSON as a page arrives. Target: merge_ms <= 10. read: the rows' reading alone.
// scroll: the lens (pills, ongoing section, history rows in its KeyedList) holding all 2,000,
// 360 wide, offscreen; one iteration is one frame as a user gets it: the scroll bar moved, the
// list laid out (rows built and bound), painted into the backing store. Frames step by a few
// lines, by pages and to random places. Target: worst_ms <= 16.
// Build in Release to mean anything.
#include "bench_support.h"
#include "providers/call_log/call_history_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/call_log/call_history_lens.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kHistoryBenchPages = 40;
constexpr int kHistoryBenchPageSize = 50;
constexpr int kHistoryBenchRepeats = 3;

tolvik::Json historyBenchRow(tolvik::Instant newest, int n)
{
    using tolvik::Json;
    const tolvik::Instant at = newest.plusMillis(-qint64(n) * 47 * 60 * 1000);
    const std::string id = "call-" + std::to_string(n);
    const std::string person = "user-" + std::to_string(n % 37);
    Json row{{"id", id},
             {"session_id", "s-" + id},
             {"caller_id", n % 3 == 0 ? std::string("me") : person},
             {"caller_name", "Person " + std::to_string(n % 37)},
             {"chat_room_id", "room-" + std::to_string(n % 60)},
             {"chat_room_name", n % 4 == 0 ? "Design review " + std::to_string(n % 60) : "Person " + std::to_string(n % 37)},
             {"chat_room_type", n % 4 == 0 ? "group" : "direct"},
             {"participant_ids", Json::array({person, "me", "user-" + std::to_string((n + 5) % 37)})},
             {"created_at", tolvik::formatWireTime(at).toStdString()}};
    if (n % 10 == 7) {
        row["kind"] = "meeting";
        row["scheduled_call_id"] = "sc-" + std::to_string(n);
        row["title"] = "Planning " + std::to_string(n);
        row["meeting_status"] = n % 20 == 7 ? "missed" : "completed";
        row["duration_seconds"] = 1800 + n % 900;
    } else {
        row["status"] = n % 6 == 1 ? "missed" : "ended";
        row["duration_seconds"] = 30 + (n * 37) % 3000;
        row["call_type"] = n % 2 == 0 ? "video" : "audio";
        if (n % 9 == 4)
            row["analysis_status"] = "no_audio";
    }
    return row;
}

// The backend's pages, by the cursor that asks for each (none: the first).
struct HistoryBenchPages
{
    std::vector<tolvik::CallHistoryPage> pages;
    QHash<QString, int> byCursor;

    HistoryBenchPages()
    {
        const tolvik::Instant newest = tolvik::Clock::instance().now().plusMillis(-60 * 1000);
        for (int p = 0; p < kHistoryBenchPages; ++p) {
            tolvik::CallHistoryPage page;
            const int first = p * kHistoryBenchPageSize;
            for (int n = std::max(0, first - kHistoryBenchRepeats); n < first + kHistoryBenchPageSize; ++n)
                page.calls.push_back(historyBenchRow(newest, n));
            if (p + 1 < kHistoryBenchPages) {
                const int last = first + kHistoryBenchPageSize - 1;
                const QString lastId = QStringLiteral("call-%1").arg(last);
                page.next = tolvik::CallHistoryCursor{newest.plusMillis(-qint64(last) * 47 * 60 * 1000), lastId};
                byCursor.insert(lastId, p + 1);
            }
            pages.push_back(std::move(page));
        }
        pages.front().ongoing.push_back(historyBenchRow(newest, 100000));
        pages.front().ongoing.back()["is_active"] = true;
        pages.front().ongoing.back()["status"] = "ongoing";
    }

    // Answers at once, as a read whose reply is already in.
    tolvik::CallHistoryPorts ports() const
    {
        tolvik::CallHistoryPorts ports;
        ports.read = [this](tolvik::CallLensKind, std::optional<tolvik::CallHistoryCursor> after)
            -> QCoro::Task<tolvik::CallHistoryPage> {
            co_return pages.at(after ? byCursor.value(after->beforeId) : 0);
        };
        return ports;
    }
};

const HistoryBenchPages& historyBenchPages()
{
    static const HistoryBenchPages pages;
    return pages;
}

void BM_CallHistoryMergeFortyPages(benchmark::State& state)
{
    const HistoryBenchPages& pages = historyBenchPages();
    std::vector<double> runs;
    qsizetype held = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::CallHistoryNotifier history(pages.ports(), tolvik::Scheduler::instance());
        for (int p = 1; p < kHistoryBenchPages; ++p)
            history.loadMore();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        held = history.state().calls.size();
        if (held != kHistoryBenchPages * kHistoryBenchPageSize || history.state().hasMore) {
            state.SkipWithError("the store did not merge the 40 pages into 2,000 entries");
            return;
        }
    }
    std::sort(runs.begin(), runs.end());
    state.counters["merge_ms"] = runs[runs.size() / 2];
    state.counters["worst_merge_ms"] = runs.back();
    state.counters["entries"] = double(held);
}
BENCHMARK(BM_CallHistoryMergeFortyPages)->Unit(benchmark::kMillisecond)->Iterations(30);

// Of the merge, what reading the 40 pages' rows costs by itself (the reader the store runs on
// every page as it arrives), shown beside merge_ms; no target of its own.
void BM_CallHistoryReadFortyPages(benchmark::State& state)
{
    const HistoryBenchPages& pages = historyBenchPages();
    std::vector<double> runs;
    std::size_t read = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        read = 0;
        for (const tolvik::CallHistoryPage& page : pages.pages)
            read += tolvik::callHistoryEntries(page.calls).size();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    state.counters["read_ms"] = runs[runs.size() / 2];
    state.counters["rows"] = double(read);
}
BENCHMARK(BM_CallHistoryReadFortyPages)->Unit(benchmark::kMillisecond)->Iterations(30);

// The lens as the sidebar shows it, its store holding every page.
struct HistoryBenchLens
{
    QWidget page;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    tolvik::CallHistoryLens* lens = nullptr;

    HistoryBenchLens()
    {
        page.resize(360, 900);
        new tolvik::OverlayHost(&page);
        std::vector<tolvik::ProviderOverride> overrides;
        overrides.push_back(tolvik::callHistoryProvider.overrideWith([](tolvik::StateContainer& container) {
            return std::make_unique<tolvik::CallHistoryNotifier>(historyBenchPages().ports(),
                                                                 tolvik::windowScheduler(container));
        }));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        tolvik::CallHistoryNotifier& history = scope->read(tolvik::callHistoryProvider);
        for (int p = 1; p < kHistoryBenchPages; ++p)
            history.loadMore();
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 8, 0, 0);
        lens = new tolvik::CallHistoryLens(*scope, {}, &page);
        column->addWidget(lens);
        page.show();
        QCoreApplication::processEvents();
        tolvik::bench::settleAndPaint(lens->list());
    }
    tolvik::KeyedList* list() const { return lens->list(); }
};

// range(0): pixels per frame down from the top; 0 jumps to a random place each frame.
void BM_CallHistoryLensScroll(benchmark::State& state)
{
    HistoryBenchLens bench;
    tolvik::KeyedList* list = bench.list();
    QScrollBar* bar = list->verticalScrollBar();
    if (bench.lens->keys().size() < kHistoryBenchPages * kHistoryBenchPageSize || bar->maximum() <= 0) {
        state.SkipWithError("the lens does not list the 2,000 entries");
        return;
    }
    QRandomGenerator rng(11);
    const int step = static_cast<int>(state.range(0));
    int value = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value + step > bar->maximum() ? 0 : value + step;
        frames.push_back(tolvik::bench::scrollFrame(list, value));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["rows"] = double(bench.lens->keys().size());
    state.counters["created_rows"] = list->createdRowCount();
}
BENCHMARK(BM_CallHistoryLensScroll)->ArgName("px_per_frame")->Arg(40)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("BM_CallHistoryMergeFortyPages", "merge_ms", 10, "ms");
    tolvik::bench::benchTarget("BM_CallHistoryLensScroll", "worst_ms", 16, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
