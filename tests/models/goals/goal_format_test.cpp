#include "models/goals/goal_format.h"

#include "core/files/file_type_meta.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

GoalMetric metric(std::optional<double> current, std::optional<double> start, double target,
                  MetricDirection direction = MetricDirection::up, std::optional<QString> unit = std::nullopt)
{
    GoalMetric m;
    m.current = current;
    m.start = start;
    m.target = target;
    m.direction = direction;
    m.unit = std::move(unit);
    return m;
}

const GoalNameLookup kNames = [](const QString& id) -> std::optional<QString> {
    if (id == QStringLiteral("u1"))
        return QStringLiteral("Ada");
    return std::nullopt;
};

} // namespace

TEST(GoalFormat, MetricPercentAtEachBranch)
{
    constexpr auto down = MetricDirection::down;
    struct Case
    {
        GoalMetric m;
        int percent;
    };
    const Case cases[] = {
        {metric(15, 10, 20), 50},           {metric(25, 10, 20), 100},        {metric(5, 10, 20), 0},
        {metric(7, 10, 4, down), 50},       {metric(3, std::nullopt, 4, down), 100},
        {metric(6, std::nullopt, 4, down), 0}, {metric(0, 5, 0), 100},       {metric(-1, 5, 0), 0},
        {metric(std::nullopt, 0, 10), 0},   {metric(5, 5, 5), 100},           {metric(4, 5, 5), 0},
        {metric(3, std::nullopt, 8), 38},
    };
    for (const Case& c : cases)
        EXPECT_EQ(metricPercent(c.m), c.percent) << c.m.current.value_or(-99) << " of " << c.m.target;
}

TEST(GoalFormat, MetricPartsAndInitials)
{
    EXPECT_EQ(metricParts(metric(12, std::nullopt, 20, MetricDirection::up, QStringLiteral("customers"))),
              std::pair(QStringLiteral("12"), QStringLiteral("/ 20 customers")));
    EXPECT_EQ(metricParts(metric(4.5, std::nullopt, 3, MetricDirection::down, QStringLiteral("%"))),
              std::pair(QStringLiteral("4.5%"), QStringLiteral("/ \u2264 3%")));
    EXPECT_EQ(metricParts(metric(std::nullopt, std::nullopt, 3)).first, QStringLiteral("\u2014"));

    EXPECT_EQ(avatarInitial(QStringLiteral("  \u00e9lan")), QStringLiteral("\u00c9"));
    EXPECT_EQ(avatarInitial(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(avatarInitial(QStringLiteral("\U0001D4D0bc")), QStringLiteral("\U0001D4D0")) << "a whole code point";

    EXPECT_EQ(formatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatFileSize(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(formatFileSize(1048576), QStringLiteral("1.0 MB"));
}

TEST(GoalFormat, ShownHealthAndWhereItComesFrom)
{
    const Json stated = {{"stated_health", {{"health", "risk"}, {"at", "2025-01-01"}, {"by", "u1"}}}};
    const Goal doneTask = Goal::fromJson(Json{{"id", "g"}, {"title", "G"}, {"status", "done"}, {"planning", stated}});
    const std::optional<GoalShownHealth> done = shownHealth(doneTask);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->health, GoalHealth::done);
    EXPECT_FALSE(done->stated);
    EXPECT_FALSE(healthSource(*done, kNames));

    const Goal stalled = Goal::fromJson(Json{{"id", "g"}, {"health", "stalled"}, {"planning", stated}});
    const std::optional<GoalShownHealth> over = shownHealth(stalled);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->health, GoalHealth::risk);
    EXPECT_EQ(healthSource(*over, kNames), QStringLiteral("stated by Ada"));

    const Goal risk = Goal::fromJson(Json{{"id", "g"}, {"health", "risk"}});
    EXPECT_EQ(healthSource(*shownHealth(risk), kNames), QStringLiteral("worked out from progress"));
    EXPECT_FALSE(shownHealth(Goal::fromJson(Json{{"id", "g"}})));

    GoalProvenance unknown;
    unknown.by = QStringLiteral("u9");
    EXPECT_EQ(provenanceSource(unknown, kNames), QStringLiteral("stated by a teammate"));
    GoalProvenance inferred;
    inferred.inferred = true;
    EXPECT_EQ(provenanceSource(inferred, kNames), QStringLiteral("Wendo's call, not confirmed"));
    inferred.confirmedAt = QStringLiteral("2025-01-01T00:00:00Z");
    EXPECT_EQ(provenanceSource(inferred, kNames), QStringLiteral("Wendo's call, confirmed by a teammate"));
}

TEST(GoalFormat, LifecycleStageAndUpdatedAgo)
{
    const Json stages = Json::array({{{"group_key", "goal_lifecycle"}, {"stage", "proposed"}}});
    EXPECT_TRUE(isProposal(Goal::fromJson(Json{{"id", "g"}, {"planning_role", "goal"}, {"stages", stages}})));
    EXPECT_FALSE(lifecycleStage(Goal::fromJson(Json{{"id", "g"}, {"planning_role", "milestone"}, {"stages", stages}})));
    EXPECT_FALSE(isProposal(Goal::fromJson(Json{{"id", "g"}, {"planning_role", "strategy"}, {"stages", stages}})));

    const Instant now = *parseIsoStrict(u"2025-03-10T12:00:00Z");
    EXPECT_EQ(updatedAgo(QStringLiteral("garbage"), QStringLiteral("2025-03-10T10:30:00Z"), now),
              QStringLiteral("Updated 1h ago"));
    EXPECT_EQ(updatedAgo(QStringLiteral("2025-03-10T11:00:00Z"), QStringLiteral("2025-03-10T11:59:30Z"), now),
              QStringLiteral("Updated just now")) << "the later moment";
    EXPECT_FALSE(updatedAgo(std::nullopt, std::nullopt, now));
}

} // namespace tolvik
