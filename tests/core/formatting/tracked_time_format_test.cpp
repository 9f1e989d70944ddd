#include "core/formatting/tracked_time_format.h"

#include "utils/format/clock_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TrackedTimeFormat, DurationsClocksAndMultipliers)
{
    const struct
    {
        qint64 minutes;
        const char* text;
    } durations[] = {{-5, "0m"}, {0, "0m"}, {59, "59m"}, {60, "1h"}, {61, "1h 1m"}, {26 * 60 + 40, "26h 40m"}};
    for (const auto& c : durations)
        EXPECT_EQ(formatTrackedDuration(c.minutes), QString::fromUtf8(c.text)) << c.minutes;

    const struct
    {
        qint64 seconds;
        const char* text;
    } clocks[] = {{-3, "0:00"}, {7, "0:07"}, {59 * 60 + 59, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}};
    for (const auto& c : clocks)
        EXPECT_EQ(formatClock(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    const struct
    {
        double value;
        const char* text;
    } multipliers[] = {{1.5, "1.5×"}, {2.0, "2×"}, {1.234, "1.23×"}, {1.005, "1.01×"}, {1.999, "2×"}, {-0.125, "-0.13×"},
                      // A server's figure past any integer reads as a double, with no overflowing cast.
                      {1e30, "1e+30×"}, {-1e300, "-1e+300×"}};
    for (const auto& c : multipliers)
        EXPECT_EQ(formatMultiplier(c.value), QString::fromUtf8(c.text)) << c.value;

    const struct
    {
        qint64 seconds;
        const char* text;
    } trackerSeconds[] = {{-1, "<1m"}, {0, "<1m"}, {59, "<1m"}, {60, "1m"}, {89, "1m"}, {90, "2m"}, {119, "2m"}, {3600, "1h"}};
    for (const auto& c : trackerSeconds)
        EXPECT_EQ(formatTrackerSeconds(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(TrackedTimeFormat, TypedDurationsReadAsMinutes)
{
    const struct
    {
        const char* text;
        std::optional<qint64> minutes;
    } cases[] = {
        {"1:30", 90},          {"1h 30m", 90},      {"1.5h", 90},       {"90", 90},      {"1 hour 30 minutes", 90},
        {"1h30", 90},          {"1 hour, 30 minutes", 90}, {"30m 1h", 90}, {"  45M ", 45}, {"2 hrs", 120},
        {"0.5", 1},            {"0:00", std::nullopt}, {"0", std::nullopt}, {"0.4", std::nullopt},
        {"abc", std::nullopt}, {"1:75", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt},
        {".5h", std::nullopt}, {"1h x", std::nullopt}, {"25h", 1500},
        // Past a year, or past what a number holds, is refused rather than wrapped or cut.
        {"\n1111111111111111111111111111", std::nullopt},
        {"99999999999999999999:05", std::nullopt}, {"8784:00", 527040}, {"8784:01", std::nullopt},
        {"9999999999999999999h 1m", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTrackedDuration(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST(TrackedTimeFormat, TypedTimesOfDayReadAsMinutesAfterMidnight)
{
    const struct
    {
        const char* text;
        std::optional<qint64> minutes;
    } cases[] = {
        {"2:57 PM", 897},         {"2:57pm", 897},         {"1457", 897},         {"14:57", 897},
        {"930", 570},             {"9:30", 570},           {"9", 540},            {"12am", 0},
        {"12:30 am", 30},         {"12pm", 720},           {"13pm", 780},         {" 9 : 30 ", 570},
        {"24:00", std::nullopt},  {"7:60", std::nullopt},  {"7:5", std::nullopt}, {"am", std::nullopt},
        {"12345", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTimeOfDay(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

class TrackedMoments : public ::testing::Test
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
    static Instant local(QDate date, QTime time) { return *instantFromDateTime(QDateTime(date, time, localTimeZone())); }
};

TEST_F(TrackedMoments, PausesTypedAcrossMidnightEndTheNextDay)
{
    const Instant day = local(QDate(2025, 3, 4), QTime(15, 0));
    const auto late = resolvePauseTimes(day, QStringLiteral("23:30"), QStringLiteral("0:15"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->first, local(QDate(2025, 3, 4), QTime(23, 30)));
    EXPECT_EQ(late->second, local(QDate(2025, 3, 5), QTime(0, 15)));

    const auto same = resolvePauseTimes(day, QStringLiteral("10:00"), QStringLiteral("10am"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->first, same->second);

    EXPECT_FALSE(resolvePauseTimes(day, QStringLiteral("10:00"), QStringLiteral("soon")));
    EXPECT_FALSE(resolvePauseTimes(day, QString(), QStringLiteral("10:00")));
}

TEST_F(TrackedMoments, AnotherDaysMomentLeadsWithItsDate)
{
    const Instant now = local(QDate(2025, 3, 4), QTime(15, 0));
    EXPECT_EQ(formatTrackedMoment(local(QDate(2025, 3, 4), QTime(9, 5)), now), QStringLiteral("09:05"));
    EXPECT_EQ(formatTrackedMoment(local(QDate(2025, 3, 3), QTime(23, 40)), now), QStringLiteral("Mar 3, 23:40"));
}

// Times of day read to the minute in every locale, C's (whose short form counts seconds) too.
TEST_F(TrackedMoments, TimesOfDayNeverShowSeconds)
{
    const struct
    {
        const char* locale;
        QTime time;
        const char* text;
    } cases[] = {
        {"C", QTime(9, 5, 42), "09:05"},
        {"en_GB", QTime(23, 40, 7), "23:40"},
        {"en_US", QTime(14, 57, 40), "2:57\u202fPM"},
        {"en_US", QTime(0, 40), "12:40\u202fAM"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        QString expected = QString::fromUtf8(c.text);
        // Locale data differ in the space before AM/PM (a narrow no-break space or a plain one).
        const QString shown = formatTrackedTimeOfDay(c.time);
        EXPECT_EQ(QString(shown).replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' ')),
                  expected.replace(QChar(0x202F), QLatin1Char(' ')))
            << c.locale;
    }
    QLocale::setDefault(QLocale(QStringLiteral("C")));
    const Instant now = local(QDate(2025, 3, 4), QTime(15, 0));
    EXPECT_EQ(formatTrackedMoment(local(QDate(2025, 3, 4), QTime(9, 5, 30)), now), QStringLiteral("09:05"));
}

} // namespace
} // namespace tolvik
