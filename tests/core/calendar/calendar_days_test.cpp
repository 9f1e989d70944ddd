#include "core/calendar/calendar_days.h"
#include "core/calendar/calendar_duration.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>

#include <utility>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Berlin moves to summer time on Sunday 29 March 2026 at 02:00.
class CalendarDays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }

    static Instant local(const char* text)
    {
        return parseIsoStrict(QString::fromLatin1(text), ZonelessAs::Local).value();
    }
};

TEST_F(CalendarDays, DayArithmeticKeepsTheWallClock)
{
    struct Case
    {
        const char* name;
        Instant got;
        Instant want;
    };
    const Case cases[] = {
        {"a day across the spring change", addDays(local("2026-03-28T10:00:00"), 1), local("2026-03-29T10:00:00")},
        {"back across it", addDays(local("2026-03-30T10:00:00"), -2), local("2026-03-28T10:00:00")},
        {"into the next year", addDays(local("2026-12-31T23:30:00"), 1), local("2027-01-01T23:30:00")},
        {"fractions dropped", addDays(local("2026-03-02T10:00:00.750"), 0), local("2026-03-02T10:00:00")},
        {"start of the changing day", startOfDay(local("2026-03-29T18:00:00")), local("2026-03-29T00:00:00")},
        {"a Sunday evening's week", startOfWeek(local("2026-03-29T21:00:00")), local("2026-03-23T00:00:00")},
        {"a Monday midnight's week", startOfWeek(local("2026-03-23T00:00:00")), local("2026-03-23T00:00:00")},
        {"month step lands on the 1st", stepAnchor(CalendarViewMode::month, local("2026-01-31T15:00:00"), 1),
         local("2026-02-01T00:00:00")},
        {"agenda steps back two weeks", stepAnchor(CalendarViewMode::agenda, local("2026-03-30T09:00:00"), -1),
         local("2026-03-16T09:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatWireTime(c.got), formatWireTime(c.want));
    }
    // Keys are zero-padded, also for years below 1000.
    const std::pair<const char*, const char*> keys[] = {{"2026-03-29T23:59:00", "2026-03-29"},
                                                        {"2026-12-01T00:00:00", "2026-12-01"},
                                                        {"0999-01-09T12:00:00", "0999-01-09"},
                                                        {"0033-10-30T12:00:00", "0033-10-30"}};
    for (const auto& [at, key] : keys)
        EXPECT_EQ(dayKey(local(at)), QString::fromLatin1(key)) << at;
    EXPECT_TRUE(sameDay(local("2026-03-29T00:00:00"), local("2026-03-29T23:59:00")));
}

TEST_F(CalendarDays, ViewsShowTheirDays)
{
    struct Case
    {
        CalendarViewMode mode;
        const char* anchor;
        qsizetype days;
        const char* first;
        const char* afterLast;
    };
    const Case cases[] = {
        // February 2027 starts on a Monday and has 28 days; March 2026 starts on a Sunday.
        {CalendarViewMode::month, "2027-02-17T12:00:00", 28, "2027-02-01T00:00:00", "2027-03-01T00:00:00"},
        {CalendarViewMode::month, "2026-03-10T12:00:00", 42, "2026-02-23T00:00:00", "2026-04-06T00:00:00"},
        {CalendarViewMode::week, "2026-03-29T12:00:00", 7, "2026-03-23T00:00:00", "2026-03-30T00:00:00"},
        {CalendarViewMode::fourDays, "2026-03-27T12:00:00", 4, "2026-03-27T00:00:00", "2026-03-31T00:00:00"},
        {CalendarViewMode::agenda, "2026-03-27T12:00:00", 14, "2026-03-27T00:00:00", "2026-04-10T00:00:00"},
        {CalendarViewMode::day, "2026-03-29T12:00:00", 1, "2026-03-29T00:00:00", "2026-03-30T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(calendarViewKey(c.mode).toStdString() + " " + c.anchor);
        const QList<Instant> days = visibleDays(c.mode, local(c.anchor));
        EXPECT_EQ(days.size(), c.days);
        for (const Instant day : days)
            EXPECT_EQ(day, startOfDay(day)) << "every day starts at local midnight";
        const CalendarSpan range = visibleRange(c.mode, local(c.anchor));
        EXPECT_EQ(formatWireTime(range.start), formatWireTime(local(c.first)));
        EXPECT_EQ(formatWireTime(range.end), formatWireTime(local(c.afterLast)));
    }
}

TEST_F(CalendarDays, TitlesNameTheShownDays)
{
    EXPECT_EQ(viewTitle(CalendarViewMode::week, local("2026-03-04T12:00:00")), QStringLiteral("2 – 8 Mar 2026"));
    EXPECT_EQ(viewTitle(CalendarViewMode::week, local("2026-12-31T12:00:00")),
              QStringLiteral("28 Dec – 3 Jan 2027"));
    EXPECT_EQ(viewTitle(CalendarViewMode::fourDays, local("2026-03-30T12:00:00")),
              QStringLiteral("30 Mar – 2 Apr 2026"));
    EXPECT_TRUE(viewTitle(CalendarViewMode::agenda, local("2026-03-30T12:00:00")).startsWith(QStringLiteral("From ")));
}

TEST_F(CalendarDays, StoredViewsAndLayersFallBackPerMember)
{
    const Json stored = Json{{"phone", "four_day"}, {"other", 1}};
    EXPECT_EQ(savedCalendarView(stored, true), CalendarViewMode::fourDays);
    EXPECT_EQ(savedCalendarView(stored, false), CalendarViewMode::week);
    EXPECT_EQ(savedCalendarView(Json{{"wide", "month"}}, true), CalendarViewMode::agenda);
    EXPECT_EQ(savedCalendarView(Json{{"wide", "month"}}, false), CalendarViewMode::month);
    EXPECT_EQ(savedCalendarView(Json{{"wide", "fourDays"}}, false), CalendarViewMode::week) << "member names are not keys";
    const Json written = withCalendarView(stored, CalendarViewMode::month, false);
    EXPECT_EQ(written, (Json{{"phone", "four_day"}, {"other", 1}, {"wide", "month"}}));

    const QMap<CalendarLayer, bool> layers = layersFrom(Json{{"tracked", true}, {"calls", "off"}, {"due", false}});
    EXPECT_TRUE(layers.value(CalendarLayer::tracked));
    EXPECT_TRUE(layers.value(CalendarLayer::calls));
    EXPECT_FALSE(layers.value(CalendarLayer::due));
    EXPECT_FALSE(layersFrom(Json::array()).value(CalendarLayer::tracked));
    EXPECT_EQ(layersFrom(Json::object()).size(), 7);
}

TEST_F(CalendarDays, DurationAndClockTexts)
{
    using std::chrono::minutes;
    using std::chrono::seconds;
    const std::pair<std::chrono::microseconds, const char*> durations[] = {
        {seconds(29), "0m"},          {seconds(30), "1m"},           {minutes(59) + seconds(30), "1h 00m"},
        {minutes(65), "1h 05m"},      {seconds(-90), "0m"},          {minutes(45), "45m"},
        {minutes(12 * 60 + 30), "12h 30m"}, {std::chrono::microseconds(29'999'999), "0m"},
    };
    for (const auto& [duration, text] : durations)
        EXPECT_EQ(formatDuration(duration), QString::fromLatin1(text)) << text;
    EXPECT_EQ(shortTime(local("2026-03-29T00:00:00")), QStringLiteral("12"));
    EXPECT_EQ(shortTime(local("2026-03-29T12:00:00")), QStringLiteral("12"));
    EXPECT_EQ(shortTime(local("2026-03-29T13:05:00")), QStringLiteral("1:05"));
    EXPECT_EQ(shortTime(local("2026-03-29T09:30:00")), QStringLiteral("9:30"));
}

} // namespace
} // namespace tolvik
