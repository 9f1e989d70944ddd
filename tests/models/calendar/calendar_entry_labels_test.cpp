#include "models/calendar/calendar_entry_labels.h"

#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"


#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarEntryLabels : public test::CalendarLocalTest
{
protected:
    // The locale's own "EEE d MMM" of a local date.
    static QByteArray formatLocalDay(const char* date)
    {
        return formatDate(at(QByteArray(QByteArray(date) + "T12:00:00").constData()), QStringLiteral("EEE d MMM")).toUtf8();
    }

    static CalendarMeetingItem meeting(int people, std::optional<CalendarApp> app = std::nullopt,
                                       CalendarSource source = CalendarSource::tolvik)
    {
        CalendarMeetingItem m;
        m.id = QStringLiteral("m1");
        m.title = QStringLiteral("Sync");
        m.startAt = at("2026-03-02T09:30:00");
        m.endAt = at("2026-03-02T10:00:00");
        m.peopleCount = people;
        m.app = app;
        m.source = source;
        return m;
    }

    static CalendarCallItem call(CalendarCallStatus status, bool outgoing, std::optional<CalendarApp> app = std::nullopt)
    {
        CalendarCallItem c;
        c.id = QStringLiteral("c1");
        c.startAt = at("2026-03-02T09:00:00");
        c.endAt = at("2026-03-02T09:10:00");
        c.status = status;
        c.outgoing = outgoing;
        c.app = app;
        return c;
    }

    static CalendarPerson colleague(const char* id, const char* name, bool organizer = false)
    {
        CalendarPerson p;
        p.userId = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.organizer = organizer;
        return p;
    }
};

TEST_F(CalendarEntryLabels, SubtitleByKindAndSource)
{
    CalendarMeetingItem solo = meeting(1);
    solo.task = CalendarTaskRef{QStringLiteral("t1"), QStringLiteral("Write report")};
    CalendarTrackedItem running;
    running.startAt = at("2026-03-02T08:00:00");
    CalendarTrackedItem manual = running;
    manual.endAt = at("2026-03-02T09:00:00");
    manual.source = TrackedSource::manual;
    CalendarDueItem due;
    due.dueDate = QStringLiteral("2026-03-04");
    struct Case
    {
        const char* name;
        CalendarItem item;
        const char* want;
    };
    const Case cases[] = {
        {"missed call placed by the user", call(CalendarCallStatus::missed, true), "No answer"},
        {"missed call received", call(CalendarCallStatus::missed, false), "Rang you"},
        {"declined call received", call(CalendarCallStatus::declined, false), "Rang you"},
        {"live call", call(CalendarCallStatus::live, true), "Live now"},
        {"own-app call ended normally", call(CalendarCallStatus::completed, true, CalendarApp::tolvik), "Not scheduled"},
        {"zoom call", call(CalendarCallStatus::completed, true, CalendarApp::zoom), "Zoom · recorded on your computer"},
        {"google meeting of three without app", meeting(3, std::nullopt, CalendarSource::google), "From Google · 3 people"},
        {"google meeting of three with meet", meeting(3, CalendarApp::meet, CalendarSource::google), "Google Meet · 3 people"},
        {"e-mail invite", meeting(2, std::nullopt, CalendarSource::email), "Invite by email · 2 people"},
        {"own meeting without app", meeting(4), "Tolvik meeting · 4 people"},
        {"recorded on this device without app", meeting(1, std::nullopt, CalendarSource::device), "Recording"},
        {"recorded on this device in zoom", meeting(5, CalendarApp::zoom, CalendarSource::device), "Zoom"},
        {"solo booked for a task", solo, "Time for Write report"},
        {"solo without task", meeting(1), "Just you"},
        {"running tracked", running, "Tracked · running"},
        {"manual tracked", manual, "Tracked · manual"},
        {"due", due, "Due"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entrySubtitle(c.item), QString::fromUtf8(c.want)) << c.name;
}

TEST_F(CalendarEntryLabels, WhenLineAndSpokenLabel)
{
    const Instant now = at("2026-03-02T12:00:00");
    EXPECT_EQ(entryWhen(meeting(2), now), QString::fromUtf8(formatLocalDay("2026-03-02") + " · 9:30 – 10"));
    CalendarMeetingItem allDay = meeting(2);
    allDay.allDay = true;
    EXPECT_EQ(entryWhen(allDay, now), QString());
    CalendarDueItem due;
    due.title = QStringLiteral("Ship");
    due.dueDate = QStringLiteral("not a date");
    EXPECT_EQ(entryWhen(due, now), QStringLiteral("Due"));
    due.dueDate = QStringLiteral("2026-03-04");
    EXPECT_EQ(entryWhen(due, now), QStringLiteral("Due ") + QString::fromUtf8(formatLocalDay("2026-03-04")));
    EXPECT_EQ(entryLabel(due), QStringLiteral("Ship, Due, due 2026-03-04"));
    EXPECT_EQ(entryLabel(meeting(1)), QStringLiteral("Sync, Just you, Mon 9:30 AM"));
}

// The clock of the when-line has no AM/PM mark, so an end on a later day names that day.
TEST_F(CalendarEntryLabels, AWhenLineAcrossMidnightNamesTheEndsDay)
{
    const auto tracked = [](const char* start, const char* end) {
        CalendarTrackedItem t;
        t.id = QStringLiteral("t1");
        t.startAt = at(start);
        t.endAt = at(end);
        return t;
    };
    const auto day = [](const char* date) { return QString::fromUtf8(formatLocalDay(date)); };
    const QString dot = QStringLiteral(" \u00b7 ");
    const QString dash = QStringLiteral(" \u2013 ");
    struct Case {
        const char* start;
        const char* end;
        QString when;
    };
    const Case cases[] = {
        {"2026-01-02T23:51:00", "2026-01-03T00:08:00", day("2026-01-02") + dot + "11:51" + dash + day("2026-01-03") + dot + "12:08"},
        {"2026-01-02T23:00:00", "2026-01-03T00:00:00", day("2026-01-02") + dot + "11" + dash + day("2026-01-03") + dot + "12"},
        {"2026-01-03T00:00:00", "2026-01-03T00:20:00", day("2026-01-03") + dot + "12" + dash + "12:20"},
        {"2026-01-02T11:51:00", "2026-01-02T12:08:00", day("2026-01-02") + dot + "11:51" + dash + "12:08"},
        {"2026-01-02T22:00:00", "2026-01-04T01:30:00", day("2026-01-02") + dot + "10" + dash + day("2026-01-04") + dot + "1:30"},
    };
    const Instant now = at("2026-01-05T12:00:00");
    for (const Case& c : cases)
        EXPECT_EQ(entryWhen(tracked(c.start, c.end), now), c.when) << c.start << " " << c.end;
    // A running block ends now, on the day of now.
    CalendarTrackedItem running = tracked("2026-01-04T23:40:00", "2026-01-04T23:50:00");
    running.endAt.reset();
    EXPECT_EQ(entryWhen(running, at("2026-01-05T00:10:00")),
              day("2026-01-04") + dot + "11:40" + dash + day("2026-01-05") + dot + "12:10");
}

TEST_F(CalendarEntryLabels, GridTitleNamesTheOtherPeople)
{
    CalendarMeetingItem weekly = meeting(5, CalendarApp::zoom);
    weekly.title = QStringLiteral("Zoom · Weekly");
    weekly.people = {colleague("me", "Me", true), colleague("a", "A"), colleague("b", "B"), colleague("c", "C"),
                     colleague("d", "D")};
    EXPECT_EQ(gridTitle(weekly, QStringLiteral("me")), QStringLiteral("A, B +2"));
    EXPECT_EQ(gridTitle(weekly, std::nullopt), QStringLiteral("A, B +2")); // the organizer is the user
    CalendarMeetingItem blanks = weekly;
    blanks.people = {colleague("me", "Me"), colleague("a", "  "), colleague("b", "")};
    EXPECT_EQ(gridTitle(blanks, QStringLiteral("me")), QStringLiteral("5 people"));
    CalendarMeetingItem alone = weekly;
    alone.people = {colleague("me", "Me")};
    alone.peopleCount = 1;
    alone.source = CalendarSource::device; // still an app tile, with nobody else
    EXPECT_EQ(gridTitle(alone, QStringLiteral("me")), QStringLiteral("Weekly"));
    CalendarMeetingItem plain = weekly;
    plain.title = QStringLiteral("Weekly");
    EXPECT_EQ(gridTitle(plain, QStringLiteral("me")), QStringLiteral("Weekly"));
}

TEST_F(CalendarEntryLabels, LiveAndRecordingRules)
{
    CalendarMeetingItem live = meeting(3);
    live.live = CalendarLive{3, QStringLiteral("s1")};
    EXPECT_TRUE(isLiveEntry(live)); // live without a capture
    CalendarMeetingItem idle = meeting(3);
    idle.capture = CalendarCapture{false, QStringLiteral("s2")};
    EXPECT_FALSE(isLiveEntry(idle));
    idle.capture->recording = true;
    EXPECT_TRUE(isLiveEntry(idle));
    EXPECT_TRUE(isLiveEntry(call(CalendarCallStatus::live, true)));
    EXPECT_FALSE(isLiveEntry(CalendarTrackedItem{}));

    CalendarMeetingItem inPerson = meeting(2, CalendarApp::inPerson);
    EXPECT_FALSE(recordsOnTheMac(inPerson));
    inPerson.externalLink = QStringLiteral("https://example.test/m");
    EXPECT_TRUE(recordsOnTheMac(inPerson));
    CalendarMeetingItem device = meeting(2, CalendarApp::zoom, CalendarSource::device);
    device.externalLink = inPerson.externalLink;
    EXPECT_FALSE(recordsOnTheMac(device));
    EXPECT_TRUE(recordsOnTheMac(meeting(2, CalendarApp::teams)));
    EXPECT_FALSE(recordsOnTheMac(meeting(2, CalendarApp::tolvik)));

    CalendarMeetingItem mine = meeting(2);
    mine.organizerId = QStringLiteral("me");
    EXPECT_TRUE(mayChangeRecording(mine, QStringLiteral("me")));
    EXPECT_FALSE(mayChangeRecording(mine, QStringLiteral("you")));
    EXPECT_FALSE(mayChangeRecording(mine, std::nullopt));
}

TEST_F(CalendarEntryLabels, LiveStripRowsAndTrackedNote)
{
    CalendarMeetingItem recording = meeting(3);
    recording.capture = CalendarCapture{true, QStringLiteral("s1")};
    const QList<CalendarItem> items{meeting(2), recording, call(CalendarCallStatus::live, true)};
    EXPECT_TRUE(liveStripRows({meeting(2)}, std::nullopt).isEmpty());
    const QList<CalendarLiveRow> rows = liveStripRows(items, QStringLiteral("Standup"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].recording);
    EXPECT_EQ(rows[0].label, QStringLiteral("Recording on your computer"));
    EXPECT_EQ(rows[0].text, QStringLiteral("Sync · since 9:30"));
    EXPECT_FALSE(rows[1].recording);
    EXPECT_EQ(rows[1].label, QStringLiteral("Live now"));
    EXPECT_EQ(rows[2].label, QStringLiteral("Recording on this device"));
    EXPECT_FALSE(rows[2].item);
    EXPECT_EQ(rows[2].text, QStringLiteral("Standup"));

    CalendarMeetingItem tracked = meeting(2);
    EXPECT_FALSE(trackedLabel(tracked));
    tracked.trackedSeconds = 3900;
    EXPECT_EQ(trackedLabel(tracked), QStringLiteral("tracked 1h 05m"));
    EXPECT_EQ(calendarAppLabel(CalendarApp::upload), QStringLiteral("Uploaded"));
    EXPECT_EQ(calendarAppName(CalendarApp::upload), QStringLiteral("Upload"));
}

} // namespace
} // namespace tolvik
