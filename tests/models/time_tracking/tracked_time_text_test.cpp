#include "models/time_tracking/tracked_time_text.h"

#include "models/wallet/currency_theme.h"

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

} // namespace
} // namespace tolvik
