// The calendar's views at scale, offscreen: painting a week grid of 700 entries and 100 busy
// blocks (target 16 ms a frame), relaying it out after a range change (8 ms), painting a month of
// 1,200 entries (16 ms), building the agenda over 1,000 entries (16 ms) and taking one changed
// entry (2 ms). Build in Release to mean anything.
// A week frame paints what the window shows, the viewport over the 24 hours: PaintWeek after a
// change of what it shows (the selection moves, so every block is painted again), TickWeek
// after a tick of the clock (only the time line moves), ScrollWeek a step of 40 px.
#include "bench_main.h"

#include "core/calendar/calendar_days.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_time_grid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kGridBenchHour = 3'600'000'000;

tolvik::Instant gridBenchMonday()
{
    return tolvik::startOfWeek(tolvik::Instant::fromSeconds(1'772'442'000)); // the week of 2 March 2026
}

QList<tolvik::CalendarItem> gridBenchItems(int count, int days)
{
    QList<tolvik::CalendarItem> items;
    const tolvik::Instant monday = gridBenchMonday();
    for (int n = 0; n < count; ++n) {
        tolvik::CalendarMeetingItem meeting;
        meeting.id = QString::number(n);
        meeting.title = QStringLiteral("Meeting %1").arg(n);
        meeting.startAt = tolvik::addDays(monday, n % days).plusMicros(qint64(7 + n % 12) * kGridBenchHour + (n % 4) * 900'000'000LL);
        meeting.endAt = meeting.startAt.plusMicros(qint64(30 + n % 5 * 15) * 60'000'000);
        meeting.peopleCount = 1 + n % 4;
        meeting.source = n % 3 == 0 ? tolvik::CalendarSource::google : tolvik::CalendarSource::tolvik;
        items.append(meeting);
    }
    return items;
}

QList<tolvik::Instant> gridBenchWeek(int offsetWeeks = 0)
{
    return tolvik::visibleDays(tolvik::CalendarViewMode::week, tolvik::addDays(gridBenchMonday(), offsetWeeks * 7));
}

tolvik::CalendarTimeGridInputs gridBenchInputs(int offsetWeeks)
{
    tolvik::CalendarTimeGridInputs inputs;
    inputs.days = gridBenchWeek(offsetWeeks);
    inputs.items = gridBenchItems(700, 7);
    inputs.now = gridBenchMonday().plusMicros(2 * 24 * kGridBenchHour + 13 * kGridBenchHour);
    for (int n = 0; n < 100; ++n) {
        const tolvik::Instant start = tolvik::addDays(gridBenchMonday(), n % 7).plusMicros(qint64(n % 24) * kGridBenchHour);
        inputs.busyBlocks.append({start, start.plusMicros(kGridBenchHour / 2), {QStringLiteral("Ana"), QStringLiteral("Bo")}});
    }
    return inputs;
}

// The viewport's frame, into `frame`: the grid's day area as the window shows it.
void gridBenchPaintViewport(tolvik::CalendarTimeGrid& grid, QImage& frame)
{
    QPainter painter(&frame);
    grid.scrollArea()->viewport()->render(&painter);
}

void gridBenchPaintWeek(benchmark::State& state)
{
    tolvik::CalendarTimeGrid grid;
    grid.resize(1200, 900);
    tolvik::CalendarTimeGridInputs a = gridBenchInputs(0);
    tolvik::CalendarTimeGridInputs b = a;
    a.selectedKey = tolvik::calendarItemKey(a.items[10]);
    b.selectedKey = tolvik::calendarItemKey(a.items[11]);
    grid.setInputs(a);
    grid.show();
    QImage frame(grid.scrollArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    const quint64 paintsBefore = grid.layerPaints();
    for (auto _ : state) {
        grid.setInputs(++n % 2 ? b : a);
        gridBenchPaintViewport(grid, frame);
    }
    state.counters["layer_paints"] = double(grid.layerPaints() - paintsBefore) / double(std::max(1, n));
}
BENCHMARK(gridBenchPaintWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

void gridBenchTickWeek(benchmark::State& state)
{
    tolvik::CalendarTimeGrid grid;
    grid.resize(1200, 900);
    tolvik::CalendarTimeGridInputs inputs = gridBenchInputs(0);
    grid.setInputs(inputs);
    grid.show();
    QImage frame(grid.scrollArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    gridBenchPaintViewport(grid, frame);
    const quint64 paintsBefore = grid.layerPaints();
    for (auto _ : state) {
        inputs.now = inputs.now.plusMicros(1'000'000); // a second: no entry ends on the way
        grid.setInputs(inputs);
        gridBenchPaintViewport(grid, frame);
    }
    state.counters["layer_paints"] = double(grid.layerPaints() - paintsBefore);
}
BENCHMARK(gridBenchTickWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

void gridBenchScrollWeek(benchmark::State& state)
{
    tolvik::CalendarTimeGrid grid;
    grid.resize(1200, 900);
    grid.setInputs(gridBenchInputs(0));
    grid.show();
    QImage frame(grid.scrollArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.scrollArea()->verticalScrollBar();
    bar->setValue(0);
    gridBenchPaintViewport(grid, frame);
    int step = 40;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        gridBenchPaintViewport(grid, frame);
    }
}
BENCHMARK(gridBenchScrollWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

void gridBenchRangeChange(benchmark::State& state)
{
    tolvik::CalendarTimeGrid grid;
    grid.resize(1200, 900);
    grid.show();
    const tolvik::CalendarTimeGridInputs a = gridBenchInputs(0);
    const tolvik::CalendarTimeGridInputs b = gridBenchInputs(1);
    int n = 0;
    for (auto _ : state) {
        grid.setInputs(++n % 2 ? b : a);
        benchmark::DoNotOptimize(grid.blocks().size());
    }
}
BENCHMARK(gridBenchRangeChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void gridBenchPaintMonth(benchmark::State& state)
{
    tolvik::CalendarMonthGrid grid;
    grid.resize(1200, 900);
    grid.setInputs({tolvik::visibleDays(tolvik::CalendarViewMode::month, gridBenchMonday()), 3, gridBenchItems(1200, 31),
                    gridBenchMonday()});
    grid.show();
    QImage frame(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        grid.render(&painter);
    }
}
BENCHMARK(gridBenchPaintMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

tolvik::CalendarAgendaInputs gridBenchAgendaInputs(const QList<tolvik::CalendarItem>& items)
{
    tolvik::CalendarAgendaInputs inputs;
    for (int i = 0; i < 14; ++i)
        inputs.days.append(tolvik::addDays(gridBenchMonday(), i));
    inputs.anchor = inputs.days.first();
    inputs.entries = items;
    inputs.now = gridBenchMonday();
    return inputs;
}

void gridBenchAgendaBuild(benchmark::State& state)
{
    const QList<tolvik::CalendarItem> items = gridBenchItems(1000, 14);
    for (auto _ : state) {
        tolvik::CalendarAgendaList agenda;
        agenda.resize(600, 900);
        agenda.setInputs(gridBenchAgendaInputs(items));
        agenda.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(agenda.rowKeys().size());
    }
}
BENCHMARK(gridBenchAgendaBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void gridBenchAgendaOneChange(benchmark::State& state)
{
    QList<tolvik::CalendarItem> items = gridBenchItems(1000, 14);
    tolvik::CalendarAgendaList agenda;
    agenda.resize(600, 900);
    agenda.setInputs(gridBenchAgendaInputs(items));
    agenda.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        auto meeting = std::get<tolvik::CalendarMeetingItem>(items[0]);
        meeting.title = QStringLiteral("Renamed %1").arg(++n);
        items[0] = meeting;
        agenda.setInputs(gridBenchAgendaInputs(items));
        benchmark::DoNotOptimize(agenda.lastChangedKeys().size());
    }
}
BENCHMARK(gridBenchAgendaOneChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("gridBenchPaintWeek", "", 16, "ms");
    tolvik::bench::benchTarget("gridBenchTickWeek", "", 16, "ms");
    tolvik::bench::benchTarget("gridBenchScrollWeek", "", 16, "ms");
    tolvik::bench::benchTarget("gridBenchRangeChange", "", 8, "ms");
    tolvik::bench::benchTarget("gridBenchPaintMonth", "", 16, "ms");
    tolvik::bench::benchTarget("gridBenchAgendaBuild", "", 16, "ms");
    tolvik::bench::benchTarget("gridBenchAgendaOneChange", "", 2, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
