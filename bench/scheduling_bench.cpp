// Scheduling at scale: an answer for 30 people over 14 days of 30-minute slots. Removing one person
// and working out every slot's state and the best times again (target 5 ms), and one paint of the
// availability card's week grid for that answer (target 16 ms). Build in Release to mean anything.
#include "models/calendar/availability_view.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_card.h"

#include "bench_support.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QImage>

#include <chrono>

namespace {

constexpr qint64 kSchedulingBenchMinute = 60'000'000;

// 30 people, 14 days from 9:00 to 17:00 local in 30-minute steps; each slot has a few people busy.
tolvik::Availability schedulingBenchAnswer()
{
    tolvik::Availability answer;
    answer.durationMinutes = 30;
    answer.slotMinutes = 30;
    for (int p = 0; p < 30; ++p) {
        tolvik::AvailabilityPerson person;
        person.key = QStringLiteral("u%1").arg(p);
        person.name = QStringLiteral("Person %1").arg(p);
        person.source = p % 10 == 9 ? tolvik::AvailabilitySource::none : tolvik::AvailabilitySource::google;
        person.isOrganizer = p == 0;
        answer.people.append(person);
    }
    const QDate first(2030, 1, 7);
    int n = 0;
    for (int d = 0; d < 14; ++d) {
        const QDate date = first.addDays(d);
        tolvik::AvailabilityDay day;
        day.date = date.toString(Qt::ISODate);
        day.workStart = *tolvik::instantFromDateTime(QDateTime(date, QTime(9, 0)));
        day.workEnd = *tolvik::instantFromDateTime(QDateTime(date, QTime(17, 0)));
        for (tolvik::Instant at = *day.workStart; at.plusMicros(30 * kSchedulingBenchMinute) <= *day.workEnd;
             at = at.plusMicros(30 * kSchedulingBenchMinute), ++n) {
            tolvik::AvailabilitySlot slot;
            slot.start = at;
            slot.end = at.plusMicros(30 * kSchedulingBenchMinute);
            for (int b = 0; b < n % 4; ++b)
                slot.busy.append(QStringLiteral("u%1").arg((n * 7 + b * 3) % 30));
            slot.state = slot.busy.contains(QStringLiteral("u0")) ? tolvik::SlotState::organizerBusy
                         : slot.busy.isEmpty()                     ? tolvik::SlotState::unknown
                                                                   : tolvik::SlotState::partlyOpen;
            day.slots.append(slot);
        }
        answer.days.append(day);
    }
    return answer;
}

void BM_RemoveOnePersonAndRecompute(benchmark::State& state)
{
    const tolvik::Availability answer = schedulingBenchAnswer();
    double totalMs = 0;
    qsizetype seen = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const tolvik::AvailabilityView view(answer, {}, {QStringLiteral("u7")});
        for (const tolvik::AvailabilityDay& day : answer.days) {
            for (const tolvik::AvailabilitySlot& slot : day.slots)
                seen += int(view.stateOf(slot));
        }
        seen += view.best().size();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(seen);
    const double ms = totalMs / double(state.iterations());
    state.counters["recompute_ms"] = ms;
    tolvik::bench::benchVerdict("states and best times of 30 people over 14 days, one removed", ms, 5, "ms");
}
BENCHMARK(BM_RemoveOnePersonAndRecompute)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PaintCalendarCard(benchmark::State& state)
{
    tolvik::CalendarCard card;
    tolvik::CalendarCardInputs inputs;
    inputs.availability = schedulingBenchAnswer();
    inputs.bestTimesCaption = QStringLiteral("Best times");
    card.setInputs(inputs);
    card.resize(720, card.sizeHint().height());
    card.ensurePolished();
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    card.render(&target); // the first paint lays out and loads fonts
    double totalMs = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        card.render(&target);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["paint_ms"] = ms;
    tolvik::bench::benchVerdict("one paint of the availability card for that answer", ms, 16, "ms");
}
BENCHMARK(BM_PaintCalendarCard)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
