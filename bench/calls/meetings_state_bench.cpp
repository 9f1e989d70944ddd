// The upcoming meetings' holder under a burst of "meetings.meeting" events: 1,000 events (moves,
// renames, cancellations and new meetings) applied to 200 held meetings, target 20 ms in all.
// Build in Release to mean anything.
#include "models/meetings/scheduled_call.h"
#include "providers/meetings/meetings_notifier.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qint64 kMeetingsBenchStart = 1893456000; // 2030-01-01, ahead of any run

tolvik::ScheduledCall meetingsBenchMeeting(int n)
{
    tolvik::ScheduledCall meeting;
    meeting.id = QStringLiteral("meeting-%1").arg(n, 5, 10, QLatin1Char('0'));
    meeting.chatRoomId = QStringLiteral("room-%1").arg(n % 20);
    meeting.title = QStringLiteral("Sync %1").arg(n);
    meeting.scheduledStart = tolvik::Instant::fromSeconds(kMeetingsBenchStart + qint64(n) * 1800);
    meeting.scheduledEndAt = tolvik::Instant::fromSeconds(kMeetingsBenchStart + qint64(n) * 1800 + 1800);
    meeting.createdBy = QStringLiteral("user-%1").arg(n % 7);
    meeting.participants = {QStringLiteral("user-1"), QStringLiteral("user-2"), QStringLiteral("user-3")};
    meeting.createdAt = tolvik::Instant::fromSeconds(kMeetingsBenchStart - 86400);
    meeting.updatedAt = meeting.createdAt;
    return meeting;
}

// Event n: mostly a held meeting moved or renamed, every tenth a cancellation, every seventh a
// meeting the holder has not seen.
tolvik::Json meetingsBenchEvent(int n)
{
    const int held = n % 200;
    tolvik::ScheduledCall meeting = meetingsBenchMeeting(n % 7 == 0 ? 200 + n : held);
    if (n % 10 == 0)
        meeting.status = tolvik::ScheduledCallStatus::cancelled;
    else if (n % 2 == 0)
        meeting.scheduledStart = meeting.scheduledStart.plusMillis(qint64(15 * 60 * 1000) * (n % 5));
    else
        meeting.title = QStringLiteral("Renamed %1").arg(n);
    meeting.updatedAt = tolvik::Instant::fromSeconds(kMeetingsBenchStart + n);
    return meeting.toJson();
}

void BM_MeetingEventsOnTwoHundredMeetings(benchmark::State& state)
{
    QList<tolvik::ScheduledCall> held;
    for (int n = 0; n < 200; ++n)
        held.append(meetingsBenchMeeting(n));
    std::vector<tolvik::Json> events;
    for (int n = 0; n < 1000; ++n)
        events.push_back(meetingsBenchEvent(n));
    double totalMs = 0;
    qsizetype left = 0;
    for (auto _ : state) {
        tolvik::MeetingsNotifier notifier(tolvik::Clock::instance());
        notifier.setUpcoming(held);
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::Json& event : events)
            notifier.onMeetingEvent(event);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        left = notifier.state().upcoming.size();
    }
    benchmark::DoNotOptimize(left);
    const double ms = totalMs / double(state.iterations());
    state.counters["events_ms"] = ms;
    state.counters["meetings_left"] = double(left);
    tolvik::bench::benchVerdict("1,000 meeting events on 200 held meetings", ms, 20, "ms");
}
BENCHMARK(BM_MeetingEventsOnTwoHundredMeetings)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
