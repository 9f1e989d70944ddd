#include "models/time_tracking/tracked_time_text.h"

#include "models/wallet/currency_theme.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kTextT0 = Instant::fromSeconds(1741078800); // 2025-03-04T09:00:00Z

TimeEntry textPiece(const char* id, qint64 startMinute, std::optional<qint64> endMinute, const char* resumes = nullptr)
{
    TimeEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.userId = QStringLiteral("u1");
    entry.startedAt = kTextT0.plusMillis(startMinute * 60'000);
    if (endMinute)
        entry.endedAt = kTextT0.plusMillis(*endMinute * 60'000);
    entry.running = !endMinute;
    if (resumes)
        entry.resumedFromId = QString::fromLatin1(resumes);
    return entry;
}

class TrackedTimeText : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(TrackedTimeText, MoneyKeepsCentsOnlyWhenTheyAreThere)
{
    const QString gem = CurrencyTheme::mark(QStringLiteral("credits")) + QLatin1Char(' ');
    ASSERT_EQ(gem.size(), 3); // one emoji (a surrogate pair) and the blank
    const struct
    {
        double amount;
        const char* text;
    } cases[] = {{12.5, "12.50"}, {12.004, "12"}, {2.675, "2.68"}, {1234.5, "1,234.50"}, {-0.005, "-0.01"}, {0, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.amount), gem + QString::fromLatin1(c.text)) << c.amount;
    EXPECT_EQ(formatRate(40), gem + QStringLiteral("40/h"));
    EXPECT_EQ(CurrencyTheme::mark(QStringLiteral("nope")), QString());
}

TEST_F(TrackedTimeText, PauseSummaryCountsThePauses)
{
    const TimeRun one({textPiece("a", 0, 10), textPiece("b", 15, 20, "a")});
    EXPECT_EQ(formatPauseSummary(one), QStringLiteral("paused 5m · 1 pause"));
    const TimeRun two({textPiece("a", 0, 10), textPiece("b", 15, 20, "a"), textPiece("c", 27, 30, "b")});
    EXPECT_EQ(formatPauseSummary(two), QStringLiteral("paused 12m · 2 pauses"));
}

TEST_F(TrackedTimeText, PauseProblemsComeInOrder)
{
    const MomentWriter write = [](Instant at) { return QString::number(at.millisSince(kTextT0) / 60'000); };
    const TimeEntry before = textPiece("a", 0, 30);
    const TimeEntry finished = textPiece("b", 60, 90, "a");
    const TimeEntry running = textPiece("b", 60, std::nullopt, "a");
    const Instant now = kTextT0.plusMillis(120 * 60'000);
    const auto minute = [](qint64 m) { return kTextT0.plusMillis(m * 60'000); };
    const struct
    {
        const char* name;
        const TimeEntry& after;
        Instant start;
        Instant end;
        std::optional<QString> problem;
    } cases[] = {
        {"zero length", finished, minute(20), minute(20), QStringLiteral("The pause has to end after it starts.")},
        {"at the start before", finished, minute(0), minute(20), QStringLiteral("The pause has to start after 0.")},
        {"at the end after", finished, minute(20), minute(90), QStringLiteral("The pause has to end before 90.")},
        {"inside", finished, minute(20), minute(70), std::nullopt},
        {"past now, running", running, minute(20), now.plusMillis(30'000), QStringLiteral("The pause can't end after now.")},
        {"until now, running", running, minute(20), now, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pauseProblem(before, c.after, write, c.start, c.end, now), c.problem) << c.name;

    // A finished entry after the pause that itself lies ahead still bounds the pause by now.
    const TimeEntry ahead = textPiece("b", 60, 300, "a");
    EXPECT_EQ(pauseProblem(before, ahead, write, minute(20), now.plusMillis(61'000), now),
              QStringLiteral("A pause can't end in the future."));
    EXPECT_EQ(pauseProblem(before, ahead, write, minute(20), now.plusMillis(60'000), now), std::nullopt);
}

TEST_F(TrackedTimeText, ARunningEntrySaysHowItIsCounted)
{
    const auto with = [](const char* source, std::optional<QString> mode, std::optional<QString> device) {
        TimeEntry entry;
        entry.source = QString::fromLatin1(source);
        entry.mode = std::move(mode);
        entry.deviceName = std::move(device);
        return sourceLine(entry);
    };
    EXPECT_EQ(with("session", QStringLiteral("candidate"), {}), QStringLiteral("Terminal · ends itself after 15 idle minutes"));
    EXPECT_EQ(with("agent", {}, {}), QStringLiteral("Supervising a coding agent · tracked automatically"));
    EXPECT_EQ(with("activity", {}, QStringLiteral("Ada's laptop")), QStringLiteral("Tracked automatically on Ada's laptop"));
    EXPECT_EQ(with("activity", {}, QString()), QStringLiteral("Tracked automatically"));
    EXPECT_EQ(with("timer", QStringLiteral("candidate"), {}),
              QStringLiteral("Timer running while tracking · your activity decides its minutes"));
    EXPECT_EQ(with("timer", QStringLiteral("held"), {}), QStringLiteral("Manual timer · counts until you stop it, idle or not"));
    EXPECT_EQ(with("timer", {}, {}), std::nullopt);
}

TEST_F(TrackedTimeText, SharersReadOnceEachInTheirOrder)
{
    const auto sharer = [](const char* source, std::optional<QString> name) {
        return TimeSharer{QString::fromLatin1(source), std::move(name)};
    };
    EXPECT_EQ(sharedLabel({}), QStringLiteral("overlaps another block"));
    EXPECT_EQ(sharedLabel({sharer("session", {}), sharer("timer", QStringLiteral("Mac")), sharer("timer", QStringLiteral("Mac")),
                           sharer("manual", {}), sharer("session", QStringLiteral("build"))}),
              QStringLiteral("shared with 'Terminal', your timer on Mac, your log, 'build'"));
}

TEST_F(TrackedTimeText, DaysAndRunRangesReadInLocalCalendarDays)
{
    // Berlin moved to summer time on 31 March 2024: the day before still reads "Yesterday".
    setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const auto at = [](int month, int day, int hour, int minute) {
        return *instantFromDateTime(QDateTime(QDate(2024, month, day), QTime(hour, minute), localTimeZone()));
    };
    const Instant now = at(3, 31, 9, 0);
    EXPECT_EQ(dayLabel(at(3, 31, 0, 30), now), QStringLiteral("Today"));
    EXPECT_EQ(dayLabel(at(3, 30, 0, 30), now), QStringLiteral("Yesterday"));
    EXPECT_EQ(dayLabel(at(3, 29, 23, 0), now), QStringLiteral("3/29"));
    EXPECT_EQ(dayLabel(at(4, 2, 8, 0), now), QStringLiteral("4/2")) << "no year, also ahead";

    const auto piece = [](const char* id, Instant start, std::optional<Instant> end) {
        TimeEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.startedAt = start;
        entry.endedAt = end;
        entry.running = !end;
        return entry;
    };
    EXPECT_EQ(runRangeText(TimeRun({piece("a", at(3, 30, 23, 10), at(3, 31, 0, 40))}), now),
              QStringLiteral("Yesterday · 11:10 PM – Today · 12:40 AM"));
    EXPECT_EQ(runRangeText(TimeRun({piece("b", at(3, 31, 7, 0), at(3, 31, 8, 5))}), now),
              QStringLiteral("Today · 7:00 AM–8:05 AM"));
    EXPECT_EQ(runRangeText(TimeRun({piece("c", at(3, 31, 8, 0), std::nullopt)}), now),
              QStringLiteral("Today · 8:00 AM – now"));
    setLocalTimeZoneForTesting(QTimeZone());
}

} // namespace
} // namespace tolvik
