#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/calendar_live_strip.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_time_grid.h"

#include "models/calendar/calendar_entry_labels.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>
#include <QWheelEvent>

#include "support/calendar_local_test.h"
#include "support/ui/mouse_drag.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class CalendarViews : public test::CalendarLocalTest
{
protected:
    static CalendarMeetingItem meeting(const char* id, const char* start, const char* end, int people = 2)
    {
        CalendarMeetingItem m;
        m.id = QString::fromLatin1(id);
        m.title = m.id;
        m.startAt = at(start);
        m.endAt = at(end);
        m.peopleCount = people;
        return m;
    }

    static CalendarMeetingItem allDay(const char* id, const char* from, const char* until)
    {
        CalendarMeetingItem m = meeting(id, "2026-03-02T00:00:00", "2026-03-03T00:00:00");
        m.allDay = true;
        m.startAt = parseIsoStrict(QString::fromLatin1(from)).value();
        m.endAt = parseIsoStrict(QString::fromLatin1(until)).value();
        return m;
    }

    static QList<Instant> week()
    {
        QList<Instant> days;
        for (int i = 0; i < 7; ++i)
            days.append(addDays(at("2026-03-02T00:00:00"), i));
        return days;
    }

    static const CalendarGridBlock* block(const CalendarTimeGrid& grid, const QString& key, int column = -1)
    {
        for (const CalendarGridBlock& b : grid.blocks())
            if (calendarItemKey(b.item) == key && (column < 0 || b.column == column))
                return &b;
        return nullptr;
    }
};

TEST_F(CalendarViews, TimeGridPlacesBlocksAndCutsAtMidnight)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 100, 600);
    grid.show();
    CalendarMeetingItem declined = meeting("declined", "2026-03-02T08:00:00", "2026-03-02T09:00:00");
    declined.declined = true;
    grid.setInputs({week(),
                    {meeting("short", "2026-03-03T10:00:00", "2026-03-03T10:10:00"),
                     meeting("long", "2026-03-03T12:00:00", "2026-03-03T13:30:00"),
                     meeting("night", "2026-03-03T22:00:00", "2026-03-04T02:00:00"), declined},
                    at("2026-03-04T12:00:00")});
    QTest::qWait(0);

    const CalendarGridBlock* shortBlock = block(grid, "meeting:short");
    ASSERT_TRUE(shortBlock);
    EXPECT_EQ(shortBlock->rect.height(), 22);
    const CalendarGridBlock* longBlock = block(grid, "meeting:long");
    ASSERT_TRUE(longBlock);
    EXPECT_EQ(longBlock->rect.height(), 70);
    EXPECT_EQ(longBlock->lines, 3);
    EXPECT_EQ(longBlock->rect.top(), 12 * 48);

    const CalendarGridBlock* before = block(grid, "meeting:night", 1);
    const CalendarGridBlock* after = block(grid, "meeting:night", 2);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->end, at("2026-03-04T00:00:00"));
    EXPECT_EQ(after->start, at("2026-03-04T00:00:00"));
    EXPECT_EQ(after->rect.top(), 0);

    const CalendarGridBlock* past = block(grid, "meeting:declined");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->opacity, 0.55);
    EXPECT_FALSE(grid.hasAllDayRow());

    // Each painted block is a node for assistive technology, labelled as the entry reads.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(grid.dayArea());
    ASSERT_TRUE(area);
    ASSERT_EQ(area->childCount(), grid.blocks().size());
    QAccessibleInterface* first = area->child(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_EQ(first->text(QAccessible::Name), entryLabel(grid.blocks()[0].item));
    EXPECT_EQ(area->indexOfChild(first), 0);
}

// A block's pieces either side of midnight: each on its own day and whole on screen, the one after
// midnight from 00:00.
TEST_F(CalendarViews, TimeGridShowsTheFirstMinutesOfADay)
{
    const auto tracked = [](const char* id, const char* start, const char* end) {
        CalendarTrackedItem t;
        t.id = QString::fromLatin1(id);
        t.startAt = at(start);
        t.endAt = at(end);
        return t;
    };
    struct Case {
        const char* name;
        CalendarItem item;
        int column;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"a tracked block from midnight", tracked("t", "2026-03-04T00:00:00", "2026-03-04T00:20:00"), 2,
         "2026-03-04T00:00:00", "2026-03-04T00:20:00"},
        {"a meeting from midnight", meeting("m", "2026-03-04T00:00:00", "2026-03-04T00:20:00"), 2,
         "2026-03-04T00:00:00", "2026-03-04T00:20:00"},
        {"the piece after midnight", tracked("x", "2026-03-03T23:51:00", "2026-03-04T00:08:00"), 2,
         "2026-03-04T00:00:00", "2026-03-04T00:08:00"},
        {"the piece before midnight", tracked("x", "2026-03-03T23:51:00", "2026-03-04T00:08:00"), 1,
         "2026-03-03T23:51:00", "2026-03-04T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarTimeGrid grid;
        grid.resize(48 + 7 * 100, 600);
        grid.show();
        grid.setInputs({week(), {c.item}, at("2026-03-20T12:00:00")});
        QTest::qWait(0);
        const CalendarGridBlock* piece = block(grid, calendarItemKey(c.item), c.column);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->start, at(c.start));
        EXPECT_EQ(piece->end, at(c.end));
        EXPECT_GE(piece->rect.top(), 0);
        EXPECT_GE(piece->rect.height(), 22);
        EXPECT_LE(piece->rect.bottom(), 24 * 48) << "a short piece before midnight stays inside its day";
        // Scrolled to it, the piece is on screen and a tap on it selects it.
        grid.scrollArea()->verticalScrollBar()->setValue(int(piece->rect.top()));
        QTest::qWait(0);
        const QRect seen = grid.scrollArea()->viewport()->rect().translated(0, grid.scrollOffset());
        EXPECT_TRUE(seen.contains(piece->rect.center().toPoint()));
        QSignalSpy selects(&grid, &CalendarTimeGrid::entrySelected);
        QTest::mouseClick(grid.dayArea(), Qt::LeftButton, {}, piece->rect.center().toPoint());
        ASSERT_EQ(selects.size(), 1);
        EXPECT_EQ(calendarItemKey(selects[0][0].value<CalendarItem>()), calendarItemKey(c.item));
    }
}

// However narrow the columns, each day's header stays inside its own column, whole.
TEST_F(CalendarViews, DayHeadersDropToANarrowFormRatherThanPrintOverEachOther)
{
    const QFontMetricsF weekdayMetrics(calendarFont(12, QFont::Normal));
    const QFontMetricsF dayMetrics(calendarFont(14, QFont::DemiBold));
    for (const int columnWidth : {120, 60, 40, 28}) {
        SCOPED_TRACE(columnWidth);
        CalendarTimeGrid grid;
        grid.resize(48 + 7 * columnWidth + grid.scrollArea()->verticalScrollBar()->sizeHint().width(), 400);
        grid.show();
        grid.setInputs({week(), {}, at("2026-03-04T12:00:00")});
        QTest::qWait(0);
        const double cw = grid.columnWidth();
        const QList<CalendarTimeGrid::HeaderCell> cells = grid.headerCells();
        ASSERT_EQ(cells.size(), 7);
        for (int i = 0; i < cells.size(); ++i) {
            const CalendarTimeGrid::HeaderCell& cell = cells[i];
            const double left = 48 + i * cw;
            const QRectF united = cell.weekday.isEmpty() ? cell.numberBox : cell.weekdayBox.united(cell.numberBox);
            EXPECT_GE(united.left(), left - 0.5) << i;
            EXPECT_LE(united.right(), left + cw + 0.5) << i;
            EXPECT_GE(cell.numberBox.width(), dayMetrics.horizontalAdvance(cell.number));
            if (!cell.weekday.isEmpty()) {
                EXPECT_GE(cell.weekdayBox.width(), weekdayMetrics.horizontalAdvance(cell.weekday));
                EXPECT_LE(cell.weekdayBox.right(), cell.numberBox.left());
            }
        }
        for (const CalendarTimeGrid::HeaderCell& cell : cells)
            EXPECT_EQ(cell.weekday.size() > 1, cells[0].weekday.size() > 1) << "one form for the whole row";
        if (columnWidth >= 120)
            EXPECT_EQ(cells[0].weekday, formatDate(week()[0], QStringLiteral("EEE")));
        if (columnWidth <= 28)
            EXPECT_TRUE(cells[0].weekday.isEmpty()) << "only the number fits";
    }
}

// Columns narrower than a day's number (a week beside an open details pane): fewer numbers,
// never two on the same pixels, all inside the day columns.
TEST_F(CalendarViews, DayNumbersTooWideForTheirColumnsThinOutRatherThanOverlap)
{
    for (const int columnWidth : {20, 12, 6}) {
        SCOPED_TRACE(columnWidth);
        CalendarTimeGrid grid;
        grid.resize(48 + 7 * columnWidth + grid.scrollArea()->verticalScrollBar()->sizeHint().width(), 400);
        grid.show();
        grid.setInputs({week(), {}, at("2026-03-04T12:00:00")});
        QTest::qWait(0);
        const double cw = grid.columnWidth();
        const QList<CalendarTimeGrid::HeaderCell> cells = grid.headerCells();
        ASSERT_EQ(cells.size(), 7);
        QList<QRectF> drawn;
        for (const CalendarTimeGrid::HeaderCell& cell : cells) {
            EXPECT_TRUE(cell.weekday.isEmpty());
            if (cell.number.isEmpty())
                continue;
            for (const QRectF& other : std::as_const(drawn))
                EXPECT_FALSE(other.intersects(cell.numberBox)) << cell.number.toStdString();
            EXPECT_GE(cell.numberBox.left(), 48 - 0.5);
            EXPECT_LE(cell.numberBox.right(), 48 + 7 * cw + 0.5);
            drawn.append(cell.numberBox);
        }
        EXPECT_FALSE(cells[0].number.isEmpty()) << "the first day keeps its number";
    }
}

TEST_F(CalendarViews, DraggingOverAnEmptyStretchMarksANewEntrysSpan)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 100, 400);
    grid.show();
    const CalendarMeetingItem entry = meeting("m", "2026-03-05T15:00:00", "2026-03-05T16:00:00");
    grid.setInputs({week(), {entry}, at("2026-03-20T12:00:00")});
    QSignalSpy spans(&grid, &CalendarTimeGrid::spanChosen);
    QSignalSpy taps(&grid, &CalendarTimeGrid::timeTapped);
    QSignalSpy selects(&grid, &CalendarTimeGrid::entrySelected);
    const double cw = grid.columnWidth();
    const auto point = [cw](double column, double hours) { return QPoint(int(48 + cw * column), int(hours * 48)); };

    struct Case
    {
        const char* what;
        QPoint from;
        QList<QPoint> through;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        // Tuesday 09:10 down to 10:40: the half hours from 09:00 to past 10:30.
        {"down", point(1.5, 9.2), {point(1.5, 9.6), point(1.5, 10.7)}, "2026-03-03T09:00:00", "2026-03-03T11:00:00"},
        // Upwards works the same way round.
        {"up", point(1.5, 14.3), {point(1.5, 13), point(1.5, 12.1)}, "2026-03-03T12:00:00", "2026-03-03T14:30:00"},
        // Straying into the next column keeps the day it began on.
        {"sideways", point(2.5, 8.1), {point(3.2, 8.8), point(3.6, 9.9)}, "2026-03-04T08:00:00", "2026-03-04T10:00:00"},
        // Past the bottom it stops at the day's last half hour.
        {"past midnight", point(4.5, 23.2), {point(4.5, 26)}, "2026-03-06T23:00:00", "2026-03-07T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spans.clear();
        test::mouseDrag(grid.dayArea(), c.from, c.through);
        ASSERT_EQ(spans.size(), 1);
        EXPECT_EQ(spans[0][0].value<Instant>(), at(c.start));
        EXPECT_EQ(spans[0][1].value<Instant>(), at(c.end));
    }
    EXPECT_TRUE(taps.isEmpty());

    // A drag that begins on an entry marks nothing and selects nothing.
    spans.clear();
    test::mouseDrag(grid.dayArea(), point(3.5, 15.3), {point(3.5, 16), point(3.5, 17.5)});
    EXPECT_TRUE(spans.isEmpty());
    EXPECT_TRUE(selects.isEmpty());
    // A press that hardly moves is still a tap.
    test::mouseDrag(grid.dayArea(), point(1.5, 10.6), {point(1.5, 10.6) + QPoint(1, 1)});
    EXPECT_TRUE(spans.isEmpty());
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].value<Instant>(), at("2026-03-03T10:30:00"));
}

TEST_F(CalendarViews, TimeGridTapsDropsAndScroll)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 100, 400);
    grid.show();
    const CalendarMeetingItem entry = meeting("m", "2026-03-05T15:00:00", "2026-03-05T16:00:00");
    grid.setInputs({week(), {entry}, at("2026-03-20T12:00:00")});
    EXPECT_EQ(grid.scrollOffset(), 8 * 48); // no visible day is today

    QSignalSpy taps(&grid, &CalendarTimeGrid::timeTapped);
    QSignalSpy selects(&grid, &CalendarTimeGrid::entrySelected);
    const double cw = grid.columnWidth();
    // Tuesday, between the 10:30 and 11:00 lines.
    const QPoint tap(int(48 + cw * 1.5), int(10.5 * 48 + 20));
    QTest::mouseClick(grid.dayArea(), Qt::LeftButton, {}, tap);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].value<Instant>(), at("2026-03-03T10:30:00"));
    QTest::mouseClick(grid.dayArea(), Qt::LeftButton, {}, QPoint(int(48 + cw * 3.5), int(15.5 * 48)));
    ASSERT_EQ(selects.size(), 1);
    EXPECT_EQ(calendarItemKey(selects[0][0].value<CalendarItem>()), QStringLiteral("meeting:m"));

    // Only our own type from this process is a task.
    std::unique_ptr<QMimeData> ours(calendarTaskMimeData({QStringLiteral("t1"), QStringLiteral("Write report")}));
    EXPECT_EQ(calendarTaskFromMime(ours.get()), (CalendarTaskRef{"t1", "Write report"}));
    QMimeData text;
    text.setText(QStringLiteral("t1"));
    EXPECT_FALSE(calendarTaskFromMime(&text));
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(kCalendarTaskMimeType),
                    QByteArray(R"({"id":"t1","title":"x","pid":)") + QByteArray::number(QCoreApplication::applicationPid() + 1) + "}");
    EXPECT_FALSE(calendarTaskFromMime(&foreign));

    // The scroll position stays for new entries and moves for a new range that shows today.
    grid.scrollArea()->verticalScrollBar()->setValue(100);
    grid.setInputs({week(), {}, at("2026-03-20T12:00:00")});
    EXPECT_EQ(grid.scrollOffset(), 100);
    QList<Instant> next;
    for (int i = 0; i < 7; ++i)
        next.append(addDays(at("2026-03-16T00:00:00"), i));
    grid.setInputs({next, {}, at("2026-03-20T14:30:00")});
    EXPECT_EQ(grid.scrollOffset(), 13 * 48);
}

TEST_F(CalendarViews, TimeGridAllDayRowAndBusyBlocks)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 100, 600);
    grid.show();
    CalendarTimeGridInputs in{week(), {allDay("holiday", "2026-03-03T00:00:00Z", "2026-03-04T00:00:00Z")},
                              at("2026-03-04T12:00:00")};
    in.busyBlocks = {{at("2026-03-02T23:00:00"), at("2026-03-03T01:00:00"), {"Bo", "Al"}}};
    grid.setInputs(in);
    EXPECT_TRUE(grid.hasAllDayRow());
    const QList<QPair<int, QRectF>> busy = grid.busyRects();
    ASSERT_EQ(busy.size(), 2); // shown in both days, cut at midnight
    EXPECT_EQ(busy[0].first, 0);
    EXPECT_EQ(busy[0].second.top(), 23 * 48);
    EXPECT_EQ(busy[0].second.height(), 48);
    EXPECT_EQ(busy[1].first, 1);
    EXPECT_EQ(busy[1].second.top(), 0);
    EXPECT_TRUE(grid.blocks().isEmpty()); // the all-day meeting is no block
}

TEST_F(CalendarViews, MonthGridShowsFourAndCountsTheRest)
{
    CalendarMonthGrid grid;
    grid.resize(700, 900);
    QList<CalendarItem> items;
    for (int i = 0; i < 6; ++i)
        items.append(meeting(QByteArray("t").append(char('a' + i)).constData(), "2026-03-05T10:00:00",
                             "2026-03-05T11:00:00"));
    for (int i = 0; i < 4; ++i)
        items.append(meeting(QByteArray("f").append(char('a' + i)).constData(), "2026-03-06T09:00:00",
                             "2026-03-06T10:00:00"));
    items.append(allDay("trip", "2026-03-09T00:00:00Z", "2026-03-12T00:00:00Z"));
    for (const char* day : {"2026-03-09T08:00:00", "2026-03-10T07:00:00", "2026-03-11T06:00:00"})
        items.append(meeting(day, day, day));
    grid.setInputs({visibleDays(CalendarViewMode::month, at("2026-03-15T00:00:00")), 3, items, at("2026-03-10T12:00:00")});

    const auto cellOf = [&grid](const char* key) -> const CalendarMonthCell* {
        for (const CalendarMonthCell& cell : grid.cells())
            if (dayKey(cell.day) == QLatin1String(key))
                return &cell;
        return nullptr;
    };
    const CalendarMonthCell* six = cellOf("2026-03-05");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->shown.size(), 4);
    EXPECT_EQ(six->more, 2);
    EXPECT_EQ(cellOf("2026-03-06")->more, 0);
    for (const char* key : {"2026-03-09", "2026-03-10", "2026-03-11"}) {
        const CalendarMonthCell* cell = cellOf(key);
        ASSERT_TRUE(cell && cell->shown.size() == 2) << key;
        EXPECT_EQ(calendarItemKey(cell->shown[0]), QStringLiteral("meeting:trip")) << key;
    }
    EXPECT_TRUE(cellOf("2026-03-10")->today);
    EXPECT_TRUE(cellOf("2026-02-23")->outside);

    QSignalSpy opened(&grid, &CalendarMonthGrid::dayOpened);
    QSignalSpy selected(&grid, &CalendarMonthGrid::entrySelected);
    const int sixIndex = int(six - grid.cells().constData());
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.moreRect(sixIndex).center().toPoint());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].value<Instant>(), at("2026-03-05T00:00:00"));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.entryRect(sixIndex, 1).center().toPoint());
    ASSERT_EQ(selected.size(), 1);
}

TEST_F(CalendarViews, AgendaSectionsRowsAndOneChangedRow)
{
    CalendarAgendaList agenda;
    agenda.resize(480, 800);
    agenda.show();
    const Instant now = at("2026-03-03T08:00:00");
    CalendarTrackedItem running;
    running.id = QStringLiteral("run");
    running.startAt = at("2026-03-03T07:30:00");
    QList<CalendarItem> entries{meeting("a", "2026-03-03T09:00:00", "2026-03-03T16:30:00"), running};
    QList<Instant> days;
    for (int i = 0; i < 14; ++i)
        days.append(addDays(at("2026-03-03T00:00:00"), i));
    CalendarAgendaInputs in{days, days.first(), entries, now};
    agenda.setInputs(in);
    QTest::qWait(0);

    const QString sectionKey = QStringLiteral("section:2026-03-03");
    ASSERT_TRUE(agenda.rowKeys().contains(sectionKey));
    auto* section = qobject_cast<CalendarAgendaRow*>(agenda.list()->rowForKey(sectionKey));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->texts().value(0),
              QStringLiteral("TODAY · ") + formatDate(days.first(), QStringLiteral("EEE d MMM")).toUpper());
    auto* tracked = qobject_cast<CalendarAgendaRow*>(agenda.list()->rowForKey("entry:2026-03-03:tracked:run"));
    ASSERT_TRUE(tracked);
    EXPECT_EQ(tracked->texts().value(0), QStringLiteral("7:30 – now"));
    EXPECT_FALSE(tracked->texts().contains(QStringLiteral("Live")));

    // A changed entry rebinds its own row only.
    CalendarMeetingItem renamed = std::get<CalendarMeetingItem>(entries[0]);
    renamed.title = QStringLiteral("Renamed");
    entries[0] = renamed;
    in.entries = entries;
    agenda.setInputs(in);
    EXPECT_EQ(agenda.lastChangedKeys(), (QStringList{"entry:2026-03-03:meeting:a"}));

    QSignalSpy gaps(&agenda, &CalendarAgendaList::newEntryRequested);
    const QString gapKey = QStringLiteral("gap:") + QString::number(at("2026-03-03T16:30:00").micros());
    agenda.list()->scrollToKey(gapKey);
    QTest::qWait(0);
    QWidget* gap = agenda.list()->rowForKey(gapKey);
    ASSERT_TRUE(gap);
    QTest::mouseClick(gap, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(gaps.size(), 1);
    EXPECT_EQ(gaps[0][1].value<Instant>(), at("2026-03-03T17:00:00"));
}

// The agenda opens at its anchor's day (today when opened), not at the range's first day or
// wherever the list last stood; a change of its entries keeps where the user scrolled.
TEST_F(CalendarViews, AgendaOpensAtItsAnchorsDayAndKeepsTheUsersScroll)
{
    CalendarAgendaList agenda;
    agenda.resize(480, 400);
    agenda.show();
    QList<CalendarItem> entries;
    for (int day = 2; day <= 8; ++day)
        for (int hour = 9; hour < 17; ++hour) {
            const QString start = QStringLiteral("2026-03-%1T%2:00:00").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
            const QString end = QStringLiteral("2026-03-%1T%2:45:00").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
            entries.append(meeting(qPrintable(start), qPrintable(start), qPrintable(end)));
        }
    const Instant now = at("2026-03-05T08:00:00");
    CalendarAgendaInputs in{week(), at("2026-03-05T00:00:00"), entries, now};
    agenda.setInputs(in);
    QTest::qWait(0);
    ASSERT_FALSE(agenda.list()->visibleKeys().isEmpty());
    EXPECT_EQ(agenda.list()->visibleKeys().first(), QStringLiteral("section:2026-03-05")) << "today's section on top";

    // Entries loading above keep the list at today.
    in.entries.prepend(meeting("early", "2026-03-02T07:00:00", "2026-03-02T07:30:00"));
    agenda.setInputs(in);
    QTest::qWait(0);
    EXPECT_EQ(agenda.list()->visibleKeys().value(0), QStringLiteral("section:2026-03-05"));

    // The user's wheel moves it; from then on it stays where they left it.
    const int offset = agenda.list()->scrollOffset();
    QWidget* viewport = agenda.list()->viewport();
    const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QTest::qWait(0);
    const int scrolled = agenda.list()->scrollOffset();
    ASSERT_NE(scrolled, offset);
    in.entries.removeLast();
    agenda.setInputs(in);
    QTest::qWait(0);
    EXPECT_EQ(agenda.list()->scrollOffset(), scrolled) << "the user's place is kept";
}

TEST_F(CalendarViews, LiveStripTakesNoSpaceWhenNothingIsLive)
{
    CalendarLiveStrip strip;
    strip.setItems({meeting("m", "2026-03-03T09:00:00", "2026-03-03T10:00:00")}, std::nullopt);
    EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
    CalendarMeetingItem live = meeting("live", "2026-03-03T09:00:00", "2026-03-03T10:00:00");
    live.live = CalendarLive{2, QStringLiteral("s")};
    strip.setItems({live}, QStringLiteral("Standup"));
    ASSERT_EQ(strip.buttons().size(), 2);
    EXPECT_GT(strip.sizeHint().height(), 0);
    QSignalSpy open(&strip, &CalendarLiveStrip::openRequested);
    QSignalSpy stop(&strip, &CalendarLiveStrip::stopRequested);
    strip.buttons()[0]->activate();
    strip.buttons()[1]->activate();
    EXPECT_EQ(open.size(), 1);
    EXPECT_EQ(stop.size(), 1);
    EXPECT_EQ(strip.buttons()[1]->label(), QStringLiteral("Stop"));
}

TEST_F(CalendarViews, LayerRowsLeaveTrackedOutWithoutGamification)
{
    CalendarLayerRows rows;
    rows.resize(220, 300);
    QMap<CalendarLayer, bool> layers = layersFrom(Json::object());
    rows.setLayers(layers, false);
    EXPECT_EQ(rows.shownLayers().size(), 6);
    EXPECT_FALSE(rows.shownLayers().contains(CalendarLayer::tracked));
    rows.setLayers(layers, true);
    EXPECT_EQ(rows.shownLayers().size(), 7);
    QSignalSpy toggled(&rows, &CalendarLayerRows::layerToggled);
    CalendarLayerRow* justYou = rows.rows().value(1);
    ASSERT_TRUE(justYou);
    EXPECT_TRUE(justYou->isChecked());
    EXPECT_EQ(justYou->accessibleName(), QStringLiteral("Just you"));
    justYou->click();
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled[0][0].value<CalendarLayer>(), CalendarLayer::justYou);
    EXPECT_FALSE(toggled[0][1].toBool());
    EXPECT_TRUE(justYou->isChecked()) << "the row shows what it is given until the layers change";
    EXPECT_FALSE(rows.rows().last()->isChecked()); // tracked is off by default
}

TEST_F(CalendarViews, MiniMonthPagesAndWeekStripPicks)
{
    CalendarMiniMonth month;
    month.resize(240, 260);
    month.setDays(at("2026-03-20T00:00:00"), at("2026-03-10T12:00:00"));
    QSignalSpy anchors(&month, &CalendarMiniMonth::anchorPicked);
    month.nextButton()->activate();
    ASSERT_EQ(anchors.size(), 1);
    EXPECT_EQ(anchors[0][0].value<Instant>(), at("2026-04-01T00:00:00"));
    EXPECT_EQ(month.days().size() % 7, 0);

    CalendarWeekStrip strip;
    strip.resize(350, 56);
    strip.setDays(at("2026-03-05T00:00:00"), at("2026-03-03T12:00:00"));
    EXPECT_EQ(strip.days().first(), at("2026-03-02T00:00:00"));
    QSignalSpy picked(&strip, &CalendarWeekStrip::picked);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellRect(2).center().toPoint());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<Instant>(), at("2026-03-04T00:00:00"));

    EXPECT_EQ(calendarViewOptions().size(), calendarViewModes().size());
    EXPECT_EQ(calendarViewOptions().first().text, calendarViewLabel(CalendarViewMode::day));
}

// In a sidebar too short for it, as the calendar's sidebar holds it (a scrolling column as wide as
// the sidebar), the mini month keeps all its weeks whole at its width instead of being squeezed
// under the rows after it.
TEST_F(CalendarViews, AShortColumnDoesNotSqueezeTheMiniMonth)
{
    std::unique_ptr<QScrollArea> scroll(makeClearScrollArea(QStringLiteral("short-column")));
    auto* column = new QWidget;
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    auto* month = new CalendarMiniMonth;
    month->setDays(at("2026-03-20T00:00:00"), at("2026-03-10T12:00:00"));
    layout->addWidget(month);
    layout->addWidget(new QLabel(QStringLiteral("Meet with")));
    layout->addStretch(1);
    scroll->setWidget(column);
    scroll->resize(300, 120);
    scroll->show();
    QCoreApplication::processEvents();
    EXPECT_GE(month->height(), month->heightForWidth(month->width())) << "the last week fits at this width";
    EXPECT_LE(month->dayRect(int(month->days().size()) - 1).bottom(), month->height() + 0.5);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the column scrolls instead";
}

} // namespace
} // namespace tolvik
