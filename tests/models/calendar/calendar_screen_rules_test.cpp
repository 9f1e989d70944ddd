#include "models/calendar/calendar_screen_rules.h"

#include "models/time_tracking/time_entry.h"

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarScreenRules : public test::CalendarLocalTest
{
protected:
    static CalendarMeetingItem meeting(const char* start, const char* end, int people = 2)
    {
        CalendarMeetingItem m;
        m.id = QStringLiteral("m1");
        m.title = QStringLiteral("Sync");
        m.startAt = at(start);
        m.endAt = at(end);
        m.peopleCount = people;
        return m;
    }
};

TEST_F(CalendarScreenRules, RouteValuesNameModesOrNothing)
{
    EXPECT_EQ(calendarRouteView(QStringLiteral("month")), CalendarViewMode::month);
    EXPECT_EQ(calendarRouteView(QStringLiteral("fourDays")), CalendarViewMode::fourDays);
    EXPECT_FALSE(calendarRouteView(QStringLiteral("Month")));
    EXPECT_FALSE(calendarRouteView(QStringLiteral("year")));
    EXPECT_FALSE(calendarRouteView(std::nullopt));
    EXPECT_TRUE(calendarRouteOpensNew(QStringLiteral("1")));
    EXPECT_FALSE(calendarRouteOpensNew(QStringLiteral("true")));
    EXPECT_FALSE(calendarRouteOpensNew(std::nullopt));
}

TEST_F(CalendarScreenRules, NextHalfHourRoundsUpToTheNextMark)
{
    const struct
    {
        const char* now;
        const char* next;
    } cases[] = {
        {"2026-03-03T10:00:00", "2026-03-03T10:30:00"},
        {"2026-03-03T10:29:59", "2026-03-03T10:30:00"},
        {"2026-03-03T10:30:00", "2026-03-03T11:00:00"},
        {"2026-03-03T23:45:00", "2026-03-04T00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextHalfHour(at(c.now)), at(c.next)) << c.now;
}

TEST_F(CalendarScreenRules, LettersGiveWayToEditableFieldsButEscapeAlwaysCloses)
{
    EXPECT_EQ(calendarShortcutFor(Qt::Key_K, 0, false), CalendarShortcut::next);
    EXPECT_EQ(calendarShortcutFor(Qt::Key_C, Qt::ShiftModifier, false), CalendarShortcut::create);
    EXPECT_FALSE(calendarShortcutFor(Qt::Key_K, 0, true));
    EXPECT_FALSE(calendarShortcutFor(Qt::Key_C, 0, true));
    EXPECT_FALSE(calendarShortcutFor(Qt::Key_K, Qt::ControlModifier, false));
    EXPECT_FALSE(calendarShortcutFor(Qt::Key_Q, 0, false));
    EXPECT_EQ(calendarShortcutFor(Qt::Key_Escape, 0, true), CalendarShortcut::close);
}

TEST_F(CalendarScreenRules, PaneChoiceOrdersDraftSettingsSelection)
{
    const CalendarItem selected = meeting("2026-03-03T10:00:00", "2026-03-03T11:00:00");
    EXPECT_EQ(calendarPaneKind(true, true, selected, true), CalendarPaneKind::draft);
    EXPECT_EQ(calendarPaneKind(false, true, selected, true), CalendarPaneKind::settings);
    EXPECT_EQ(calendarPaneKind(false, false, selected, true), CalendarPaneKind::meeting);
    CalendarTrackedItem tracked;
    tracked.id = QStringLiteral("t");
    EXPECT_EQ(calendarPaneKind(false, false, CalendarItem(tracked), true), CalendarPaneKind::tracked);
    EXPECT_EQ(calendarPaneKind(false, false, CalendarItem(tracked), false), CalendarPaneKind::weekIndex);
    EXPECT_EQ(calendarPaneKind(false, false, std::nullopt, true), CalendarPaneKind::weekIndex);
}

TEST_F(CalendarScreenRules, WeekItemsTakeDueTasksByDateAndSkipAllDay)
{
    CalendarDueItem inWeek;
    inWeek.id = QStringLiteral("d1");
    inWeek.dueDate = QStringLiteral("2026-03-08");
    CalendarDueItem nextWeek = inWeek;
    nextWeek.id = QStringLiteral("d2");
    nextWeek.dueDate = QStringLiteral("2026-03-09");
    CalendarDueItem unreadable = inWeek;
    unreadable.id = QStringLiteral("d3");
    unreadable.dueDate = QStringLiteral("soon");
    CalendarMeetingItem allDay = meeting("2026-03-04T00:00:00", "2026-03-05T00:00:00");
    allDay.id = QStringLiteral("allday");
    allDay.allDay = true;
    CalendarMeetingItem timed = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    const QList<CalendarItem> week =
        calendarWeekItems({inWeek, nextWeek, unreadable, allDay, timed}, at("2026-03-03T00:00:00"), at("2026-03-03T12:00:00"));
    QStringList keys;
    for (const CalendarItem& item : week)
        keys.append(calendarItemKey(item));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("due:d1"), QStringLiteral("meeting:m1")}));
}

TEST_F(CalendarScreenRules, AsksForAnswerTable)
{
    const std::optional<QString> me = QStringLiteral("me");
    struct Case
    {
        const char* name;
        int people;
        CalendarSource source;
        CalendarMeetingStatus status;
        std::optional<QString> organizer;
        std::optional<QString> user;
        bool asks;
    };
    const Case cases[] = {
        {"single person", 1, CalendarSource::tolvik, CalendarMeetingStatus::scheduled, QStringLiteral("bo"), me, false},
        {"device", 3, CalendarSource::device, CalendarMeetingStatus::scheduled, std::nullopt, me, false},
        {"cancelled", 3, CalendarSource::google, CalendarMeetingStatus::cancelled, std::nullopt, me, false},
        {"completed", 3, CalendarSource::tolvik, CalendarMeetingStatus::completed, QStringLiteral("bo"), me, false},
        {"google invite I organize", 3, CalendarSource::google, CalendarMeetingStatus::scheduled, me, me, true},
        {"e-mail invite", 2, CalendarSource::email, CalendarMeetingStatus::scheduled, std::nullopt, me, true},
        {"own meeting, other organizer", 2, CalendarSource::tolvik, CalendarMeetingStatus::scheduled,
         QStringLiteral("bo"), me, true},
        {"own meeting I organize", 2, CalendarSource::tolvik, CalendarMeetingStatus::scheduled, me, me, false},
        {"own meeting signed out", 2, CalendarSource::tolvik, CalendarMeetingStatus::scheduled, QStringLiteral("bo"),
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        CalendarMeetingItem m = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00", c.people);
        m.source = c.source;
        m.status = c.status;
        m.organizerId = c.organizer;
        EXPECT_EQ(asksForAnswer(m, c.user), c.asks) << c.name;
    }
}

TEST_F(CalendarScreenRules, ProposalLengthOrganizerAndNote)
{
    EXPECT_EQ(proposeDurationMinutes(meeting("2026-03-04T10:00:00", "2026-03-04T10:10:00")), 15);
    EXPECT_EQ(proposeDurationMinutes(meeting("2026-03-04T10:00:00", "2026-03-06T10:00:00")), 1440);
    EXPECT_EQ(proposeDurationMinutes(meeting("2026-03-04T10:00:00", "2026-03-04T10:45:30")), 45);

    CalendarMeetingItem m = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    EXPECT_EQ(proposeOrganizer(m), QStringLiteral("the organiser"));
    m.externalOrganizerEmail = QStringLiteral("ana@example.com");
    EXPECT_EQ(proposeOrganizer(m), QStringLiteral("ana@example.com"));
    CalendarPerson guest;
    guest.name = QStringLiteral("Cy");
    CalendarPerson organizer;
    organizer.name = QStringLiteral("Ana Lind");
    organizer.organizer = true;
    m.people = {guest, organizer};
    EXPECT_EQ(proposeOrganizer(m), QStringLiteral("Ana Lind"));

    EXPECT_FALSE(proposeNote(QString()));
    EXPECT_FALSE(proposeNote(QStringLiteral("   \n ")));
    EXPECT_EQ(proposeNote(QStringLiteral("  After lunch? ")), QStringLiteral("After lunch?"));
}

TEST_F(CalendarScreenRules, ProposalPeopleOnlyForOwnMeetingsWithoutTheUser)
{
    CalendarMeetingItem m = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    CalendarPerson me;
    me.userId = QStringLiteral("me");
    CalendarPerson bo;
    bo.userId = QStringLiteral("bo");
    CalendarPerson mail;
    mail.email = QStringLiteral("x@example.com");
    m.people = {me, bo, mail};
    EXPECT_EQ(proposePeople(m, QStringLiteral("me")), QStringList{QStringLiteral("bo")});
    m.source = CalendarSource::google;
    EXPECT_TRUE(proposePeople(m, QStringLiteral("me")).isEmpty());
    EXPECT_TRUE(proposeOutside(m));
}

TEST_F(CalendarScreenRules, SlotLabelsReadTheTwelveHourClock)
{
    EXPECT_EQ(calendarSlotLabel(at("2026-03-03T12:00:00")), QStringLiteral("Tue 3 Mar, 12 PM"));
    EXPECT_EQ(calendarSlotLabel(at("2026-03-03T00:30:00")), QStringLiteral("Tue 3 Mar, 12:30 AM"));
    EXPECT_EQ(calendarSlotLabel(at("2026-03-03T14:30:00")), QStringLiteral("Tue 3 Mar, 2:30 PM"));
}

TEST_F(CalendarScreenRules, NeedsYouRows)
{
    const std::optional<QString> me = QStringLiteral("me");
    const Instant now = at("2026-03-03T09:00:00");

    CalendarMeetingItem organized = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00");
    organized.organizerId = me;
    organized.responseCounts.none = 1;
    CalendarMeetingItem invite = meeting("2026-03-04T12:00:00", "2026-03-04T13:00:00");
    invite.id = QStringLiteral("m2");
    invite.organizerId = QStringLiteral("bo");
    CalendarMeetingItem startsNow = invite;
    startsNow.id = QStringLiteral("m3");
    startsNow.startAt = now;
    CalendarMeetingItem held = meeting("2026-03-02T10:00:00", "2026-03-02T11:00:00");
    held.id = QStringLiteral("m4");
    held.held = CalendarHeld{3600, true, true, 2, 0};
    held.capture = CalendarCapture{false, QStringLiteral("s")};

    const QList<CalendarNeed> needs = needsYou({organized, invite, startsNow, held}, me, now);
    QStringList rows;
    for (const CalendarNeed& need : needs)
        rows.append(need.item.id + QLatin1Char(' ') + need.title);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("m1 1 haven't answered"), QStringLiteral("m2 Answer this invite"),
                                 QStringLiteral("m4 Notes ready to check"), QStringLiteral("m4 2 voices to name"),
                                 QStringLiteral("m4 Recording held: which workspace?")}));
}

TEST_F(CalendarScreenRules, BookedDueTasksAreNotWaitingAndSessionTimersCannotStop)
{
    CalendarDueItem booked;
    booked.id = QStringLiteral("t1");
    CalendarDueItem open;
    open.id = QStringLiteral("t2");
    CalendarMeetingItem block = meeting("2026-03-04T10:00:00", "2026-03-04T11:00:00", 1);
    block.task = CalendarTaskRef{QStringLiteral("t1"), QStringLiteral("Write")};
    const QList<CalendarDueItem> waiting = waitingDueItems({booked, open, block});
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().id, QStringLiteral("t2"));
    EXPECT_EQ(dueDetail(QStringLiteral("2026-03-05")), QStringLiteral("Due Thu 5 Mar"));
    EXPECT_EQ(dueDetail(QStringLiteral("later")), QStringLiteral("Due"));

    TimeEntry timer;
    timer.id = QStringLiteral("e1");
    timer.allocations.push_back(TimeAllocation{QStringLiteral("t9"), 0, std::nullopt, std::nullopt});
    CalendarTrackedItem tracked;
    tracked.id = QStringLiteral("e1");
    tracked.task = CalendarTaskRef{QStringLiteral("t9"), QStringLiteral("Importer")};
    CalendarRunningRow row = calendarRunningRow(timer, std::nullopt, {tracked});
    EXPECT_EQ(row.title, QStringLiteral("Importer"));
    EXPECT_TRUE(row.canStop);
    timer.source = QStringLiteral("session");
    EXPECT_FALSE(calendarRunningRow(timer, QStringLiteral("Task"), {}).canStop);
    TimeEntry bare;
    EXPECT_EQ(calendarRunningRow(bare, std::nullopt, {}).title, QStringLiteral("Clock running"));
    EXPECT_FALSE(calendarRunningRow(bare, std::nullopt, {}).canStop);
}

TEST_F(CalendarScreenRules, WorkingHoursDaysAndMenus)
{
    EXPECT_FALSE(toggledWorkingDays({3}, 3));
    EXPECT_EQ(toggledWorkingDays({1, 5}, 3), (QList<int>{1, 3, 5}));
    EXPECT_EQ(toggledWorkingDays({1, 3, 5}, 3), (QList<int>{1, 5}));

    const WorkingHours hours;
    const QList<int> starts = workingStartChoices(workingEndMinutes(hours));
    EXPECT_EQ(starts.first(), 0);
    EXPECT_EQ(starts.last(), 17 * 60 + 30);
    const QList<int> ends = workingEndChoices(workingStartMinutes(hours));
    EXPECT_EQ(ends.first(), 9 * 60 + 30);
    EXPECT_EQ(ends.last(), 1439);
    EXPECT_EQ(choicesWithCurrent({7, 14, 30, 60}, 21).first(), 21);
    EXPECT_EQ(choicesWithCurrent({7, 14, 30, 60}, 14).size(), 4);
    WorkingHours broken = hours;
    broken.start = QStringLiteral("nine");
    EXPECT_EQ(workingStartMinutes(broken), 540);
}

TEST_F(CalendarScreenRules, SummaryAndLabels)
{
    // The locale may put a narrow no-break space before the day period.
    EXPECT_EQ(minutesClockLabel(540).replace(QChar(0x202F), QLatin1Char(' ')), QStringLiteral("9:00 AM"));
    EXPECT_EQ(workingHoursSummary(WorkingHours()),
              QStringLiteral("Mon–Fri, ") + minutesClockLabel(540) + QStringLiteral(" – ") + minutesClockLabel(1080));
    WorkingHours odd;
    odd.days = {1, 3, 5};
    EXPECT_TRUE(workingHoursSummary(odd).startsWith(QStringLiteral("Mon, Wed, Fri, ")));
    WorkingHours weekend;
    weekend.days = {6, 7};
    EXPECT_TRUE(workingHoursSummary(weekend).startsWith(QStringLiteral("Sat, Sun, ")));

    const struct
    {
        int minutes;
        const char* text;
    } notices[] = {{0, "None"}, {60, "1 hour"}, {90, "90 min"}, {120, "2 hours"}, {240, "4 hours"},
                   {1440, "1 day"}, {2880, "2 days"}};
    for (const auto& n : notices)
        EXPECT_EQ(noticeLabel(n.minutes), QString::fromLatin1(n.text)) << n.minutes;
    EXPECT_EQ(bufferLabel(0), QStringLiteral("None"));
    EXPECT_EQ(bufferLabel(15), QStringLiteral("15 min"));

    EXPECT_FALSE(toggledBookingDurations({30}, 30));
    EXPECT_FALSE(toggledBookingDurations({15, 30, 45, 60}, 90));
    EXPECT_EQ(toggledBookingDurations({60, 15}, 30), (QList<int>{15, 30, 60}));
}

TEST(CalendarScreenRulesTest, HeaderFoldsTheLeastThatLeavesTheTitleItsRoom)
{
    // What the actions ask for with nothing, Today, the views and the last group folded.
    const QList<int> widths{400, 300, 250, 200};
    const int room = kCalendarHeaderChrome + kCalendarTitleRoom;
    EXPECT_EQ(calendarHeaderFold(room + 400, widths), 0);
    EXPECT_EQ(calendarHeaderFold(room + 399, widths), 1);
    EXPECT_EQ(calendarHeaderFold(room + 250, widths), 2);
    EXPECT_EQ(calendarHeaderFold(room + 100, widths), 3) << "the most when nothing leaves the room";
    EXPECT_EQ(calendarHeaderFold(100, {}), 0);
    // A title longer than the room: the room grows to it.
    EXPECT_EQ(calendarHeaderFold(room + 400, widths, kCalendarTitleRoom + 60), 1);
    EXPECT_EQ(calendarHeaderFold(room + 400, widths, 20), 0) << "a short title keeps the least room";
}

} // namespace
} // namespace tolvik
