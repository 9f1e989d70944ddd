// Scrolling a transcript of 10,000 messages of every row kind, offscreen, in a
// bottom-anchored KeyedList 1280 wide. One iteration is one frame as a user gets
// it: move the scroll bar, let the list lay out (building, binding and laying
// out message rows), then paint what changed into the window's backing store.
// Frames step by a few lines, by pages, and jump to random places; a last case
// swaps in a second transcript (a room switch) and paints it.
// Counters: median and worst frame, rows on screen, live and created rows, and
// the resident memory the list added (list_MB, a process RSS difference).
// Targets: no frame over 16 ms, median under 8 ms, swap painted within 16 ms,
// under 120 MB added.
#include "bench_support.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "widgets/chat/transcript/message_transcript_delegate.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>


namespace {

constexpr int kRowsBenchMessages = 10000;
constexpr int kRowsBenchWidth = 1280;
constexpr int kRowsBenchHeight = 900;

// 10,000 messages cycling through the fixture's row kinds, with runs and
// texts that differ from row to row.
std::shared_ptr<QHash<QString, tolvik::MessageBubbleInputs>> rowsBenchMessages(const QString& prefix, QStringList* keys)
{
    const QList<tolvik::MessageBubbleInputs> kinds = tolvik::chatTranscriptFixtureRows();
    auto rows = std::make_shared<QHash<QString, tolvik::MessageBubbleInputs>>();
    rows->reserve(kRowsBenchMessages);
    keys->reserve(kRowsBenchMessages);
    for (int i = 0; i < kRowsBenchMessages; ++i) {
        tolvik::MessageBubbleInputs in = kinds.at(i % kinds.size());
        in.message.id = prefix + QString::number(i);
        in.message.content += QStringLiteral(" #") + QString::number(i);
        in.message.createdAt = in.message.createdAt.plusMillis(qint64(i) * 60000);
        keys->append(in.message.id);
        rows->insert(in.message.id, std::move(in));
    }
    return rows;
}

std::unique_ptr<tolvik::KeyedList> makeRowsBenchList(const QStringList& keys,
                                                     tolvik::MessageTranscriptDelegate::InputsOf inputsOf)
{
    auto list = std::make_unique<tolvik::KeyedList>();
    list->setDelegate(std::make_unique<tolvik::MessageTranscriptDelegate>(
        list.get(), tolvik::chatTranscriptFixtureContext(), std::move(inputsOf)));
    list->setStickToBottom(true);
    list->setKeys(keys);
    list->resize(kRowsBenchWidth, kRowsBenchHeight);
    list->show();
    list->scrollToBottom();
    QCoreApplication::processEvents();
    return list;
}

std::unique_ptr<tolvik::KeyedList> makeRowsBenchList(const QString& prefix)
{
    QStringList keys;
    auto rows = rowsBenchMessages(prefix, &keys);
    return makeRowsBenchList(keys, [rows](const QString& key) { return rows->value(key); });
}

void warmUpRowsBench()
{
    auto list = makeRowsBenchList(QStringLiteral("warm-"));
    tolvik::bench::scrollFrame(list.get(), 0);
}

// The list's own footprint: built, scrolled end to end once. Runs first.
void BM_MessageRowsMemory(benchmark::State& state)
{
    warmUpRowsBench();
    for (auto _ : state) {
        const double before = tolvik::bench::residentMb();
        auto list = makeRowsBenchList(QStringLiteral("mem-"));
        const int max = list->verticalScrollBar()->maximum();
        for (int value = max; value >= 0; value -= std::max(1, max / 60))
            tolvik::bench::scrollFrame(list.get(), value);
        state.counters["list_MB"] = tolvik::bench::residentMb() - before;
        state.counters["created_rows"] = list->createdRowCount();
    }
}
BENCHMARK(BM_MessageRowsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): pixels per frame upwards from the bottom; 0 jumps to a random place each frame.
void BM_MessageRowsScrollFrame(benchmark::State& state)
{
    auto list = makeRowsBenchList(QStringLiteral("scroll-"));
    QScrollBar* bar = list->verticalScrollBar();
    QRandomGenerator rng(7);
    const int step = static_cast<int>(state.range(0));
    int value = bar->maximum();
    std::vector<double> frames;
    double onScreen = 0;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value - step < 0 ? bar->maximum() : value - step;
        frames.push_back(tolvik::bench::scrollFrame(list.get(), value));
        onScreen += list->visibleKeys().size();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["rows_on_screen"] = onScreen / double(std::max<size_t>(1, frames.size()));
    state.counters["live_rows"] = list->liveRowCount();
    state.counters["created_rows"] = list->createdRowCount();
}
BENCHMARK(BM_MessageRowsScrollFrame)->ArgName("px_per_frame")->Arg(40)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);

// A room switch: the second transcript's keys replace the first's, painted at the bottom.
void BM_MessageRowsSwap(benchmark::State& state)
{
    QStringList keysA;
    auto rowsA = rowsBenchMessages(QStringLiteral("a-"), &keysA);
    QStringList keysB;
    auto rowsB = rowsBenchMessages(QStringLiteral("b-"), &keysB);
    auto current = std::make_shared<std::shared_ptr<QHash<QString, tolvik::MessageBubbleInputs>>>(rowsA);
    auto list = makeRowsBenchList(keysA, [current](const QString& key) { return (*current)->value(key); });
    tolvik::bench::settleAndPaint(list.get());
    std::vector<double> frames;
    bool toB = true;
    for (auto _ : state) {
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        *current = toB ? rowsB : rowsA;
        list->setKeys(toB ? keysB : keysA);
        list->scrollToBottom();
        tolvik::bench::settleAndPaint(list.get());
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        toB = !toB;
    }
    tolvik::bench::reportFrames(state, frames);
}
BENCHMARK(BM_MessageRowsSwap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_MessageRowsScrollFrame", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_MessageRowsScrollFrame", "median_ms", 8, "ms");
    tolvik::bench::benchTarget("BM_MessageRowsSwap", "", 16, "ms");
    tolvik::bench::benchTarget("BM_MessageRowsMemory", "list_MB", 120, "MB");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
