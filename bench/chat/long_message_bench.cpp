// A room holding a 1,000,000-character and a 100,000-character message among
// 160 ordinary ones (the transcript fixture's kinds), in the MessageListView
// the room screen shows, offscreen, 1280 x 900. Both long messages sit near
// the newest end, so the room opens on them collapsed.
// Open: a fresh view handed the room (rows never planned or laid out before),
// until its newest end is painted: time to first paint.
// Scroll: frames stepping up through the whole room and back down, past
// both long messages (their rows released and bound again on the way).
// Expand: a tap on "view more" of the 1,000,000-character message (with
// text_form 1, of a 5 MB log pasted as one paragraph of short lines): the
// whole text is parsed, cut and laid out on the CPU pool and shown at once.
// Frames are the main thread's longest stop from the tap until it shows
// (the tap, then taking what the pool made); shown_ms: tap to shown. With
// text_form 2 the log is 10 MB. Once shown, the expanded text is drawn at 40
// places from its top to its end and back (a window 900 high):
// scroll_worst_ms is the slowest of those frames, laid_out_chars the most
// characters held laid out meanwhile (what the expanded text costs in memory
// beyond its characters).
// Counters: median and worst frame; text_chars: characters laid into text
// documents per open (what the two long messages cost is their heads).
// Targets: the room painted within 1 s; no scroll frame over 16 ms; no stop
// over 100 ms while a text expands.
#include "bench_support.h"
#include "bench_transcript.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/transcript/message_text_part_layout.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Hears when the tapped text tells of a new size.
struct LongBenchExpandHost final : tolvik::MessageContentHost
{
    int resized = 0;
    void contentSizeChanged() override { ++resized; }
    void contentNeedsPaint() override {}
};

constexpr int kLongBenchOrdinary = 160;
constexpr int kLongBenchWidth = 1280;
constexpr int kLongBenchHeight = 900;

// Prose as people paste it: mentions, addresses, emoji and a paragraph now and then.
QString longBenchText(qsizetype length)
{
    const QString sentence = QStringLiteral(
        "The log from last night's run, as @Bo asked: see https://example.com/runs/42 and \U0001F389 what changed. ");
    QString text;
    text.reserve(length + sentence.size());
    for (int i = 1; text.size() < length; ++i) {
        text += sentence;
        if (i % 40 == 0)
            text += QStringLiteral("\n\n");
    }
    text.truncate(length);
    return text;
}

tolvik::MessageListInputs longBenchInputs(const QString& roomId)
{
    const QList<tolvik::MessageBubbleInputs> kinds = tolvik::chatTranscriptFixtureRows();
    tolvik::MessageListInputs in;
    in.room.id = roomId;
    in.room.name = QStringLiteral("Long ") + roomId;
    in.room.type = tolvik::ChatRoomType::group;
    in.groupChat = true;
    in.currentUserId = QStringLiteral("me");
    in.currentUserName = QStringLiteral("Sam Hill");
    in.loadState = tolvik::ChatLoadState::loadedNonEmpty;
    const tolvik::Instant start = tolvik::Instant::fromSeconds(1'700'000'000);
    const auto add = [&](tolvik::ChatMessage m) {
        const int i = int(in.messages.size());
        m.id = roomId + QStringLiteral("-") + QString::number(i);
        m.clientKey.reset();
        m.roomId = roomId;
        m.createdAt = start.plusMillis(qint64(i) * 5 * 60'000);
        in.messages.append(std::move(m));
    };
    const auto ordinary = [&](int i) {
        tolvik::ChatMessage m = kinds.at(i % kinds.size()).message;
        m.content += QStringLiteral(" #") + QString::number(i);
        add(std::move(m));
    };
    const auto longOne = [&](qsizetype length) {
        tolvik::ChatMessage m;
        m.messageType = tolvik::MessageType::text;
        m.senderId = QStringLiteral("u-ann");
        m.senderName = QStringLiteral("Ann Lee");
        m.content = longBenchText(length);
        add(std::move(m));
    };
    for (int i = 0; i < kLongBenchOrdinary - 4; ++i)
        ordinary(i);
    longOne(1'000'000);
    ordinary(kLongBenchOrdinary - 4);
    ordinary(kLongBenchOrdinary - 3);
    longOne(100'000);
    ordinary(kLongBenchOrdinary - 2);
    ordinary(kLongBenchOrdinary - 1);
    in.allMessages = in.messages;
    return in;
}

struct LongBenchRoom : tolvik::bench::BenchTranscript
{
    LongBenchRoom() : BenchTranscript(kLongBenchWidth, kLongBenchHeight) {}
};

// Opening the room: inputs handed in to a new view, until its newest end is painted.
void BM_LongMessageRoomOpen(benchmark::State& state)
{
    const tolvik::MessageListInputs room = longBenchInputs(QStringLiteral("open"));
    std::vector<double> frames;
    qint64 chars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tolvik::MessageListInputs fresh = room;
        fresh.messages.detach();
        fresh.allMessages = fresh.messages;
        auto bench = std::make_unique<LongBenchRoom>();
        tolvik::bench::settleAndPaint(bench->list());
        state.ResumeTiming();
        using BenchClock = std::chrono::steady_clock;
        const qint64 before = tolvik::MessageTextPart::charactersBuilt();
        const auto start = BenchClock::now();
        bench->view->setInputs(std::move(fresh));
        tolvik::bench::settleAndPaint(bench->list());
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        chars = tolvik::MessageTextPart::charactersBuilt() - before;
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["text_chars"] = double(chars);
}
BENCHMARK(BM_LongMessageRoomOpen)->Iterations(5)->Unit(benchmark::kMillisecond);

// range(0): pixels per frame, upwards from the newest end to the top and back
// down, and again: every frame a scroll, past both long messages each way.
void BM_LongMessageRoomScrollFrame(benchmark::State& state)
{
    LongBenchRoom bench;
    bench.view->setInputs(longBenchInputs(QStringLiteral("scroll")));
    tolvik::bench::settleAndPaint(bench.list());
    QScrollBar* bar = bench.list()->verticalScrollBar();
    const int step = static_cast<int>(state.range(0));
    int value = bar->maximum();
    int direction = -1;
    std::vector<double> frames;
    for (auto _ : state) {
        if (value + direction * step < 0 || value + direction * step > bar->maximum())
            direction = -direction;
        value = std::clamp(value + direction * step, 0, bar->maximum());
        frames.push_back(tolvik::bench::scrollFrame(bench.list(), value));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["created_rows"] = bench.list()->createdRowCount();
}
BENCHMARK(BM_LongMessageRoomScrollFrame)
    ->ArgName("px_per_frame")
    ->Arg(40)
    ->Arg(900)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// A tap on "view more" of the long message's text, until it is laid out whole at 576 wide.
void BM_LongMessageExpand(benchmark::State& state)
{
    tolvik::ChatMessage message;
    message.id = QStringLiteral("long");
    message.roomId = QStringLiteral("r1");
    message.messageType = tolvik::MessageType::text;
    if (state.range(0) >= 1) {
        // A build log: lines, no blank line, so one paragraph of megabytes.
        const qsizetype size = (state.range(0) == 2 ? 10 : 5) * 1024 * 1024;
        QString log;
        log.reserve(size + 64);
        while (log.size() < size)
            log += QStringLiteral("build step 0042 finished in 1.2 s with no warnings\n");
        message.content = log;
    } else {
        // Without an address: the text alone, not under a link card.
        message.content = longBenchText(1'000'000).replace(QStringLiteral("https://example.com/runs/42"),
                                                           QStringLiteral("the runs page"));
    }
    const tolvik::MessageContentInput input(message, tolvik::AppTokens::forCurrentPack(tolvik::Brightness::Light));
    std::vector<double> frames;
    std::vector<double> shown;
    double scrollWorst = 0;
    qint64 laidOut = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<tolvik::MessageContentView> text = tolvik::buildMessageContent(input);
        const int height = text->layout(576).height();
        LongBenchExpandHost host;
        text->setHost(&host);
        state.ResumeTiming();
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        // The toggle sits in the bottom row: pressed and released there.
        for (int y = height - 1; y > height - 30 && host.resized == 0; --y) {
            if (text->mousePress({20, y}, Qt::LeftButton).handled)
                text->mouseRelease({20, y}, Qt::LeftButton);
        }
        if (host.resized == 0) {
            state.SkipWithError("no toggle found");
            break;
        }
        double longest = std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
        // Then turns of the event loop until the text shows whole, each timed.
        while (text->layout(576).height() <= 2 * height
               && std::chrono::duration<double>(BenchClock::now() - start).count() < 60) {
            const auto turn = BenchClock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(BenchClock::now() - turn).count());
        }
        shown.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        frames.push_back(longest);
        if (text->layout(576).height() <= 2 * height) {
            state.SkipWithError("the expanded text never showed");
            break;
        }
        state.PauseTiming();
        const int expanded = text->layout(576).height();
        QImage window(576, 900, QImage::Format_ARGB32_Premultiplied);
        for (int step = 0; step <= 40; ++step) {
            const int top = int(qint64(std::max(0, expanded - 900)) * (step <= 20 ? step : 40 - step) / 20);
            const auto frame = BenchClock::now();
            {
                QPainter painter(&window);
                painter.setClipRect(window.rect());
                text->paint(painter, QPoint(0, -top));
            }
            scrollWorst = std::max(scrollWorst, std::chrono::duration<double, std::milli>(BenchClock::now() - frame).count());
            laidOut = std::max(laidOut, tolvik::MessageTextPartLayout::liveCharacters());
        }
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
    if (!shown.empty())
        state.counters["shown_ms"] = *std::max_element(shown.begin(), shown.end());
    state.counters["scroll_worst_ms"] = scrollWorst;
    state.counters["laid_out_chars"] = double(laidOut);
}
BENCHMARK(BM_LongMessageExpand)
    ->ArgName("text_form")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_LongMessageRoomOpen", "", 1000, "ms");
    tolvik::bench::benchTarget("BM_LongMessageRoomScrollFrame", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_LongMessageExpand", "worst_ms", 100, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
