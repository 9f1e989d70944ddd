#include "models/calendar/calendar_upcoming_rules.h"

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarUpcomingRules : public test::CalendarLocalTest
{
protected:
    static CalendarMeetingItem meeting(const char* id, Instant start, int minutes)
    {
        CalendarMeetingItem item;
        item.id = QString::fromLatin1(id);
        item.title = QString::fromLatin1(id);
        item.startAt = start;
        item.endAt = start.plusMicros(qint64(minutes) * 60'000'000);
        return item;
    }
    static QStringList ids(const CalendarDayGroup& group)
    {
        QStringList out;
        for (const CalendarItem& item : group.items)
            out << calendarItemKey(item);
        return out;
    }
};

TEST_F(CalendarUpcomingRules, JoinLinksAndBusySwitches)
{
    using Status = CalendarMeetingStatus;
    struct Case
    {
        const char* what;
        std::optional<QString> external;
        std::optional<QString> code;
        Status status;
        CalendarSource source;
        std::optional<QString> link;
        bool busy;
    };
    const Case cases[] = {
        {"an outside link wins over the code", QStringLiteral(" https://zoom.us/j/1 "), QStringLiteral("abc"), Status::scheduled,
         CalendarSource::tolvik, QStringLiteral("https://zoom.us/j/1"), true},
        {"a code joins in the app", std::nullopt, QStringLiteral(" abc "), Status::started, CalendarSource::tolvik,
         QStringLiteral("/meet/abc"), true},
        {"a bare host does not count; the code joins", QStringLiteral("meet.google.com/abc-defg"), QStringLiteral("xyz"),
         Status::scheduled, CalendarSource::tolvik, QStringLiteral("/meet/xyz"), true},
        {"a host:port without a scheme does not count either", QStringLiteral("zoom.us:443/j/1"), std::nullopt,
         Status::scheduled, CalendarSource::google, std::nullopt, true},
        {"another scheme counts as no link", QStringLiteral("javascript:alert(1)"), QStringLiteral("q r/s"), Status::scheduled,
         CalendarSource::tolvik, QStringLiteral("/meet/q%20r%2Fs"), true},
        {"a file address counts as no link", QStringLiteral("file:///etc/passwd"), std::nullopt, Status::scheduled,
         CalendarSource::google, std::nullopt, true},
        {"a code of two dots cannot climb", std::nullopt, QStringLiteral(".."), Status::scheduled, CalendarSource::tolvik,
         QStringLiteral("/meet/%252E%252E"), true},
        {"a completed meeting with only a code", std::nullopt, QStringLiteral("abc"), Status::completed, CalendarSource::tolvik,
         std::nullopt, false},
        {"a cancelled meeting joins only through its outside link", QStringLiteral("https://meet.google.com/x"),
         QStringLiteral("abc"), Status::cancelled, CalendarSource::tolvik, QStringLiteral("https://meet.google.com/x"), false},
        {"an outside calendar's code is not ours", std::nullopt, QStringLiteral("abc"), Status::scheduled,
         CalendarSource::google, std::nullopt, true},
    };
    for (const Case& c : cases) {
        CalendarMeetingItem item = meeting("m1", at("2026-03-02T09:00:00"), 30);
        item.externalLink = c.external;
        item.meetingCode = c.code;
        item.meetingLink = QStringLiteral("https://never.used/");
        item.status = c.status;
        item.source = c.source;
        EXPECT_EQ(meetingJoinLink(item), c.link) << c.what;
        EXPECT_EQ(busyRefOf(item).has_value(), c.busy) << c.what;
        if (c.link)
            EXPECT_EQ(isOutsideJoinLink(*c.link), c.link->startsWith(QLatin1String("http"))) << c.what;
    }
    EXPECT_EQ(busyRefOf(meeting("m1", at("2026-03-02T09:00:00"), 30)), (HiddenBusyBlock{QStringLiteral("m1"), QStringLiteral("meeting")}));

    CalendarDueItem due;
    due.id = QStringLiteral("t1");
    due.dueDate = QStringLiteral("2026-03-02");
    EXPECT_FALSE(busyRefOf(due)) << "a due task without a start";
    due.startAt = at("2026-03-02T15:00:00");
    EXPECT_EQ(busyRefOf(due), (HiddenBusyBlock{QStringLiteral("t1"), QStringLiteral("task")}));
    due.source = CalendarSource::google;
    EXPECT_FALSE(busyRefOf(due)) << "an outside calendar's task";
    EXPECT_FALSE(meetingJoinLink(due));
    CalendarCallItem call;
    call.startAt = at("2026-03-02T15:00:00");
    EXPECT_FALSE(busyRefOf(call));
    EXPECT_FALSE(busyRefOf(CalendarTrackedItem{}));
}

TEST_F(CalendarUpcomingRules, WhenLinesReadTheSpanOrTheFirstWholeDay)
{
    const Instant now = at("2026-03-02T08:00:00");
    EXPECT_EQ(calendarEventWhen(meeting("m", at("2026-03-05T09:00:00"), 60), now), QStringLiteral("Thu 5 Mar, 9:00\u202FAM – 10:00\u202FAM"));
    CalendarMeetingItem offsite = meeting("o", parseIsoStrict(u"2026-03-06T00:00:00Z").value(), 3 * 24 * 60);
    offsite.allDay = true;
    EXPECT_EQ(calendarEventWhen(offsite, now), QStringLiteral("Fri 6 Mar, all day"));
    CalendarDueItem due;
    due.dueDate = QStringLiteral("2026-03-09");
    EXPECT_EQ(calendarEventWhen(due, now), QStringLiteral("Mon 9 Mar, all day"));
    due.dueDate = QStringLiteral("soon");
    EXPECT_EQ(calendarEventWhen(due, now), QStringLiteral("Mon 2 Mar, all day")) << "an unreadable day reads as today";
}

TEST_F(CalendarUpcomingRules, DaysGroupFromTodayInOrder)
{
    const Instant today = at("2026-03-02T13:00:00"); // a Monday
    CalendarMeetingItem overnight = meeting("overnight", at("2026-03-01T22:00:00"), 4 * 60);
    CalendarMeetingItem offsite = meeting("offsite", parseIsoStrict(u"2026-03-04T00:00:00Z").value(), 3 * 24 * 60);
    offsite.allDay = true;
    CalendarMeetingItem pastAllDay = meeting("past", parseIsoStrict(u"2026-02-27T00:00:00Z").value(), 5 * 24 * 60);
    pastAllDay.allDay = true;
    const QList<CalendarItem> entries{meeting("late", at("2026-03-03T18:00:00"), 30), overnight,
                                      meeting("early", at("2026-03-03T07:00:00"), 30), offsite, pastAllDay,
                                      meeting("nine", at("2026-03-02T09:00:00"), 30)};
    const QList<CalendarDayGroup> groups = groupUpcomingByDay(entries, today);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].label, QStringLiteral("Today"));
    EXPECT_TRUE(groups[0].today);
    EXPECT_EQ(ids(groups[0]), (QStringList{QStringLiteral("meeting:overnight"), QStringLiteral("meeting:past"),
                                           QStringLiteral("meeting:nine")}))
        << "what began before today shows under today, in the list's order";
    EXPECT_EQ(groups[1].label, QStringLiteral("Tomorrow"));
    EXPECT_FALSE(groups[1].today);
    EXPECT_EQ(ids(groups[1]), (QStringList{QStringLiteral("meeting:late"), QStringLiteral("meeting:early")}));
    EXPECT_EQ(groups[2].label, QStringLiteral("Wed, Mar 4"));
    EXPECT_EQ(ids(groups[2]), QStringList{QStringLiteral("meeting:offsite")}) << "a three-day meeting shows once";

    // The next day, the same entries: "Tomorrow" has become "Today".
    const QList<CalendarDayGroup> next = groupUpcomingByDay(entries, at("2026-03-03T00:00:00"));
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].label, QStringLiteral("Today"));
    EXPECT_EQ(next[1].label, QStringLiteral("Tomorrow"));
}

// Across the spring change the day is 23 hours long: the last minute before local midnight still
// belongs to it and midnight starts the next, as the local clock reads them.
TEST_F(CalendarUpcomingRules, DaysOfADaylightSavingChangeEndAtLocalMidnight)
{
    const QList<CalendarItem> entries{meeting("a", at("2026-03-29T00:30:00"), 30), meeting("b", at("2026-03-29T03:00:00"), 30),
                                      meeting("c", at("2026-03-29T23:59:00"), 30), meeting("d", at("2026-03-30T00:00:00"), 30),
                                      meeting("e", at("2026-03-30T23:00:00"), 30), meeting("f", at("2026-03-29T12:00:00"), 30)};
    const QList<CalendarDayGroup> groups = groupUpcomingByDay(entries, at("2026-03-29T00:00:00"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].key, QStringLiteral("2026-03-29"));
    EXPECT_EQ(ids(groups[0]), (QStringList{QStringLiteral("meeting:a"), QStringLiteral("meeting:b"),
                                           QStringLiteral("meeting:c"), QStringLiteral("meeting:f")}));
    EXPECT_EQ(groups[1].key, QStringLiteral("2026-03-30"));
    EXPECT_EQ(ids(groups[1]), (QStringList{QStringLiteral("meeting:d"), QStringLiteral("meeting:e")}));
}

TEST_F(CalendarUpcomingRules, ClockTextsAreLocalOnATwelveHourClock)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2026-03-02T00:05:00", "12:05 AM"}, {"2026-03-02T09:30:00", "9:30 AM"}, {"2026-03-02T12:00:00", "12:00 PM"},
        {"2026-03-02T18:00:00", "6:00 PM"},  {"2026-03-02T23:59:00", "11:59 PM"},
    };
    for (const auto& [local, text] : cases)
        EXPECT_EQ(upcomingClockText(at(local)), QString::fromLatin1(text)) << local;
    // Written at 14:00Z by the backend: Berlin reads 3:00 PM.
    EXPECT_EQ(upcomingClockText(parseIsoStrict(u"2026-03-02T14:00:00Z").value()), QStringLiteral("3:00 PM"));
}

} // namespace
} // namespace tolvik
