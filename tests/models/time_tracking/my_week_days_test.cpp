#include "models/time_tracking/my_week_days.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "utils/time/monday.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class MyWeekDaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        monday = at(4, 0);
        later = at(20, 12);
    }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    // 2024-03-04 is a Monday.
    static Instant at(int day, int hour, int minute = 0)
    {
        return *instantFromDateTime(QDateTime(QDate(2024, 3, day), QTime(hour, minute), localTimeZone()));
    }
    static TimeEntry entry(const char* id, Instant from, std::optional<Instant> to, const char* source = "timer")
    {
        TimeEntry e;
        e.id = QString::fromLatin1(id);
        e.source = QString::fromLatin1(source);
        e.startedAt = from;
        e.endedAt = to;
        e.running = !to;
        e.minutes = to ? to->microsSince(from) / 60'000'000 : 0;
        e.allocations = {TimeAllocation{QStringLiteral("t1"), e.minutes, std::nullopt, std::nullopt}};
        return e;
    }
    static qint64 total(const std::vector<MyWeekDay>& days)
    {
        qint64 sum = 0;
        for (const MyWeekDay& d : days)
            sum += d.minutes;
        return sum;
    }
    Instant monday;
    Instant later; // long after the week: every pause is past resuming
};

TEST_F(MyWeekDaysTest, CandidatesAndRefusedEntriesNeverCountAndNotWorkCountsNothing)
{
    TimeEntry candidate = entry("c", at(4, 9), at(4, 10));
    candidate.mode = QStringLiteral("candidate");
    TimeEntry other = entry("o", at(4, 11), at(4, 12));
    other.teamId = QStringLiteral("elsewhere");
    TimeEntry notWork = entry("n", at(4, 13), at(4, 14), "activity");
    notWork.allocations.clear();
    notWork.notWork = true;
    TimeEntry unsorted = entry("u", at(4, 15), at(4, 15, 30), "activity");
    unsorted.allocations.clear();
    unsorted.minutes = 0;
    const WeekEntryKeep keep = [](const TimeEntry& e) { return e.teamId != QLatin1String("elsewhere"); };
    const std::vector<MyWeekDay> days =
        myWeekDays({candidate, other, notWork, unsorted, entry("k", at(5, 9), at(5, 9, 45))}, monday, keep, later);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0].date, monday);
    EXPECT_EQ(days[6].date, at(10, 0));
    EXPECT_EQ(days[0].minutes, 30) << "the unsorted span only";
    EXPECT_EQ(days[0].unsortedMinutes, 30);
    EXPECT_EQ(days[0].entries.size(), 2u) << "the not-work entry is still listed";
    EXPECT_EQ(days[0].runs.size(), 2u);
    EXPECT_EQ(days[1].minutes, 45);
    EXPECT_EQ(total(days), 75);
}

TEST_F(MyWeekDaysTest, ARunAcrossMidnightListsOnBothDaysAndAnEntryCountsOnItsStartDay)
{
    TimeEntry before = entry("a", at(4, 22), at(4, 23, 30));
    TimeEntry after = entry("b", at(5, 0, 30), at(5, 1));
    after.resumedFromId = before.id;
    TimeEntry long_ = entry("l", at(6, 23), at(7, 2)); // past midnight, one piece
    const std::vector<MyWeekDay> days = myWeekDays({before, after, long_}, monday, {}, later);
    ASSERT_EQ(days[0].runs.size(), 1u);
    ASSERT_EQ(days[1].runs.size(), 1u);
    EXPECT_EQ(days[0].runs.front().entries().front().id, QStringLiteral("a"));
    EXPECT_EQ(days[1].runs.front().entries().front().id, QStringLiteral("b"));
    EXPECT_EQ(days[0].minutes, 90);
    EXPECT_EQ(days[1].minutes, 30);
    EXPECT_EQ(days[2].minutes, 180) << "counted wholly on the day it starts";
    EXPECT_EQ(days[3].minutes, 0);
}

TEST_F(MyWeekDaysTest, APausedTimerCountsButIsListedOnlyOnceItCannotBeResumed)
{
    TimeEntry paused = entry("p", at(4, 9), at(4, 10));
    paused.paused = true;
    paused.endReason = QStringLiteral("pause");
    const std::vector<MyWeekDay> soon = myWeekDays({paused}, monday, {}, at(4, 12));
    EXPECT_EQ(soon[0].minutes, 60);
    EXPECT_TRUE(soon[0].runs.empty());
    const std::vector<MyWeekDay> dayAfter = myWeekDays({paused}, monday, {}, at(5, 11));
    EXPECT_EQ(dayAfter[0].runs.size(), 1u);
    // A running timer and a tracker block are always listed.
    const std::vector<MyWeekDay> live = myWeekDays({entry("r", at(4, 9), std::nullopt)}, monday, {}, at(4, 12));
    EXPECT_EQ(live[0].runs.size(), 1u);
}

TEST_F(MyWeekDaysTest, TheShownDayIsChosenTodayOrTheLatestWithEntries)
{
    const std::vector<MyWeekDay> days = myWeekDays({entry("a", at(5, 9), at(5, 10)), entry("b", at(7, 9), at(7, 10))},
                                                   monday, {}, later);
    EXPECT_EQ(shownWeekDay(days, std::nullopt, later), at(7, 0)) << "a past week opens on its latest day with entries";
    EXPECT_EQ(shownWeekDay(days, std::nullopt, at(6, 15)), at(6, 0)) << "the current week opens on today";
    EXPECT_EQ(shownWeekDay(days, at(5, 0), at(6, 15)), at(5, 0));
    EXPECT_EQ(shownWeekDay(myWeekDays({}, monday, {}, later), std::nullopt, later), monday);
    EXPECT_EQ(longWeekDay(at(4, 0)), QStringLiteral("Monday 4 March"));
}

} // namespace
} // namespace tolvik
