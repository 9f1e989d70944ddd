#include "models/calendar/calendar_view_rules.h"

#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"


#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarViewRules : public test::CalendarLocalTest
{
protected:
    static CalendarMeetingItem meeting(const char* id, const char* start, const char* end)
    {
        CalendarMeetingItem m;
        m.id = QString::fromLatin1(id);
        m.title = m.id;
        m.startAt = at(start);
        m.endAt = at(end);
        m.peopleCount = 2;
        return m;
    }

    static QStringList keys(const QList<CalendarItem>& items)
    {
        QStringList out;
        for (const CalendarItem& item : items)
            out.append(calendarItemKey(item));
        return out;
    }
};

TEST_F(CalendarViewRules, TimeGridGeometry)
{
    const Instant day = at("2026-03-02T00:00:00");
    // Anywhere between the 10:30 and 11:00 lines is 10:30; above and below clamp to the day.
    EXPECT_EQ(gridTimeAt(day, 10.5 * 48), at("2026-03-02T10:30:00"));
    EXPECT_EQ(gridTimeAt(day, 10.5 * 48 + 23.9), at("2026-03-02T10:30:00"));
    EXPECT_EQ(gridTimeAt(day, 10 * 48 + 23.9), at("2026-03-02T10:00:00"));
    EXPECT_EQ(gridTimeAt(day, -5), at("2026-03-02T00:00:00"));
    EXPECT_EQ(gridTimeAt(day, 5000), at("2026-03-02T23:30:00"));

    EXPECT_EQ(gridHeightOf(at("2026-03-02T10:00:00"), at("2026-03-02T10:10:00")), 22);
    EXPECT_EQ(gridHeightOf(at("2026-03-02T10:00:00"), at("2026-03-02T11:30:00")), 70);
    EXPECT_EQ(gridTopOf(day, at("2026-03-02T10:30:59")), 10.5 * 48); // seconds never move a block

    // Caption style: 12 px at 1.5, so a line is 18 px.
    struct Lines
    {
        int minutes;
        int want;
    };
    for (const Lines c : {Lines{30, 1}, Lines{60, 2}, Lines{75, 3}, Lines{90, 3}, Lines{10, 1}}) {
        const double height = gridHeightOf(day, day.plusMicros(c.minutes * 60LL * 1'000'000));
        EXPECT_EQ(gridLinesThatFit(12, 1.5, 1, height), c.want) << c.minutes;
    }
    EXPECT_EQ(gridLinesThatFit(0, 0, 1, 46), 2); // 12 px at 1.2 when the style says nothing

    const std::optional<CalendarSpan> clipped =
        gridClip(at("2026-03-01T22:00:00"), at("2026-03-02T02:00:00"), day, at("2026-03-03T00:00:00"));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(*clipped, (CalendarSpan{day, at("2026-03-02T02:00:00")}));
    EXPECT_FALSE(gridClip(at("2026-03-03T00:00:00"), at("2026-03-03T01:00:00"), day, at("2026-03-03T00:00:00")));
}

TEST_F(CalendarViewRules, InitialScroll)
{
    const QList<Instant> week{at("2026-03-02T00:00:00"), at("2026-03-03T00:00:00")};
    EXPECT_EQ(gridScrollFor(week, at("2026-03-10T14:20:00")), 8 * 48);
    EXPECT_EQ(gridScrollFor(week, at("2026-03-03T14:20:00")), 13 * 48);
    EXPECT_EQ(gridScrollFor(week, at("2026-03-03T00:30:00")), 0);
}

TEST_F(CalendarViewRules, OpacityOfPastDeclinedAndRunning)
{
    const Instant now = at("2026-03-02T12:00:00");
    CalendarMeetingItem past = meeting("p", "2026-03-02T09:00:00", "2026-03-02T10:00:00");
    EXPECT_EQ(gridEntryOpacity(past, past.endAt, now), 0.75);
    past.declined = true;
    EXPECT_EQ(gridEntryOpacity(past, past.endAt, now), 0.55);
    CalendarTrackedItem running;
    running.startAt = at("2026-03-02T09:00:00");
    EXPECT_EQ(gridEntryOpacity(running, now, now), 1);
    const CalendarMeetingItem later = meeting("l", "2026-03-02T13:00:00", "2026-03-02T14:00:00");
    EXPECT_EQ(gridEntryOpacity(later, later.endAt, now), 1);
}

TEST_F(CalendarViewRules, MonthBucketsPutAllDayFirstAndTimedOnTheirStartDay)
{
    CalendarMeetingItem allDay = meeting("all", "2026-03-02T00:00:00", "2026-03-05T00:00:00");
    allDay.allDay = true;
    allDay.startAt = parseIsoStrict(u"2026-03-02T00:00:00Z").value();
    allDay.endAt = parseIsoStrict(u"2026-03-05T00:00:00Z").value();
    const QList<CalendarItem> items{meeting("late", "2026-03-02T22:00:00", "2026-03-03T01:00:00"),
                                    meeting("early", "2026-03-03T08:00:00", "2026-03-03T09:00:00"), allDay};
    const QHash<QString, QList<CalendarItem>> buckets = monthBuckets(items, at("2026-03-01T12:00:00"));
    EXPECT_EQ(keys(buckets.value("2026-03-02")), (QStringList{"meeting:all", "meeting:late"}));
    EXPECT_EQ(keys(buckets.value("2026-03-03")), (QStringList{"meeting:all", "meeting:early"}));
    EXPECT_EQ(keys(buckets.value("2026-03-04")), (QStringList{"meeting:all"}));
    EXPECT_FALSE(buckets.contains("2026-03-05"));
}

TEST_F(CalendarViewRules, AgendaDaysHoldEntriesThenGaps)
{
    const Instant now = at("2026-03-03T08:00:00"); // Tuesday
    CalendarMeetingItem allDay = meeting("all", "2026-03-03T00:00:00", "2026-03-04T00:00:00");
    allDay.allDay = true;
    allDay.startAt = parseIsoStrict(u"2026-03-03T00:00:00Z").value();
    allDay.endAt = parseIsoStrict(u"2026-03-04T00:00:00Z").value();
    const QList<CalendarItem> entries{meeting("past", "2026-03-02T10:00:00", "2026-03-02T11:00:00"),
                                      meeting("night", "2026-03-03T23:00:00", "2026-03-04T01:00:00"),
                                      meeting("nine", "2026-03-03T09:00:00", "2026-03-03T16:30:00"), allDay};
    const QList<Instant> days{at("2026-03-02T00:00:00"), at("2026-03-03T00:00:00"), at("2026-03-04T00:00:00"),
                              at("2026-03-07T00:00:00")};
    const QList<AgendaDay> agenda = agendaDays(days, entries, now, CalendarWorkingHours{});
    ASSERT_EQ(agenda.size(), 3); // Saturday has nothing and no working hours
    // The past Monday: its entry and no gaps.
    ASSERT_EQ(agenda[0].rows.size(), 1);
    EXPECT_FALSE(agenda[0].today);
    // Today: all-day first, then by time; the half hour 16:30-17:00 is a gap.
    EXPECT_TRUE(agenda[1].today);
    ASSERT_EQ(agenda[1].rows.size(), 4);
    EXPECT_EQ(calendarItemKey(entries[agenda[1].rows[0].entry]), QStringLiteral("meeting:all"));
    EXPECT_EQ(calendarItemKey(entries[agenda[1].rows[1].entry]), QStringLiteral("meeting:nine"));
    ASSERT_TRUE(agenda[1].rows[2].gap);
    EXPECT_EQ(agenda[1].rows[2].gap->start, at("2026-03-03T16:30:00"));
    EXPECT_EQ(calendarItemKey(entries[agenda[1].rows[3].entry]), QStringLiteral("meeting:night"));
    // Wednesday: the night meeting spans into it, then its free day.
    EXPECT_EQ(calendarItemKey(entries[agenda[2].rows[0].entry]), QStringLiteral("meeting:night"));
    ASSERT_TRUE(agenda[2].rows[1].gap);

    EXPECT_EQ(agendaDayHeading(days[1], true),
              QStringLiteral("TODAY · ") + formatDate(days[1], QStringLiteral("EEE d MMM")).toUpper());
    EXPECT_EQ(agendaDayHeading(days[0], false), formatDate(days[0], QStringLiteral("EEE d MMM")).toUpper());
}

TEST_F(CalendarViewRules, AgendaTimesAndChips)
{
    const Instant now = at("2026-03-03T12:00:00");
    CalendarTrackedItem running;
    running.startAt = at("2026-03-03T09:30:00");
    EXPECT_EQ(agendaTimeText(running, now), QStringLiteral("9:30 – now"));
    EXPECT_TRUE(agendaChips(running, true).isEmpty()); // never live
    CalendarDueItem untimed;
    untimed.dueDate = QStringLiteral("2026-03-03");
    EXPECT_EQ(agendaTimeText(untimed, now), QStringLiteral("Due"));
    CalendarDueItem timed = untimed;
    timed.startAt = at("2026-03-03T14:00:00");
    timed.endAt = at("2026-03-03T15:00:00");
    EXPECT_EQ(agendaTimeText(timed, now), QStringLiteral("2 – 3"));

    CalendarMeetingItem held = meeting("h", "2026-03-03T09:00:00", "2026-03-03T10:00:00");
    held.held = CalendarHeld{};
    held.held->notesReady = true;
    held.trackedSeconds = 1800;
    const auto labels = [](const QList<AgendaChip>& chips) {
        QStringList out;
        for (const AgendaChip& chip : chips)
            out.append(chip.label);
        return out;
    };
    EXPECT_EQ(labels(agendaChips(held, true)), (QStringList{"Notes", "tracked 30m"}));
    EXPECT_EQ(labels(agendaChips(held, false)), (QStringList{"Notes"}));
    CalendarCallItem live;
    live.startAt = now;
    live.status = CalendarCallStatus::live;
    live.notesReady = true;
    EXPECT_EQ(labels(agendaChips(live, false)), (QStringList{"Live", "Notes"}));
}

} // namespace
} // namespace tolvik
