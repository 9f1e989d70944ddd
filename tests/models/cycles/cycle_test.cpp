#include "models/cycles/cycle.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(CycleTest, TheLabelIsTheTrimmedNameElseTheNumber)
{
    struct Case
    {
        Json name;
        const char* label;
    };
    const QList<Case> cases{{Json("  Sprint 4 "), "Sprint 4"}, {Json("   "), "Cycle 3"}, {Json(), "Cycle 3"}, {Json(7), "Cycle 3"}};
    for (const Case& c : cases) {
        const std::optional<Cycle> cycle = Cycle::fromJson(Json{{"id", "c"}, {"number", 3}, {"name", c.name}});
        ASSERT_TRUE(cycle);
        EXPECT_EQ(cycle->label(), QString::fromUtf8(c.label)) << c.name.dump();
    }
    EXPECT_FALSE(Cycle::fromJson(Json{{"number", 3}}));
}

TEST(CycleTest, OnlyActiveAndUpcomingCyclesAreOfferedButAnyCycleIsFoundById)
{
    QList<Cycle> cycles;
    for (const char* status : {"completed", "active", "Active", "cooldown", "upcoming"})
        cycles.append(*Cycle::fromJson(Json{{"id", status}, {"status", status}}));
    QStringList offered;
    for (const Cycle& cycle : offeredCycles(cycles))
        offered.append(cycle.id);
    EXPECT_EQ(offered, (QStringList{"active", "Active", "upcoming"})) << "\"Active\" is no wire form: it reads as upcoming";
    EXPECT_EQ(cycleById(cycles, QStringLiteral("completed"))->status, CycleStatus::completed);
    EXPECT_FALSE(cycleById(cycles, std::nullopt));
    EXPECT_FALSE(cycleById(cycles, QStringLiteral("gone")));
}

} // namespace
} // namespace tolvik
