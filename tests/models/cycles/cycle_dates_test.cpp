#include "models/cycles/cycle_dates.h"

#include "models/cycles/cycle.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

class CycleDatesTest : public ::testing::Test
{
protected:
    void SetUp() override { setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("UTC"))); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    static Cycle cycle(const char* starts, const char* ends)
    {
        Cycle c;
        c.id = QStringLiteral("c1");
        c.startsAt = *parseIsoStrict(QString::fromLatin1(starts));
        c.endsAt = *parseIsoStrict(QString::fromLatin1(ends));
        return c;
    }
};

TEST_F(CycleDatesTest, RangesReadAsShortMonthsAndDaysWithoutYears)
{
    EXPECT_EQ(cycleDateRange(cycle("2026-03-05T00:01:00Z", "2026-03-18T23:59:00Z")), QStringLiteral("Mar 5 \u2013 Mar 18"));
    EXPECT_EQ(cycleDateRange(cycle("2026-12-29T00:00:00Z", "2027-01-11T00:00:00Z")), QStringLiteral("Dec 29 \u2013 Jan 11"));
    // Every month's fixed abbreviation, whatever the process locale.
    const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        const QString iso = QStringLiteral("2026-%1-09T12:00:00Z").arg(month, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(formatCycleDay(*parseIsoStrict(iso)), months[month - 1] + QStringLiteral(" 9")) << month;
    }
}

TEST_F(CycleDatesTest, TheDayIsTheLocalOne)
{
    const Instant lateUtc = *parseIsoStrict(QStringLiteral("2026-03-04T23:30:00Z"));
    EXPECT_EQ(formatCycleDay(lateUtc), QStringLiteral("Mar 4"));
    setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    EXPECT_EQ(formatCycleDay(lateUtc), QStringLiteral("Mar 5"));
    setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("America/New_York")));
    EXPECT_EQ(formatCycleDay(*parseIsoStrict(QStringLiteral("2026-03-05T02:00:00Z"))), QStringLiteral("Mar 4"));
}

} // namespace
} // namespace tolvik
