#include "widgets/calendar/calendar_cells_accessible.h"

#include "core/calendar/calendar_days.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/calendar/calendar_month_grid.h"

#include "support/calendar_local_test.h"

#include <QAccessible>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarCellsAccessible : public test::CalendarLocalTest
{
protected:
    static QStringList names(QWidget& control)
    {
        QStringList out;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&control);
        if (!node)
            return out;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i); child && child->role() == QAccessible::Button)
                out.append(child->text(QAccessible::Name));
        return out;
    }
};

TEST_F(CalendarCellsAccessible, MonthCellsNameTheirDayAndEntries)
{
    const Instant now = at("2026-03-03T09:00:00");
    CalendarMeetingItem standup;
    standup.id = QStringLiteral("s");
    standup.title = QStringLiteral("Standup");
    standup.startAt = at("2026-03-03T09:30:00");
    standup.endAt = at("2026-03-03T09:45:00");
    standup.peopleCount = 3;
    CalendarMonthGrid grid;
    grid.resize(900, 700);
    grid.setInputs({visibleDays(CalendarViewMode::month, now), 3, {standup}, now, standup.key()});
    const QStringList cells = names(grid);
    ASSERT_GE(cells.size(), 29);
    EXPECT_TRUE(cells.contains(QStringLiteral("Tuesday 3 March, today, 1 entry")));
    EXPECT_TRUE(cells.contains(QStringLiteral("Wednesday 4 March")));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&grid);
    bool selectedEntry = false;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i); child && child->state().selected)
            selectedEntry = child->text(QAccessible::Name).contains(QStringLiteral("Standup"));
    EXPECT_TRUE(selectedEntry);
}

TEST_F(CalendarCellsAccessible, MiniMonthAndWeekStripMarkTheChosenDay)
{
    const Instant now = at("2026-03-03T09:00:00");
    CalendarMiniMonth mini;
    mini.resize(252, 270);
    mini.setDays(at("2026-03-05T00:00:00"), now);
    EXPECT_TRUE(names(mini).contains(QStringLiteral("Thursday 5 March")));
    EXPECT_TRUE(names(mini).contains(QStringLiteral("Tuesday 3 March, today")));

    CalendarWeekStrip strip;
    strip.resize(320, 56);
    strip.setDays(at("2026-03-05T00:00:00"), now);
    const QStringList days = names(strip);
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), QStringLiteral("Monday 2 March"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&strip);
    EXPECT_TRUE(node->child(3)->state().selected);
    EXPECT_FALSE(node->child(2)->state().selected);
}

} // namespace
} // namespace tolvik
