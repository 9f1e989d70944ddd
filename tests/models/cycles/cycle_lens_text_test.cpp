#include "models/cycles/cycle_lens_text.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Cycle lensTextCycle(const char* id, CycleStatus status, qint64 taskCount = 0)
{
    Cycle cycle;
    cycle.id = QString::fromLatin1(id);
    cycle.status = status;
    cycle.taskCount = taskCount;
    return cycle;
}

TEST(CycleLensTextTest, DaysLeftReadsSingularPluralAndEndsToday)
{
    EXPECT_EQ(cycleDaysLeftText(0, true), QStringLiteral("Ends today"));
    EXPECT_EQ(cycleDaysLeftText(0, false), QStringLiteral("ends today"));
    EXPECT_EQ(cycleDaysLeftText(1, true), QStringLiteral("1 day left"));
    EXPECT_EQ(cycleDaysLeftText(3, false), QStringLiteral("3 days left"));
}

TEST(CycleLensTextTest, RowSummaryFallsBackToTheCyclesOwnCount)
{
    struct Case
    {
        const char* name;
        Cycle cycle;
        CycleProgress progress;
        const char* summary;
    };
    CycleProgress none;
    CycleProgress one;
    one.scopeCount = 1;
    CycleProgress hours;
    hours.scopeCount = 4;
    hours.scopeHours = 12.5;
    CycleProgress done;
    done.scopeCount = 8;
    done.completedCount = 3;
    done.percentComplete = 37.5;
    const QList<Case> cases{
        {"no tasks at all", lensTextCycle("a", CycleStatus::upcoming), none, "empty"},
        {"completed, none loaded", lensTextCycle("b", CycleStatus::completed, 5), none, "0 of 5 \u00b7 0%"},
        {"completed, loaded, rounded half up", lensTextCycle("c", CycleStatus::completed, 2), done, "3 of 8 \u00b7 38%"},
        {"one quest without hours", lensTextCycle("d", CycleStatus::upcoming, 9), one, "1 quest"},
        {"quests and hours", lensTextCycle("e", CycleStatus::cooldown), hours, "4 quests \u00b7 13h"},
        {"unloaded open cycle", lensTextCycle("f", CycleStatus::upcoming, 2), none, "2 quests"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cycleRowSummary(c.cycle, c.progress), QString::fromUtf8(c.summary)) << c.name;
}

TEST(CycleLensTextTest, SectionsFollowTheDisplayOrderWithCompletedReversedAndCollapsed)
{
    const QList<Cycle> cycles{lensTextCycle("d1", CycleStatus::completed), lensTextCycle("u1", CycleStatus::upcoming),
                              lensTextCycle("d2", CycleStatus::completed), lensTextCycle("a1", CycleStatus::active),
                              lensTextCycle("u2", CycleStatus::upcoming)};
    const QList<CycleLensSection> sections = cycleLensSections(cycles);
    ASSERT_EQ(sections.size(), 3) << "no cooldown section without cooldown cycles";
    EXPECT_EQ(sections[0].title, QStringLiteral("Active"));
    EXPECT_EQ(sections[1].title, QStringLiteral("Upcoming"));
    EXPECT_EQ(sections[1].cycles[0].id, QStringLiteral("u1"));
    EXPECT_EQ(sections[1].cycles[1].id, QStringLiteral("u2"));
    EXPECT_EQ(sections[2].title, QStringLiteral("Completed"));
    EXPECT_FALSE(sections[2].startsOpen);
    EXPECT_TRUE(sections[0].startsOpen);
    EXPECT_EQ(sections[2].cycles[0].id, QStringLiteral("d2"));
    EXPECT_EQ(sections[2].cycles[1].id, QStringLiteral("d1"));
    EXPECT_TRUE(cycleLensSections({}).isEmpty());
}

} // namespace
} // namespace tolvik
