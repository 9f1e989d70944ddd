#include "core/goals/goal_route.h"
#include "core/goals/goals_routes.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(GoalRoutes, AGoalIdIsOneEncodedSegment)
{
    EXPECT_EQ(goalRoute(QStringLiteral("g-1")), QStringLiteral("/goals/g-1"));
    EXPECT_EQ(goalRoute(QStringLiteral(".")), QStringLiteral("/goals/%252E"));
    EXPECT_EQ(goalRoute(QStringLiteral("..")), QStringLiteral("/goals/%252E%252E"));
    const QString slashed = goalRoute(QStringLiteral("a/b c"));
    EXPECT_TRUE(slashed.startsWith(QStringLiteral("/goals/")));
    EXPECT_FALSE(slashed.mid(7).contains(u'/')) << slashed.toStdString();
    EXPECT_FALSE(slashed.contains(u' '));
}

TEST(GoalRoutes, OldLocationsMoveUnderGoals)
{
    struct Case
    {
        const char* path;
        std::optional<QString> to;
    };
    const Case cases[] = {
        {"/tasks/goals", QStringLiteral("/goals")},
        {"/tasks/goals/", QStringLiteral("/goals")},
        {"/tasks/goals/g1", QStringLiteral("/goals/g1")},
        {"/tasks/goals/g1/board/x", QStringLiteral("/goals/g1/board/x")},
        {"/goals/strategies", QStringLiteral("/goals")},
        {"/tasks/goalsx", std::nullopt},
        {"/goals/strategies/s1", std::nullopt},
        {"/goals", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legacyGoalsRedirect(QString::fromLatin1(c.path)), c.to) << c.path;
}

} // namespace tolvik
