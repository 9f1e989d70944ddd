#include "models/goals/goal_list_query.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(GoalPeriods, PeriodsOfDaysAndOffsets)
{
    struct Case
    {
        const char* day;
        GoalHorizon horizon;
        int offset;
        GoalPeriod period;
    };
    const Case cases[] = {
        {"2025-01-01", GoalHorizon::week, 0,
         {GoalHorizon::week, QStringLiteral("2024-12-30"), QStringLiteral("2025-01-05"), QStringLiteral("Week of Dec 30, 2024")}},
        {"2025-01-01", GoalHorizon::week, 1,
         {GoalHorizon::week, QStringLiteral("2025-01-06"), QStringLiteral("2025-01-12"), QStringLiteral("Week of Jan 6, 2025")}},
        {"2025-01-12", GoalHorizon::week, 0,
         {GoalHorizon::week, QStringLiteral("2025-01-06"), QStringLiteral("2025-01-12"), QStringLiteral("Week of Jan 6, 2025")}},
        {"2025-05-20", GoalHorizon::quarter, 0,
         {GoalHorizon::quarter, QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"), QStringLiteral("Q2 2025")}},
        {"2025-05-20", GoalHorizon::quarter, -2,
         {GoalHorizon::quarter, QStringLiteral("2024-10-01"), QStringLiteral("2024-12-31"), QStringLiteral("Q4 2024")}},
        {"2024-02-10", GoalHorizon::month, 0,
         {GoalHorizon::month, QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29"), QStringLiteral("February 2024")}},
        {"2024-02-10", GoalHorizon::month, 10,
         {GoalHorizon::month, QStringLiteral("2024-12-01"), QStringLiteral("2024-12-31"), QStringLiteral("December 2024")}},
        {"2024-02-10", GoalHorizon::month, 12,
         {GoalHorizon::month, QStringLiteral("2025-02-01"), QStringLiteral("2025-02-28"), QStringLiteral("February 2025")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(goalPeriod(QString::fromLatin1(c.day), c.horizon, c.offset), c.period) << c.day << " " << c.offset;
}

TEST(GoalPeriods, DaysThatAreNotCalendarDatesFail)
{
    for (const char* day : {"2025-2-10", "2025-02-30", "2025-02-10T10:00:00Z", "", "2025-13-01"}) {
        try {
            goalPeriod(QString::fromLatin1(day), GoalHorizon::month);
            ADD_FAILURE() << day << " was read";
        } catch (const GoalDateFormatError& error) {
            EXPECT_STREQ(error.what(), "Not a calendar date");
            EXPECT_EQ(error.source(), QString::fromLatin1(day));
        }
    }
}

TEST(GoalListQueries, KeysSortRolesWhileParametersKeepTheirOrder)
{
    GoalListQuery a;
    a.teamId = QStringLiteral("t");
    a.roles = {GoalRole::strategy, GoalRole::goal};
    GoalListQuery b = a;
    b.roles = {GoalRole::goal, GoalRole::strategy};
    EXPECT_EQ(a.key(), b.key());
    EXPECT_EQ(a.key(), QStringLiteral(R"({"team":"t","roles":["goal","strategy"]})"));

    GoalListQuery odd = GoalListQuery::proposals(QStringLiteral("t\"\n\u00e9"), true);
    odd.parentIds = {QStringLiteral("b"), QStringLiteral("a")};
    Json expectedKey = {{"team", "t\"\n\u00e9"}, {"stage", "proposed"}, {"mine", true}, {"parents", {"a", "b"}}};
    EXPECT_EQ(odd.key(), QString::fromStdString(expectedKey.dump())) << "compact JSON, escapes and all";
    EXPECT_EQ(a.toQueryParameters()["roles"], Json::array({"strategy", "goal"}));
    EXPECT_EQ(b.toQueryParameters()["roles"], Json::array({"goal", "strategy"}));
    EXPECT_FALSE(a.toQueryParameters(std::nullopt, QStringLiteral("Europe/Oslo")).contains("timezone"))
        << "no period, no time zone";

    const GoalPeriod period = goalPeriod(QStringLiteral("2025-05-20"), GoalHorizon::quarter);
    const GoalListQuery grouped = GoalListQuery::period(QStringLiteral("t"), period, QStringLiteral("g"));
    const GoalListQuery whole = GoalListQuery::period(QStringLiteral("t"), period);
    EXPECT_NE(grouped.key(), whole.key());
    EXPECT_EQ(grouped.periodKey(), whole.periodKey());
    EXPECT_EQ(grouped.key(),
              QStringLiteral(R"({"team":"t","roles":["goal"],"horizon":"quarter","start":"2025-04-01","end":"2025-06-30","group":"g"})"));
    const Json params = grouped.toQueryParameters(QStringLiteral("c1"), std::nullopt);
    const Json expected = {{"team_id", "t"},           {"limit", 100},           {"roles", Json::array({"goal"})},
                           {"horizon", "quarter"},     {"period_start", "2025-04-01"}, {"period_end", "2025-06-30"},
                           {"timezone", "UTC"},        {"group_id", "g"},        {"cursor", "c1"}};
    EXPECT_EQ(params, expected);
}

TEST(GoalListQueries, ProposalsAndStrategiesUnder)
{
    const Json mine = GoalListQuery::proposals(QStringLiteral("t"), true).toQueryParameters();
    EXPECT_EQ(mine["proposed_by_me"], "true");
    EXPECT_FALSE(mine.contains("reviewable_by_me"));
    EXPECT_EQ(mine["stage"], "proposed");
    const Json others = GoalListQuery::proposals(QStringLiteral("t"), false).toQueryParameters();
    EXPECT_EQ(others["reviewable_by_me"], "true");
    EXPECT_FALSE(others.contains("proposed_by_me"));

    QStringList ids;
    for (int i = 0; i < 250; ++i)
        ids << QStringLiteral("g%1").arg(i);
    const std::optional<GoalListQuery> under = GoalListQuery::strategiesUnder(QStringLiteral("t"), ids);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->parentIds, ids.mid(0, 200));
    EXPECT_EQ(under->toQueryParameters()["parent_ids"].size(), 200u);
    EXPECT_FALSE(GoalListQuery::strategiesUnder(QStringLiteral("t"), {}));
}

TEST(GoalsFiltersJson, ReadsLenientlyAndWritesOnlyWhatIsSet)
{
    const std::optional<GoalsFilters> neither = GoalsFilters::tryParse(Json{{"group", ""}, {"horizon", "year"}});
    ASSERT_TRUE(neither);
    EXPECT_EQ(*neither, GoalsFilters{});
    EXPECT_EQ(neither->toJson(), Json::object());
    EXPECT_FALSE(GoalsFilters::tryParse(Json::array()));
    const GoalsFilters both{GoalHorizon::week, QStringLiteral("g")};
    EXPECT_EQ(GoalsFilters::tryParse(both.toJson()), both);
}

} // namespace tolvik
