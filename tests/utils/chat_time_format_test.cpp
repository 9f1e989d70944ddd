#include "utils/format/chat_time_format.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

Instant chatTimeAt(const char* iso)
{
    const auto parsed = parseIsoStrict(QString::fromLatin1(iso));
    EXPECT_TRUE(parsed.has_value()) << iso;
    return parsed.value_or(Instant());
}

Instant chatTimeBefore(Instant now, qint64 seconds)
{
    return now.plusMicros(-seconds * 1000000);
}

struct RelativeCase
{
    const char* what;
    Instant instant;
    QString suffixed;
    QString compact;
    QString clock;
};

void expectRelative(const RelativeCase& c, Instant now)
{
    EXPECT_EQ(formatRelativeTime(c.instant, now), c.suffixed) << c.what;
    EXPECT_EQ(formatRelativeTime(c.instant, now, RelativeTimeStyle::compact), c.compact) << c.what;
    EXPECT_EQ(formatRelativeTime(c.instant, now, RelativeTimeStyle::clock), c.clock) << c.what;
}

} // namespace

class ChatTimeFormat : public ::testing::Test
{
protected:
    void SetUp() override { setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin")); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }
};

TEST_F(ChatTimeFormat, TimeOfDayOnATwelveHourClock)
{
    // Berlin is UTC+1 in January.
    EXPECT_EQ(messageTimeOfDay(chatTimeAt("2025-01-14T23:05:00Z")), QStringLiteral("12:05 AM"));
    EXPECT_EQ(messageTimeOfDay(chatTimeAt("2025-01-15T11:05:00Z")), QStringLiteral("12:05 PM"));
    EXPECT_EQ(messageTimeOfDay(chatTimeAt("2025-01-15T08:07:00Z")), QStringLiteral("9:07 AM"));
    EXPECT_EQ(messageTimeOfDay(chatTimeAt("2025-01-15T22:59:59Z")), QStringLiteral("11:59 PM"));
    // Summer time: UTC+2.
    EXPECT_EQ(messageTimeOfDay(chatTimeAt("2025-07-15T11:30:00Z")), QStringLiteral("1:30 PM"));
}

TEST_F(ChatTimeFormat, RelativeTimeInThreeStyles)
{
    // Friday 14 March 2025, 11:00 in Berlin.
    const Instant now = chatTimeAt("2025-03-14T10:00:00Z");
    const RelativeCase cases[] = {
        {"59 s before", chatTimeBefore(now, 59), "Just now", "now", "10:59"},
        {"60 s before", chatTimeBefore(now, 60), "1m ago", "1m", "10:59"},
        {"59 min 59 s before", chatTimeBefore(now, 3599), "59m ago", "59m", "10:00"},
        {"2 h before", chatTimeBefore(now, 7200), "2h ago", "2h", "09:00"},
        {"in the future, same day", now.plusMicros(3600LL * 1000000), "Just now", "now", "12:00"},
        {"in the future, next day", now.plusMicros(26LL * 3600 * 1000000), "Just now", "now", "13:00"},
        {"25 h before, one midnight", chatTimeBefore(now, 25 * 3600), "1d ago", "Yesterday", "Thu"},
        {"6 days before", chatTimeBefore(now, 6 * 86400), "6d ago", "Sat", "Sat"},
        {"exactly 7 days before", chatTimeBefore(now, 7 * 86400), "Mar 7", "Mar 7", "Mar 7"},
        {"a year before", chatTimeAt("2024-02-03T10:00:00Z"), "Feb 3, 2024", "Feb 3, 2024", "Feb 3, 2024"},
        {"earlier this year", chatTimeAt("2025-01-01T10:00:00Z"), "Jan 1", "Jan 1", "Jan 1"},
    };
    for (const auto& c : cases)
        expectRelative(c, now);
}

TEST_F(ChatTimeFormat, ADateOfLastYearCarriesItsYearByTheLocalNewYear)
{
    // 00:30 on 1 January in Berlin is still 31 December in UTC.
    const Instant newYear = chatTimeAt("2024-12-31T23:30:00Z");
    expectRelative({"the last of December, a week back", chatTimeAt("2024-12-24T10:00:00Z"), "Dec 24, 2024",
                    "Dec 24, 2024", "Dec 24, 2024"},
                   newYear);
    // A day kept from one year's answers is told with its year once the year turns.
    const Instant before = chatTimeAt("2024-12-30T10:00:00Z");
    EXPECT_EQ(formatRelativeTime(chatTimeAt("2024-12-01T10:00:00Z"), before), QStringLiteral("Dec 1"));
    EXPECT_EQ(formatRelativeTime(chatTimeAt("2024-12-01T10:00:00Z"), newYear), QStringLiteral("Dec 1, 2024"));
}

TEST_F(ChatTimeFormat, RelativeTimeLateInTheDayAndAcrossDaylightSaving)
{
    // 23:59:30 in Berlin: 23 h 59 min back is still today.
    const Instant late = chatTimeAt("2025-01-15T22:59:30Z");
    expectRelative({"23 h 59 min before, same day", chatTimeBefore(late, 23 * 3600 + 59 * 60), "23h ago", "23h",
                    "00:00"},
                   late);

    // Clocks went forward on Sunday 30 March: Saturday 10:00 to Monday 10:00
    // is 47 real hours but two calendar days.
    const Instant monday = chatTimeAt("2025-03-31T08:00:00Z");
    expectRelative({"two calendar days over a short day", chatTimeAt("2025-03-29T09:00:00Z"), "1d ago", "Sat", "Sat"},
                   monday);
    // And back on 26 October: Saturday 12:00 to Sunday 11:30 is 24.5 real hours but one day.
    const Instant sunday = chatTimeAt("2025-10-26T10:30:00Z");
    expectRelative({"one calendar day over a long day", chatTimeAt("2025-10-25T10:00:00Z"), "1d ago", "Yesterday",
                    "Sat"},
                   sunday);
}

TEST_F(ChatTimeFormat, CalendarDaysWhereMidnightIsSkipped)
{
    // Santiago moved its clocks from 00:00 to 01:00 on 7 September 2025: that day has no midnight.
    setLocalTimeZoneForTesting(QTimeZone("America/Santiago"));
    const Instant now = chatTimeAt("2025-09-08T15:00:00Z"); // Monday 12:00
    EXPECT_EQ(formatRelativeTime(chatTimeAt("2025-09-07T15:00:00Z"), now, RelativeTimeStyle::compact),
              QStringLiteral("Yesterday"));
    EXPECT_EQ(formatRelativeTime(chatTimeAt("2025-09-06T15:00:00Z"), now, RelativeTimeStyle::compact),
              QStringLiteral("Sat"));
}

TEST_F(ChatTimeFormat, DistanceInWords)
{
    const Instant reference = chatTimeAt("2025-01-10T12:00:00Z");
    struct Case
    {
        qint64 secondsBefore;
        QString expected;
    };
    const Case cases[] = {
        {0, "less than a minute ago"},
        {29, "less than a minute ago"},
        {30, "1 minute ago"},
        {89, "1 minute ago"},
        {90, "2 minutes ago"},
        {44 * 60 + 29, "44 minutes ago"},
        {44 * 60 + 30, "about 1 hour ago"},
        {89 * 60 + 29, "about 1 hour ago"},
        {90 * 60, "about 2 hours ago"},
        {1439 * 60, "about 24 hours ago"},
        {1440 * 60, "1 day ago"},
        {2519 * 60, "1 day ago"},
        {2520 * 60, "2 days ago"},
        {29 * 86400, "29 days ago"},
        {30 * 86400, "about 1 month ago"},
        {45 * 86400, "about 2 months ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTimeDistance(chatTimeBefore(reference, c.secondsBefore), reference), c.expected)
            << c.secondsBefore;

    EXPECT_EQ(formatTimeDistance(reference.plusMicros(3LL * 86400 * 1000000), reference), QStringLiteral("in 3 days"));
    EXPECT_EQ(formatTimeDistance(reference.plusMicros(20LL * 1000000), reference),
              QStringLiteral("in less than a minute"));
}

TEST_F(ChatTimeFormat, DistanceByCalendarMonths)
{
    const Instant reference = chatTimeAt("2025-03-10T12:00:00Z");
    struct Case
    {
        const char* earlier;
        QString expected;
    };
    const Case cases[] = {
        {"2024-12-20T12:00:00Z", "3 months ago"},
        {"2024-03-10T12:00:00Z", "about 1 year ago"},
        {"2024-01-10T12:00:00Z", "about 1 year ago"},  // 14 months
        {"2023-12-10T12:00:00Z", "over 1 year ago"},   // 15 months
        {"2023-06-09T12:00:00Z", "almost 2 years ago"}, // 21 months
        // Months move in local time: 14:00 summer time on 10 June moved 21
        // months lands at 14:00 winter time, an hour after the reference.
        {"2023-06-10T12:00:00Z", "over 1 year ago"},
        {"2021-03-10T12:00:00Z", "about 4 years ago"},
        // One day short of twelve calendar months counts eleven: the number of
        // months then comes from the minutes.
        {"2024-03-11T12:00:00Z", "12 months ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTimeDistance(chatTimeAt(c.earlier), reference), c.expected) << c.earlier;
    EXPECT_EQ(formatTimeDistance(reference, chatTimeAt("2023-12-10T12:00:00Z")), QStringLiteral("in over 1 year"));
}

TEST_F(ChatTimeFormat, DistanceTakesOutTheOffsetChange)
{
    // 00:30 CET on 30 March 2025; 23 real hours later the clocks read 00:30 CEST next day.
    const Instant before = chatTimeAt("2025-03-29T23:30:00Z");
    const Instant after = before.plusMicros(23LL * 3600 * 1000000);
    EXPECT_EQ(formatTimeDistance(before, after), QStringLiteral("about 22 hours ago"));
    EXPECT_EQ(formatTimeDistance(after, before), QStringLiteral("in about 22 hours"));
    // Back in October the hour is added: 22 real hours read as 23.
    const Instant octoberBefore = chatTimeAt("2025-10-25T22:30:00Z");
    EXPECT_EQ(formatTimeDistance(octoberBefore, octoberBefore.plusMicros(22LL * 3600 * 1000000)),
              QStringLiteral("about 23 hours ago"));
}

// Day texts are kept per zone: the same instant reads as another day where the zone puts it there.
TEST_F(ChatTimeFormat, KeptDayTextsFollowTheZone)
{
    // 23:30 UTC on Tuesday 3 March: still Tuesday in London, already Wednesday in Berlin.
    const Instant late = chatTimeAt("2026-03-03T23:30:00Z");
    const Instant now = chatTimeAt("2026-03-20T12:00:00Z");
    const Instant soon = chatTimeAt("2026-03-06T12:00:00Z");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        EXPECT_EQ(formatRelativeTime(late, now, RelativeTimeStyle::compact), QStringLiteral("Mar 4"));
        EXPECT_EQ(formatRelativeTime(late, soon, RelativeTimeStyle::compact), QStringLiteral("Wed"));
        setLocalTimeZoneForTesting(QTimeZone("Europe/London"));
        EXPECT_EQ(formatRelativeTime(late, now, RelativeTimeStyle::compact), QStringLiteral("Mar 3"));
        EXPECT_EQ(formatRelativeTime(late, soon, RelativeTimeStyle::compact), QStringLiteral("Tue"));
    }
}

} // namespace tolvik
