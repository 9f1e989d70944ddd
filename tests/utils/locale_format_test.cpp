#include "utils/format/locale_format.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

Instant instantAt(const char* iso)
{
    const auto parsed = parseIsoStrict(QString::fromLatin1(iso));
    EXPECT_TRUE(parsed.has_value()) << iso;
    return parsed.value_or(Instant());
}

// ICU puts a narrow no-break space before AM/PM in en_US.
QString withNarrowSpace(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('_'), QChar(0x202F));
}

} // namespace

TEST(LocaleFormat, DatesBySkeletonInAPinnedLocaleAndZone)
{
    // 22:30 UTC is already the next day in Berlin (UTC+2 in summer).
    const Instant instant = instantAt("2024-05-01T22:30:00Z");
    struct Case
    {
        const char* skeleton;
        QString expected;
    };
    const Case cases[] = {
        {"yMMMd", QStringLiteral("May 2, 2024")},
        {"Hm", QStringLiteral("00:30")},
        {"jm", withNarrowSpace("12:30_AM")},
        {"EEE d MMM", QStringLiteral("Thu, May 2")},
        {"yMd", QStringLiteral("5/2/2024")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDate(instant, c.skeleton, "en_US", "Europe/Berlin"), c.expected) << c.skeleton;

    EXPECT_EQ(formatDate(instant, "Hm", "en_US", "UTC"), QStringLiteral("22:30"));
    EXPECT_EQ(formatDate(instant, "Hm", "en_US", "America/New_York"), QStringLiteral("18:30"));
    // Winter: Berlin is UTC+1.
    EXPECT_EQ(formatDate(instantAt("2024-01-15T12:00:00Z"), "Hm", "en_US", "Europe/Berlin"), QStringLiteral("13:00"));
    EXPECT_EQ(formatDate(instant, "Hm", "en_US", "No/Such_Zone"), QStringLiteral("22:30")) << "unknown zones are UTC";
}

TEST(LocaleFormat, LocaleDecidesOrderAndWords)
{
    const Instant instant = instantAt("2024-05-02T08:05:00Z");
    EXPECT_EQ(formatDate(instant, "yMMMd", "de_DE", "UTC"), QStringLiteral("2. Mai 2024"));
    EXPECT_EQ(formatDate(instant, "yMMMd", "de-DE", "UTC"), QStringLiteral("2. Mai 2024"));
    EXPECT_EQ(formatDate(instant, "jm", "de_DE", "UTC"), QStringLiteral("08:05"));
    EXPECT_EQ(formatDate(instant, "jm", "en_US", "UTC"), withNarrowSpace("8:05_AM"));
    EXPECT_EQ(datePattern("yMMMd", "en_US"), QStringLiteral("MMM d, y"));
}

TEST(LocaleFormat, DefaultsAreTheProcessLocaleAndLocalZone)
{
    setLocalTimeZoneForTesting(QTimeZone("Asia/Tokyo"));
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(formatDate(instantAt("2024-05-01T22:30:00Z"), "yMMMd"), QStringLiteral("May 2, 2024"));
    EXPECT_EQ(formatInteger(1234567), QStringLiteral("1,234,567"));
    QLocale::setDefault(previous);
    setLocalTimeZoneForTesting(QTimeZone());
}

// No locale set (C, POSIX) formats as US English, as the app's own fixed texts read; a real locale
// is kept, so a person's own clock and day order hold.
TEST(LocaleFormat, TheAppFormatsInTheSystemsLocaleAndInUsEnglishWithoutOne)
{
    const struct
    {
        QLocale system;
        const char* expected;
    } cases[] = {
        {QLocale::c(), "en_US"},
        {QLocale(QStringLiteral("C")), "en_US"},
        {QLocale(QStringLiteral("POSIX")), "en_US"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en_GB"},
        {QLocale(QLocale::German, QLocale::Germany), "de_DE"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appLocaleFor(c.system).name(), QLatin1String(c.expected)) << c.system.name().toStdString();
    const Instant instant = instantAt("2024-05-02T08:05:00Z");
    EXPECT_EQ(formatDate(instant, "jm", appLocaleFor(QLocale::c()).name(), "UTC"), withNarrowSpace("8:05_AM"));
}

TEST(LocaleFormat, Numbers)
{
    EXPECT_EQ(formatInteger(1234567, "en_US"), QStringLiteral("1,234,567"));
    EXPECT_EQ(formatInteger(-42, "en_US"), QStringLiteral("-42"));
    EXPECT_EQ(formatInteger(1234567, "de_DE"), QStringLiteral("1.234.567"));
    EXPECT_EQ(formatNumber(1234.5, 3, "en_US"), QStringLiteral("1,234.5"));
    EXPECT_EQ(formatNumber(1234.5, 3, "de_DE"), QStringLiteral("1.234,5"));
    EXPECT_EQ(formatNumber(2.0, 2, "en_US"), QStringLiteral("2"));
    EXPECT_EQ(formatNumber(0.125, 2, "en_US"), QStringLiteral("0.12")) << "half-even";
    EXPECT_EQ(formatNumber(3.14159, 0, "en_US"), QStringLiteral("3"));
}

} // namespace tolvik
