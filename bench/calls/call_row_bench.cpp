// Call cards in a conversation, and their live state under a burst of session events.
// cards: a group room's transcript of 200 call and meeting messages in every state the card
// draws (ringing, live, ended with notes, missed, declined, upcoming, starting, cancelled), shown
// by the room screen's MessageListView 1280 by 900, offscreen. One iteration is one frame as a
// user gets it: the scroll bar moved, the list laid out (every card coming into view built anew
// with its live state started), painted into the backing store. Frames step by a few lines, by
// pages and to random places; "open" hands the 200 in and paints the newest end, in a view made
// on a state that has settled, as a window's has when a room opens in it.
// Target: worst_ms <= 16 for every frame, the open and an arrival's redraw.
// snapshots: 50 live cards, each hydrated by its call-state read and following the account's
// "calls." events, take 1,000 "calls.session" events (people joining and leaving, the server's
// time advancing) spread over their 50 sessions; every card hears every event, as the account's
// stream delivers them. Target: apply_ms <= 10 for the 1,000.
// Build in Release to mean anything.
#include "bench_support.h"
#include "bench_timing.h"
#include "bench_transcript.h"
#include "providers/calls/call_row_live.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kCallCardsBench = 200;
constexpr int kLiveCardsBench = 50;
constexpr int kSnapshotsBench = 1000;

const tolvik::Instant kCallCardsStart = tolvik::Instant::fromSeconds(1'767'258'000); // 2026-01-01T09:00:00Z

// Message n of the room: a call or meeting card in one of the states the card draws.
tolvik::ChatMessage callCardsBenchMessage(int n)
{
    using tolvik::Json;
    tolvik::ChatMessage m;
    m.id = QStringLiteral("call-msg-%1").arg(n);
    m.senderId = n % 3 == 0 ? QStringLiteral("me") : QStringLiteral("user-%1").arg(n % 5);
    m.messageType = tolvik::MessageType::call;
    m.roomId = QStringLiteral("bench-room");
    m.createdAt = kCallCardsStart.plusMillis(qint64(n) * 20 * 60'000);
    m.content = QStringLiteral("Call");
    const std::string start = tolvik::formatWireTime(m.createdAt.plusMillis(3'600'000)).toStdString();
    switch (n % 8) {
    case 0:
        m.metadata = Json{{"invitee_ids", {"me"}}};
        m.aiContext = Json{{"call_session_id", "s-" + std::to_string(n)}};
        break;
    case 1:
        m.metadata = Json{{"call_status", "completed"}, {"analysis_status", "running"}, {"joined_ids", {"user-1", "user-2"}}};
        m.callDuration = std::chrono::seconds(1520 + n);
        break;
    case 2:
        m.metadata = Json{{"call_status", "completed"}, {"analysis_status", "no_audio"}, {"joined_ids", {"user-1", "user-3"}}};
        m.callDuration = std::chrono::seconds(3725);
        break;
    case 3:
        m.metadata = Json{{"call_status", "completed"}, {"invitee_ids", {"me"}}};
        break;
    case 4:
        m.metadata = Json{{"call_status", "declined"}, {"invitee_ids", {"me"}}};
        break;
    case 5:
        m.metadata = Json{{"kind", "meeting"},
                          {"title", "Design review " + std::to_string(n)},
                          {"scheduled_call_id", "sc-" + std::to_string(n)},
                          {"scheduled_start_at", start},
                          {"external_link", "https://zoom.us/j/1"},
                          {"service", "zoom"}};
        break;
    case 6:
        m.metadata = Json{{"kind", "meeting"}, {"title", "Retro " + std::to_string(n)}, {"meeting_status", "cancelled"}};
        break;
    default:
        m.metadata = Json{{"joined_ids", {"user-1", "user-2", "user-3", "user-4"}}};
        m.aiContext = Json{{"call_session_id", "s-" + std::to_string(n)}};
        break;
    }
    return m;
}

tolvik::MessageListInputs callCardsBenchInputs()
{
    tolvik::MessageListInputs in;
    in.room.id = QStringLiteral("bench-room");
    in.room.name = QStringLiteral("Design");
    in.room.type = tolvik::ChatRoomType::group;
    in.groupChat = true;
    in.currentUserId = QStringLiteral("me");
    in.currentUserName = QStringLiteral("Alex Lind");
    in.loadState = tolvik::ChatLoadState::loadedNonEmpty;
    for (int i = 0; i < 6; ++i) {
        tolvik::ChatParticipant person;
        person.id = i == 0 ? QStringLiteral("me") : QStringLiteral("user-%1").arg(i);
        person.name = i == 0 ? QStringLiteral("Alex Lind") : QStringLiteral("Person %1").arg(i);
        in.participants.append(person);
    }
    for (int n = 0; n < kCallCardsBench; ++n)
        in.messages.append(callCardsBenchMessage(n));
    in.allMessages = in.messages;
    return in;
}

struct CallCardsBench : tolvik::bench::BenchTranscript
{
    CallCardsBench() : BenchTranscript(1280, 900) {}
};

// range(0): pixels per frame up from the newest end; 0 jumps to a random place each frame.
void BM_CallCardsScrollFrame(benchmark::State& state)
{
    CallCardsBench bench;
    bench.view->setInputs(callCardsBenchInputs());
    tolvik::bench::settleAndPaint(bench.list());
    // The chat store this first showing opened has made its tables before the frames are timed.
    tolvik::bench::settleOtherThreads();
    QScrollBar* bar = bench.list()->verticalScrollBar();
    if (bar->maximum() <= 0 || bench.list()->count() < kCallCardsBench) {
        state.SkipWithError("the transcript does not hold the 200 cards");
        return;
    }
    QRandomGenerator rng(5);
    const int step = static_cast<int>(state.range(0));
    int value = bar->maximum();
    std::vector<double> frames;
    double onScreen = 0;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value - step < 0 ? bar->maximum() : value - step;
        frames.push_back(tolvik::bench::scrollFrame(bench.list(), value));
        onScreen += bench.list()->visibleKeys().size();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["cards_on_screen"] = onScreen / double(std::max<size_t>(1, frames.size()));
    state.counters["created_rows"] = bench.list()->createdRowCount();
}
BENCHMARK(BM_CallCardsScrollFrame)->ArgName("px_per_frame")->Arg(40)->Arg(900)->Arg(0)->Unit(benchmark::kMillisecond);

// The room opened: the 200 handed in, the newest end built and painted.
void BM_CallCardsOpen(benchmark::State& state)
{
    const tolvik::MessageListInputs inputs = callCardsBenchInputs();
    tolvik::MessageListInputs warmInputs = inputs;
    warmInputs.room.id = QStringLiteral("other-room");
    warmInputs.messages = {callCardsBenchMessage(1)};
    warmInputs.messages.front().roomId = warmInputs.room.id;
    warmInputs.allMessages = warmInputs.messages;
    std::vector<double> frames;
    double others = 0; // CPU the other threads spent while the room opened
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<CallCardsBench>();
        // A window's state is made, and its chat store open, well before a room opens in it: another
        // room shown once on the same state opens the store, in a view of its own.
        {
            tolvik::bench::BenchTranscript other(1280, 900, &bench->state);
            other.view->setInputs(warmInputs);
            tolvik::bench::settleAndPaint(other.list());
        }
        tolvik::bench::settleOtherThreads();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double othersBefore = tolvik::bench::processCpuMs() - tolvik::bench::threadCpuMs();
        bench->view->setInputs(inputs);
        tolvik::bench::settleAndPaint(bench->list());
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        others += tolvik::bench::processCpuMs() - tolvik::bench::threadCpuMs() - othersBefore;
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["other_threads_ms"] = others / double(std::max<size_t>(1, frames.size()));
}
BENCHMARK(BM_CallCardsOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// The room drawn again as a message arrives: the 200 handed in once more with a new text
// message at the newest end (every other frame without it), laid out and painted. The cards on
// screen are bound again to their unchanged messages.
void BM_CallCardsArrival(benchmark::State& state)
{
    CallCardsBench bench;
    const tolvik::MessageListInputs without = callCardsBenchInputs();
    tolvik::MessageListInputs with = without;
    tolvik::ChatMessage arrival;
    arrival.id = QStringLiteral("text-arrival");
    arrival.senderId = QStringLiteral("user-1");
    arrival.roomId = QStringLiteral("bench-room");
    arrival.content = QStringLiteral("Running five minutes late");
    arrival.createdAt = kCallCardsStart.plusMillis(qint64(kCallCardsBench) * 20 * 60'000);
    with.messages.append(arrival);
    with.allMessages = with.messages;
    bench.view->setInputs(without);
    tolvik::bench::settleAndPaint(bench.list());
    tolvik::bench::settleOtherThreads();
    std::vector<double> frames;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.view->setInputs(++n % 2 ? with : without);
        tolvik::bench::settleAndPaint(bench.list());
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["created_rows"] = bench.list()->createdRowCount();
}
BENCHMARK(BM_CallCardsArrival)->Unit(benchmark::kMillisecond);

tolvik::Json liveBenchSnapshot(int session, int n)
{
    using tolvik::Json;
    Json people = Json::array();
    const tolvik::Instant joined = kCallCardsStart.plusMillis(qint64(n % 7) * 1000);
    for (int p = 0; p < 4 + n % 3; ++p) {
        Json row{{"user_id", "user-" + std::to_string(p)}, {"joined_at", tolvik::formatWireTime(joined).toStdString()}};
        if (p == n % 5)
            row["left_at"] = tolvik::formatWireTime(joined.plusMillis(30'000)).toStdString();
        people.push_back(std::move(row));
    }
    return Json{{"session_id", "live-" + std::to_string(session)},
                {"session_pk", 1000 + session},
                {"status", "active"},
                {"started_at", tolvik::formatWireTime(kCallCardsStart).toStdString()},
                {"server_time", tolvik::formatWireTime(kCallCardsStart.plusMillis(qint64(n + 1) * 100)).toStdString()},
                {"participants", std::move(people)}};
}

// The account's "calls." stream, heard by every card that follows it.
struct LiveBenchStream
{
    std::vector<std::function<void(const QString&, const tolvik::Json&)>> sinks;

    tolvik::CallRowLivePorts ports(int session)
    {
        tolvik::CallRowLivePorts ports;
        ports.readCallState = [session](QString) -> QCoro::Task<tolvik::CallStateAnswer> {
            tolvik::CallStateAnswer answer;
            answer.kind = tolvik::CallStateAnswer::Kind::snapshot;
            answer.snapshot = liveBenchSnapshot(session, 0);
            co_return answer;
        };
        ports.followCallEvents = [this](std::function<void(const QString&, const tolvik::Json&)> sink) {
            sinks.push_back(std::move(sink));
            return std::function<void()>([] {});
        };
        ports.viewerId = [] { return std::optional<QString>(QStringLiteral("me")); };
        return ports;
    }
    void publish(const tolvik::Json& data)
    {
        const QString kind = QStringLiteral("calls.session");
        for (const auto& sink : sinks)
            sink(kind, data);
    }
};

void BM_CallRowLiveSnapshots(benchmark::State& state)
{
    std::vector<tolvik::Json> events;
    for (int n = 0; n < kSnapshotsBench; ++n)
        events.push_back(liveBenchSnapshot(n % kLiveCardsBench, n + 1));
    tolvik::ChatRoom room;
    room.id = QStringLiteral("bench-room");
    room.type = tolvik::ChatRoomType::group;
    std::vector<double> runs;
    int following = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LiveBenchStream stream;
        std::vector<std::unique_ptr<tolvik::CallRowLiveNotifier>> cards;
        for (int c = 0; c < kLiveCardsBench; ++c) {
            tolvik::ChatMessage message = callCardsBenchMessage(7);
            message.id = QStringLiteral("live-msg-%1").arg(c);
            message.aiContext = tolvik::Json{{"call_session_id", "live-" + std::to_string(c)}};
            cards.push_back(std::make_unique<tolvik::CallRowLiveNotifier>(message, room, stream.ports(c),
                                                                          tolvik::Clock::instance(),
                                                                          tolvik::Scheduler::instance()));
            cards.back()->start();
        }
        following = 0;
        for (const auto& card : cards)
            following += card->following() && card->state().ended == false ? 1 : 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::Json& event : events)
            stream.publish(event);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(cards.front()->state());
    }
    if (following != kLiveCardsBench) {
        state.SkipWithError("the cards are not live and following their sessions");
        return;
    }
    std::sort(runs.begin(), runs.end());
    state.counters["apply_ms"] = runs[runs.size() / 2];
    state.counters["worst_apply_ms"] = runs.back();
}
BENCHMARK(BM_CallRowLiveSnapshots)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("BM_CallCardsScrollFrame", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_CallCardsOpen", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_CallCardsArrival", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("BM_CallRowLiveSnapshots", "apply_ms", 10, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
