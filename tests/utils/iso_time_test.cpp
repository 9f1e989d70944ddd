#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace tolvik {
namespace {

// 2024-05-01T10:00:00Z
constexpr qint64 kMayFirstTenUtc = 1714557600;

Instant mayFirstTenUtcPlus(qint64 micros)
{
    return Instant::fromSeconds(kMayFirstTenUtc).plusMicros(micros);
}

struct LocalZonePin
{
    explicit LocalZonePin(const char* zone) { setLocalTimeZoneForTesting(QTimeZone(zone)); }
    ~LocalZonePin() { setLocalTimeZoneForTesting(QTimeZone()); }
};

} // namespace

TEST(IsoTime, StrictReadsFractionsAndOffsets)
{
    struct Case
    {
        const char* text;
        Instant expected;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", mayFirstTenUtcPlus(0)},
        {"2024-05-01T10:00:00.1Z", mayFirstTenUtcPlus(100000)},
        {"2024-05-01T10:00:00.123Z", mayFirstTenUtcPlus(123000)},
        {"2024-05-01T10:00:00.123456Z", mayFirstTenUtcPlus(123456)},
        {"2024-05-01T10:00:00.000001Z", mayFirstTenUtcPlus(1)},
        {"2024-05-01T12:00:00+02:00", mayFirstTenUtcPlus(0)},
        {"2024-05-01T10:00:00+0200", mayFirstTenUtcPlus(-2LL * 3600 * 1000000)},
        {"2024-05-01T04:30:00.5-05:30", mayFirstTenUtcPlus(500000)},
        {"2024-05-01T10:00:00", mayFirstTenUtcPlus(0)}, // zone-less reads as UTC
        {"2024-02-29T00:00:00Z", Instant::fromSeconds(1709164800)},
        {"1969-12-31T23:59:59.999999Z", Instant::fromMicros(-1)},
        {"2000-01-01T00:00:00Z", Instant::fromSeconds(946684800)},
    };
    for (const auto& c : cases) {
        const auto parsed = parseIsoStrict(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->micros(), c.expected.micros()) << c.text;
    }
}

TEST(IsoTime, StrictRefusesWhatIsNotAFullDateTime)
{
    const char* refused[] = {
        "",
        "2024-02-30T10:00:00Z",       // no such day
        "2023-02-29T10:00:00Z",       // not a leap year
        "1900-02-29T10:00:00Z",       // century rule
        "2024-13-01T10:00:00Z",
        "2024-00-10T10:00:00Z",
        "2024-05-01T25:00:00Z",
        "2024-05-01T24:00:00Z",
        "2024-05-01T10:60:00Z",
        "2024-05-01T10:00:60Z",
        "2024-05-01 10:00:00Z",       // lenient only
        "2024-05-01t10:00:00Z",
        "2024-05-01T10:00:00z",
        "2024-05-01",
        "2024-05-01T10:00Z",          // seconds required
        "2024-05-01T10:00:00.Z",
        "2024-05-01T10:00:00.1234567Z", // more than microseconds
        "2024-05-01T10:00:00+02",
        "2024-05-01T10:00:00+24:00",
        "2024-05-01T10:00:00+02:60",
        "2024-05-01T10:00:00+2:00",
        "2024-05-01T10:00:00Z ",
        " 2024-05-01T10:00:00Z",
        "2024-5-01T10:00:00Z",
        "24-05-01T10:00:00Z",
        "2024-05-01T10:00:00ZZ",
        "２０２４-05-01T10:00:00Z",     // full-width digits
    };
    for (const char* text : refused)
        EXPECT_FALSE(parseIsoStrict(QString::fromUtf8(text)).has_value()) << text;
}

TEST(IsoTime, LenientAcceptsLooserFormsAndTruncatesLongFractions)
{
    struct Case
    {
        const char* text;
        Instant expected;
    };
    const Case cases[] = {
        {"2024-05-01 10:00:00Z", mayFirstTenUtcPlus(0)},
        {"2024-05-01t10:00:00z", mayFirstTenUtcPlus(0)},
        {"  2024-05-01T10:00:00Z\n", mayFirstTenUtcPlus(0)},
        {"2024-05-01", Instant::fromSeconds(kMayFirstTenUtc - 10 * 3600)},
        {"2024-05-01T10:00", mayFirstTenUtcPlus(0)},
        {"2024-05-01T12:00+02", mayFirstTenUtcPlus(0)},
        {"2024-05-01T10:00:00.123456789Z", mayFirstTenUtcPlus(123456)},
        {"2024-05-01T10:00:00.9999999Z", mayFirstTenUtcPlus(999999)},
        {"2024-05-01T10:00:00,5Z", mayFirstTenUtcPlus(500000)},
        {"2024-05-01 10:00:00.123456", mayFirstTenUtcPlus(123456)},
    };
    for (const auto& c : cases) {
        const auto parsed = parseIsoLenient(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->micros(), c.expected.micros()) << c.text;
    }
    // Still no impossible dates, and no trailing rubbish.
    for (const char* text : {"2024-02-30", "2024-05-01 25:00", "2024-05-01T10:00:00Zx", "2024-05-01T", "yesterday"})
        EXPECT_FALSE(parseIsoLenient(QString::fromLatin1(text)).has_value()) << text;
}

TEST(IsoTime, ZonelessTextCanBeReadInTheLocalZone)
{
    LocalZonePin berlin("Europe/Berlin");
    // Summer time: Berlin is UTC+2.
    EXPECT_EQ(parseIsoStrict(u"2024-05-01T12:00:00.000250", ZonelessAs::Local), mayFirstTenUtcPlus(250));
    // Winter time: UTC+1.
    EXPECT_EQ(parseIsoLenient(u"2024-01-15", ZonelessAs::Local), parseIsoStrict(u"2024-01-14T23:00:00Z"));
    // An explicit zone wins over the caller's choice.
    EXPECT_EQ(parseIsoStrict(u"2024-05-01T10:00:00Z", ZonelessAs::Local), mayFirstTenUtcPlus(0));
}

TEST(IsoTime, WireFormatUsesThreeOrSixFractionDigits)
{
    struct Case
    {
        Instant instant;
        const char* wire;
    };
    const Case cases[] = {
        {mayFirstTenUtcPlus(0), "2024-05-01T10:00:00.000Z"},
        {mayFirstTenUtcPlus(123000), "2024-05-01T10:00:00.123Z"},
        {mayFirstTenUtcPlus(123456), "2024-05-01T10:00:00.123456Z"},
        {mayFirstTenUtcPlus(1), "2024-05-01T10:00:00.000001Z"},
        {Instant::fromMicros(-1), "1969-12-31T23:59:59.999999Z"},
        {Instant::fromMillis(-1), "1969-12-31T23:59:59.999Z"},
        {Instant::fromSeconds(951782400), "2000-02-29T00:00:00.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatWireTime(c.instant).toStdString(), c.wire);
}

TEST(IsoTime, WireTextRoundTripsThroughTheStrictParser)
{
    const QString wire = QStringLiteral("2024-05-01T10:00:00.123456Z");
    const auto parsed = parseIsoStrict(wire);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(formatWireTime(*parsed), wire);

    const auto shifted = parseIsoStrict(u"2024-05-01T10:00:00+0200");
    ASSERT_TRUE(shifted.has_value());
    EXPECT_EQ(formatWireTime(*shifted), QStringLiteral("2024-05-01T08:00:00.000Z"));

    // Years 0001 to 9999, leap days and times before the epoch included.
    for (qint64 day = -719000; day <= 2932000; day += 1999) {
        const Instant instant = Instant::fromMicros(day * 86400LL * 1000000 + 3723004005LL);
        const auto back = parseIsoStrict(formatWireTime(instant));
        ASSERT_TRUE(back.has_value()) << formatWireTime(instant).toStdString();
        EXPECT_EQ(*back, instant);
    }
}

TEST(IsoTime, LocalDateTimeConversions)
{
    LocalZonePin berlin("Europe/Berlin");
    const Instant instant = mayFirstTenUtcPlus(123456);
    const QDateTime local = toLocalDateTime(instant);
    EXPECT_EQ(local.time(), QTime(12, 0, 0, 123));
    EXPECT_EQ(local.date(), QDate(2024, 5, 1));
    EXPECT_EQ(local.timeZone().id(), QByteArray("Europe/Berlin"));

    const QDateTime tokyo = toDateTime(instant, QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(tokyo.time(), QTime(19, 0, 0, 123));

    // Microseconds are dropped towards the past, even before the epoch.
    EXPECT_EQ(instantFromDateTime(local), mayFirstTenUtcPlus(123000));
    EXPECT_EQ(instantFromDateTime(toDateTime(Instant::fromMicros(-1), QTimeZone::utc())), Instant::fromMillis(-1));
    EXPECT_FALSE(instantFromDateTime(QDateTime()).has_value());
}

} // namespace tolvik
