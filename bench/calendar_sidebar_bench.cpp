// The upcoming sidebar at scale, offscreen: grouping 1,000 upcoming entries by day and showing the
// first screenful (target 16 ms), and taking one changed entry, which rebinds its row only
// (2 ms). Build in Release to mean anything.
#include "bench_main.h"

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_upcoming_rules.h"
#include "widgets/calendar/calendar_upcoming_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kSidebarBenchHour = 3'600'000'000;

tolvik::Instant sidebarBenchToday()
{
    return tolvik::startOfDay(tolvik::Instant::fromSeconds(1'772'442'000)); // 2 March 2026
}

QList<tolvik::CalendarItem> sidebarBenchItems(int count)
{
    QList<tolvik::CalendarItem> items;
    const tolvik::Instant today = sidebarBenchToday();
    for (int n = 0; n < count; ++n) {
        tolvik::CalendarMeetingItem meeting;
        meeting.id = QString::number(n);
        meeting.title = QStringLiteral("Meeting %1").arg(n);
        meeting.startAt = today.plusMicros(qint64(n) * 7 * 24 * kSidebarBenchHour / count);
        meeting.endAt = meeting.startAt.plusMicros(30LL * 60'000'000);
        meeting.source = n % 3 == 0 ? tolvik::CalendarSource::google : tolvik::CalendarSource::tolvik;
        if (n % 4 == 0)
            meeting.meetingCode = QStringLiteral("code-%1").arg(n);
        items.append(meeting);
    }
    return items;
}

tolvik::CalendarUpcomingInputs sidebarBenchInputs(const QList<tolvik::CalendarItem>& items)
{
    tolvik::CalendarUpcomingInputs inputs;
    inputs.groups = tolvik::groupUpcomingByDay(items, sidebarBenchToday());
    inputs.now = sidebarBenchToday().plusMicros(13 * kSidebarBenchHour);
    inputs.canPlan = true;
    return inputs;
}

void sidebarBenchGroupAndPaint(benchmark::State& state)
{
    const QList<tolvik::CalendarItem> items = sidebarBenchItems(1000);
    QImage frame(280, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        tolvik::CalendarUpcomingList list;
        list.resize(280, 900);
        list.setInputs(sidebarBenchInputs(items));
        list.show();
        QApplication::processEvents();
        QPainter painter(&frame);
        list.render(&painter);
        benchmark::DoNotOptimize(list.rowKeys().size());
    }
}
BENCHMARK(sidebarBenchGroupAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void sidebarBenchOneChange(benchmark::State& state)
{
    QList<tolvik::CalendarItem> items = sidebarBenchItems(1000);
    tolvik::CalendarUpcomingList list;
    list.resize(280, 900);
    list.setInputs(sidebarBenchInputs(items));
    list.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        auto meeting = std::get<tolvik::CalendarMeetingItem>(items[0]);
        meeting.title = QStringLiteral("Renamed %1").arg(++n);
        items[0] = meeting;
        list.setInputs(sidebarBenchInputs(items));
        benchmark::DoNotOptimize(list.lastChangedKeys().size());
    }
    state.counters["rebound_rows"] = double(list.lastChangedKeys().size());
}
BENCHMARK(sidebarBenchOneChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("sidebarBenchGroupAndPaint", "", 16, "ms");
    tolvik::bench::benchTarget("sidebarBenchOneChange", "", 2, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
