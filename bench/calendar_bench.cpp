// The calendar at scale: reading a range answer of 5,000 entries (target 30 ms), the day layout of
// 200 overlapping entries (target 2 ms) and laying 50 optimistic overlays over 5,000 entries
// (target 3 ms). Build in Release to mean anything.
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_item.h"
#include "providers/calendar/calendar_notifier.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qint64 kCalendarBenchDay = 1'772'409'600; // 2026-03-02T00:00:00Z

tolvik::Json calendarBenchEntry(int n)
{
    const qint64 start = kCalendarBenchDay + qint64(n % 7) * 86'400 + qint64(n % 20) * 1800;
    const auto at = [](qint64 seconds) { return tolvik::formatWireTime(tolvik::Instant::fromSeconds(seconds)).toStdString(); };
    switch (n % 4) {
    case 0:
        return tolvik::Json{{"kind", "meeting"}, {"id", "m" + std::to_string(n)}, {"title", "Weekly sync"},
                            {"start_at", at(start)}, {"end_at", at(start + 3600)}, {"people_count", 3},
                            {"people", tolvik::Json::array({tolvik::Json{{"name", "Ada"}, {"user_id", "u1"}},
                                                            tolvik::Json{{"email", "bo@example.com"}}})},
                            {"my_response", "yes"}, {"response_counts", tolvik::Json{{"yes", 2}, {"none", 1}}}};
    case 1:
        return tolvik::Json{{"kind", "call"}, {"session_id", "c" + std::to_string(n)}, {"start_at", at(start)},
                            {"end_at", at(start + 600)}, {"counterpart", tolvik::Json{{"name", "Bo"}}}};
    case 2:
        return tolvik::Json{{"kind", "due"}, {"id", "t" + std::to_string(n)}, {"title", "Ship"}, {"due_date", "2026-03-04"}};
    default:
        return tolvik::Json{{"kind", "tracked"}, {"id", "k" + std::to_string(n)}, {"start_at", at(start)},
                            {"end_at", at(start + 1200)}, {"task", tolvik::Json{{"id", "t1"}, {"title", "Ship"}}}};
    }
}

tolvik::Json calendarBenchAnswer(int count)
{
    tolvik::Json items = tolvik::Json::array();
    for (int n = 0; n < count; ++n)
        items.push_back(calendarBenchEntry(n));
    return tolvik::Json{{"from", "2026-03-02T00:00:00.000Z"}, {"until", "2026-03-09T00:00:00.000Z"}, {"items", items}};
}

template<typename F>
double calendarBenchMs(benchmark::State& state, F&& run)
{
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return totalMs / double(state.iterations());
}

void BM_ParseRange5000(benchmark::State& state)
{
    const tolvik::Json answer = calendarBenchAnswer(5000);
    qsizetype kept = 0;
    const double ms = calendarBenchMs(state, [&] { kept = tolvik::CalendarEntries::fromJson(answer).items.size(); });
    if (kept != 5000)
        state.SkipWithError("entries were dropped");
    state.counters["parse_ms"] = ms;
    tolvik::bench::benchVerdict("a range answer of 5,000 entries", ms, 30, "ms");
}
BENCHMARK(BM_ParseRange5000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LayoutDay200(benchmark::State& state)
{
    QList<tolvik::CalendarItem> items;
    for (int n = 0; n < 200; ++n) {
        tolvik::CalendarMeetingItem meeting;
        meeting.id = QString::number(n);
        meeting.startAt = tolvik::Instant::fromSeconds(kCalendarBenchDay + 8 * 3600 + qint64(n) * 180);
        meeting.endAt = meeting.startAt.plusMillis(qint64(30 + n % 90) * 60'000);
        meeting.peopleCount = 2;
        items.append(meeting);
    }
    const tolvik::Instant day = tolvik::startOfDay(tolvik::Instant::fromSeconds(kCalendarBenchDay + 12 * 3600));
    qsizetype placed = 0;
    const double ms = calendarBenchMs(state, [&] { placed = tolvik::layoutDay(items, day, day).size(); });
    benchmark::DoNotOptimize(placed);
    state.counters["layout_ms"] = ms;
    tolvik::bench::benchVerdict("the day layout of 200 overlapping entries", ms, 2, "ms");
}
BENCHMARK(BM_LayoutDay200)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ItemsWithPending5000(benchmark::State& state)
{
    const QList<tolvik::CalendarItem> items = tolvik::CalendarEntries::fromJson(calendarBenchAnswer(5000)).items;
    QMap<QString, tolvik::CalendarResponse> answers;
    QMap<QString, bool> records;
    for (int n = 0; n < 50; ++n) {
        answers.insert(QStringLiteral("m%1").arg(n * 40), tolvik::CalendarResponse::no);
        records.insert(QStringLiteral("m%1").arg(n * 40 + 4), false);
    }
    qsizetype shown = 0;
    const double ms = calendarBenchMs(state, [&] { shown = tolvik::itemsWithPending(items, answers, {}, records).size(); });
    benchmark::DoNotOptimize(shown);
    state.counters["overlay_ms"] = ms;
    tolvik::bench::benchVerdict("itemsWithPending over 5,000 entries with 50 overlays", ms, 3, "ms");
}
BENCHMARK(BM_ItemsWithPending5000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}
