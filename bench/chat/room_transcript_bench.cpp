// The room screen's transcript with 10,000 loaded messages of mixed kinds,
// offscreen, 1280 wide: the MessageListView the room screen shows, fed as the
// screen feeds it (planned rows, day separators, an unread divider, run heads).
// One iteration is one frame as a user gets it: move the scroll bar (or jump
// to a message), let the list lay out, then paint into the backing store.
// Frames step by a few lines, by pages and to random places; jumps centre a
// random message; a switch hands in a second such room (or the first again)
// and paints its newest end; an unseen switch hands in lists not planned before.
// Counters: median and worst frame or switch, and the resident memory the
// transcript added (room_MB, a process RSS difference).
// Targets: no frame over 16 ms (60 fps), median under 8 ms; a room switch
// painted within 16 ms; under 150 MB added for the 10,000.
#include "bench_support.h"
#include "bench_transcript.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kRoomBenchMessages = 10000;
constexpr int kRoomBenchWidth = 1280;
constexpr int kRoomBenchHeight = 900;

// 10,000 messages cycling through the fixture's kinds, five minutes apart (so
// day separators fall every 288 rows), the newest 30 unread.
tolvik::MessageListInputs roomBenchInputs(const QString& roomId)
{
    const QList<tolvik::MessageBubbleInputs> kinds = tolvik::chatTranscriptFixtureRows();
    tolvik::MessageListInputs in;
    in.room.id = roomId;
    in.room.name = QStringLiteral("Bench ") + roomId;
    in.room.type = tolvik::ChatRoomType::group;
    in.groupChat = true;
    in.currentUserId = QStringLiteral("me");
    in.currentUserName = QStringLiteral("Sam Hill");
    in.loadState = tolvik::ChatLoadState::loadedNonEmpty;
    in.messages.reserve(kRoomBenchMessages);
    const tolvik::Instant start = tolvik::Instant::fromSeconds(1'700'000'000);
    for (int i = 0; i < kRoomBenchMessages; ++i) {
        tolvik::ChatMessage m = kinds.at(i % kinds.size()).message;
        m.id = roomId + QStringLiteral("-") + QString::number(i);
        m.clientKey.reset();
        m.roomId = roomId;
        m.content += QStringLiteral(" #") + QString::number(i);
        m.createdAt = start.plusMillis(qint64(i) * 5 * 60'000);
        in.messages.append(std::move(m));
    }
    in.allMessages = in.messages;
    in.unreadCount = 30;
    in.unreadAnchorId = in.messages.at(kRoomBenchMessages - 30).id;
    in.lastSeenMessageId = in.messages.at(kRoomBenchMessages - 31).id;
    return in;
}

struct RoomBench : tolvik::bench::BenchTranscript
{
    RoomBench() : BenchTranscript(kRoomBenchWidth, kRoomBenchHeight) {}
};

void warmUpRoomBench()
{
    RoomBench bench;
    bench.view->setInputs(roomBenchInputs(QStringLiteral("warm")));
    tolvik::bench::settleAndPaint(bench.list());
}

// The transcript's own footprint: handed in, scrolled end to end once. Runs first.
void BM_RoomTranscriptMemory(benchmark::State& state)
{
    warmUpRoomBench();
    for (auto _ : state) {
        const double before = tolvik::bench::residentMb();
        RoomBench bench;
        bench.view->setInputs(roomBenchInputs(QStringLiteral("mem")));
        tolvik::bench::settleAndPaint(bench.list());
        const int max = bench.list()->verticalScrollBar()->maximum();
        for (int value = max; value >= 0; value -= std::max(1, max / 60))
            tolvik::bench::scrollFrame(bench.list(), value);
        state.counters["room_MB"] = tolvik::bench::residentMb() - before;
        state.counters["created_rows"] = bench.list()->createdRowCount();
    }
}
BENCHMARK(BM_RoomTranscriptMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): pixels per frame upwards from the newest end; 0 jumps to a random place each frame.
void BM_RoomTranscriptScrollFrame(benchmark::State& state)
{
    RoomBench bench;
    bench.view->setInputs(roomBenchInputs(QStringLiteral("scroll")));
    tolvik::bench::settleAndPaint(bench.list());
    QScrollBar* bar = bench.list()->verticalScrollBar();
    QRandomGenerator rng(7);
    const int step = static_cast<int>(state.range(0));
    int value = bar->maximum();
    std::vector<double> frames;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value - step < 0 ? bar->maximum() : value - step;
        frames.push_back(tolvik::bench::scrollFrame(bench.list(), value));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["live_rows"] = bench.list()->liveRowCount();
    state.counters["created_rows"] = bench.list()->createdRowCount();
}
BENCHMARK(BM_RoomTranscriptScrollFrame)->ArgName("px_per_frame")->Arg(40)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);

// A jump to a random loaded message: its row centred and painted.
void BM_RoomTranscriptJump(benchmark::State& state)
{
    RoomBench bench;
    tolvik::MessageListInputs in = roomBenchInputs(QStringLiteral("jump"));
    QStringList ids;
    for (const tolvik::ChatMessage& m : in.messages)
        ids.append(m.id);
    bench.view->setInputs(std::move(in));
    tolvik::bench::settleAndPaint(bench.list());
    QRandomGenerator rng(11);
    std::vector<double> frames;
    for (auto _ : state) {
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        bench.view->scrollToMessage(ids.at(int(rng.bounded(ids.size()))));
        tolvik::bench::settleAndPaint(bench.list());
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
    }
    tolvik::bench::reportFrames(state, frames);
}
BENCHMARK(BM_RoomTranscriptJump)->Unit(benchmark::kMillisecond);

// Room switches: the second room's inputs replace the first's (then back), painted
// at the newest end. Unseen: each time a new copy of the rows (as a fresh load
// hands in), so nothing planned before applies.
void runRoomSwitches(benchmark::State& state, bool unseen)
{
    const tolvik::MessageListInputs roomA = roomBenchInputs(QStringLiteral("a"));
    const tolvik::MessageListInputs roomB = roomBenchInputs(QStringLiteral("b"));
    RoomBench bench;
    bench.view->setInputs(roomA);
    tolvik::bench::settleAndPaint(bench.list());
    std::vector<double> frames;
    bool toB = true;
    for (auto _ : state) {
        state.PauseTiming();
        tolvik::MessageListInputs next = toB ? roomB : roomA;
        if (unseen) {
            next.messages.detach();
            next.allMessages = next.messages;
        }
        state.ResumeTiming();
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        bench.view->setInputs(std::move(next));
        bench.view->setOffsetFromNewest(0);
        tolvik::bench::settleAndPaint(bench.list());
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        toB = !toB;
    }
    tolvik::bench::reportFrames(state, frames);
}

void BM_RoomTranscriptSwitch(benchmark::State& state)
{
    runRoomSwitches(state, false);
}
BENCHMARK(BM_RoomTranscriptSwitch)->Unit(benchmark::kMillisecond);

void BM_RoomTranscriptSwitchUnseen(benchmark::State& state)
{
    runRoomSwitches(state, true);
}
BENCHMARK(BM_RoomTranscriptSwitchUnseen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_RoomTranscriptScrollFrame", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_RoomTranscriptScrollFrame", "median_ms", 8, "ms");
    tolvik::bench::benchTarget("BM_RoomTranscriptSwitch", "", 16, "ms");
    tolvik::bench::benchTarget("BM_RoomTranscriptMemory", "room_MB", 150, "MB");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
