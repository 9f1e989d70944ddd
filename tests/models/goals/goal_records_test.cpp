#include "models/goals/goal_detail.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json row(Json extra)
{
    Json map = Json{{"id", "g1"}, {"title", "Grow"}};
    map.update(extra);
    return map;
}

} // namespace

TEST(GoalRecord, AMapWithoutPlanningKeysReadsAsAnEmptyGoal)
{
    const Goal goal = Goal::fromJson(row(Json::object()));
    EXPECT_EQ(goal.id(), QStringLiteral("g1"));
    EXPECT_EQ(goal.task->title, QStringLiteral("Grow"));
    EXPECT_EQ(goal.progress, GoalProgress{});
    EXPECT_EQ(goal.planning, GoalPlanning{});
    EXPECT_TRUE(goal.groups.isEmpty() && goal.stages.isEmpty() && goal.parents.isEmpty() && goal.blockers.isEmpty());
    EXPECT_FALSE(goal.health || goal.planningRole || goal.horizon || goal.expectedProgress);
    EXPECT_FALSE(goal.draft || goal.following);
    EXPECT_EQ(goal.blockersTotal, 0);
}

TEST(GoalRecord, ValuesReadByTheLenientRules)
{
    struct Case
    {
        const char* what;
        Json extra;
        std::function<bool(const Goal&)> holds;
    };
    const Case cases[] = {
        {"percent 42.5 rounds away from zero", {{"progress", {{"percent", 42.5}}}},
         [](const Goal& g) { return g.progress.percent == 43; }},
        {"percent -0.5 rounds away from zero", {{"progress", {{"percent", -0.5}}}},
         [](const Goal& g) { return g.progress.percent == -1; }},
        {"percent as text is absent", {{"progress", {{"percent", "42"}}}},
         [](const Goal& g) { return !g.progress.percent; }},
        {"blockers_total 3.9 truncates", {{"blockers_total", 3.9}}, [](const Goal& g) { return g.blockersTotal == 3; }},
        {"blockers_total as text is 0", {{"blockers_total", "3"}}, [](const Goal& g) { return g.blockersTotal == 0; }},
        {"expected_progress 1.2 is absent", {{"expected_progress", 1.2}},
         [](const Goal& g) { return !g.expectedProgress; }},
        {"expected_progress -0.1 is absent", {{"expected_progress", -0.1}},
         [](const Goal& g) { return !g.expectedProgress; }},
        {"expected_progress 1 is kept", {{"expected_progress", 1}},
         [](const Goal& g) { return g.expectedProgress == 1.0; }},
        {"an unknown health is none", {{"health", "on_track"}}, [](const Goal& g) { return !g.health; }},
        {"a wrongly cased role is none", {{"planning_role", "Goal"}}, [](const Goal& g) { return !g.planningRole; }},
        {"a known health reads", {{"health", "stalled"}}, [](const Goal& g) { return g.health == GoalHealth::stalled; }},
        {"draft only for true", {{"draft", "true"}}, [](const Goal& g) { return !g.draft; }},
        {"a follow lock reads", {{"follow_locked_by", "assignee"}},
         [](const Goal& g) { return g.followLockedBy == FollowLock::assignee; }},
        {"a metric without a finite target is none",
         {{"metric", {{"current", 4}, {"target", "10"}}}}, [](const Goal& g) { return !g.planning.metric; }},
        {"a null top-level metric lets planning's be read",
         {{"metric", nullptr}, {"planning", {{"metric", {{"target", 7}}}}}},
         [](const Goal& g) { return g.planning.metric && g.planning.metric->target == 7; }},
        {"a top-level metric wins over planning's",
         {{"metric", {{"target", 3}}}, {"planning", {{"metric", {{"target", 7}}}}}},
         [](const Goal& g) { return g.planning.metric && g.planning.metric->target == 3; }},
        {"a metric without provenance keys has none", {{"metric", {{"target", 3}}}},
         [](const Goal& g) { return g.planning.metric && !g.planning.metric->provenance; }},
        {"a stated health of stalled is none",
         {{"planning", {{"stated_health", {{"health", "stalled"}, {"at", "2025-01-01"}}}}}},
         [](const Goal& g) { return !g.planning.statedHealth; }},
        {"a stated health without at is none", {{"planning", {{"stated_health", {{"health", "ok"}}}}}},
         [](const Goal& g) { return !g.planning.statedHealth; }},
        {"a stated health without who gets the default provenance",
         {{"planning", {{"stated_health", {{"health", "risk"}, {"at", "2025-01-01"}}}}}},
         [](const Goal& g) { return g.planning.statedHealth && g.planning.statedHealth->provenance == GoalProvenance{}; }},
        {"a stage count without a name is named by its key; a null stage is dropped",
         {{"progress", {{"stages", Json::array({{{"group_key", "k"}, {"stage", "a"}, {"count", 2.7}},
                                                 {{"group_key", "k"}, {"stage", nullptr}}})}}}},
         [](const Goal& g) {
             return g.progress.stages.size() == 1 && g.progress.stages[0].groupName == QStringLiteral("k")
                 && g.progress.stages[0].count == 2;
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(Goal::fromJson(row(c.extra)))) << c.what;
}

TEST(GoalRecord, NoValueOfAnyShapeMakesAReaderThrow)
{
    const Json odd[] = {nullptr, 3, "x", Json::array({1, nullptr}), Json::object(),
                        Json{{"id", 5}, {"progress", "x"}, {"stages", {{"a", 1}}}, {"planning", 1},
                             {"blockers", "many"}, {"top_blocker", 2}, {"due_date", "not a date"}}};
    for (const Json& value : odd) {
        EXPECT_NO_THROW(Goal::fromJson(value));
        EXPECT_NO_THROW(GoalDetail::fromJson(Json{{"goal", value}, {"children", Json::array({value})}}));
        EXPECT_NO_THROW(GoalPage::fromJson(Json{{"items", Json::array({value})}, {"group_counts", value}}));
        EXPECT_NO_THROW(StrategyHistoryPage::fromJson(Json{{"items", Json::array({value})}}));
    }
}

TEST(GoalRecord, CopyWithReplacesOnlyTheNamedFieldsAndAReadingDropsProvenance)
{
    const Goal goal = Goal::fromJson(
        row({{"chat_room_id", "r1"}, {"health", "ok"}, {"metric", {{"target", 10}, {"by", "u1"}, {"current", 2}}}}));
    GoalChanges changes;
    changes.following = true;
    const Goal copy = goal.copyWith(changes);
    EXPECT_TRUE(copy.following);
    EXPECT_EQ(copy.roomId, QStringLiteral("r1")) << "an absent room id leaves the current one";
    EXPECT_EQ(copy.health, GoalHealth::ok);

    const GoalMetric reading = goal.planning.metric->withReading(QStringLiteral("2025-03-01T00:00:00Z"), 6);
    EXPECT_EQ(reading.current, 6);
    EXPECT_EQ(reading.checkedAt, QStringLiteral("2025-03-01T00:00:00Z"));
    EXPECT_FALSE(reading.provenance);
    ASSERT_TRUE(goal.planning.metric->provenance);
}

TEST(GoalDetailRecord, TheBodysFollowAndRoomValuesWinOverTheGoalObject)
{
    const Json goal = row({{"following", false}, {"chat_room_id", "r1"},
                           {"latest_update", {{"text", "Kept"}}}});
    const GoalDetail following = GoalDetail::fromJson(Json{{"goal", goal}, {"following", true}});
    EXPECT_TRUE(following.goal.following);
    EXPECT_EQ(following.goal.roomId, QStringLiteral("r1")) << "no key in the body leaves the goal's";
    const GoalDetail cleared = GoalDetail::fromJson(Json{{"goal", goal}, {"chat_room_id", nullptr}});
    EXPECT_FALSE(cleared.goal.roomId) << "a present null clears it";

    const GoalDetail unreadable = GoalDetail::fromJson(Json{{"goal", goal}, {"latest_update", {{"at", "x"}}}});
    ASSERT_TRUE(unreadable.goal.planning.latestUpdate);
    EXPECT_EQ(unreadable.goal.planning.latestUpdate->text, QStringLiteral("Kept"));
    const GoalDetail updated = GoalDetail::fromJson(Json{{"goal", goal}, {"latest_update", {{"text", "New"}}}});
    EXPECT_EQ(updated.goal.planning.latestUpdate->text, QStringLiteral("New"));
}

TEST(GoalDetailRecord, ChildrenStagesAndPlanningListsChangeByIdOnly)
{
    const Json body = {
        {"goal", row(Json::object())},
        {"children", Json::array({{{"id", "c1"}, {"title", "Child"},
                                   {"stages", Json::array({{{"group_key", "A"}, {"stage", "s1"}},
                                                           {{"group_key", "B"}, {"stage", "s2"}}})}},
                                  {{"id", "c2"}, {"title", "Bare"}}})},
        {"milestones", Json::array({{{"id", "m1"}, {"title", "M"}}})},
        {"strategies", Json::array({{{"id", "s1"}, {"title", "S"}}})},
        {"next_cursor", "n"},
    };
    const GoalDetail detail = GoalDetail::fromJson(body);
    ASSERT_EQ(detail.children.size(), 2);
    EXPECT_EQ(detail.children[1].progress, GoalProgress{});
    EXPECT_TRUE(detail.children[1].stages.isEmpty());

    const GoalChild moved = detail.children[0].withStage(QStringLiteral("A"), QStringLiteral("s9"), true);
    const QList<ChildStage> expected{{QStringLiteral("B"), QStringLiteral("s2"), false},
                                     {QStringLiteral("A"), QStringLiteral("s9"), true}};
    EXPECT_EQ(moved.stages, expected);

    const GoalDetail mapped = detail.mapGoal(QStringLiteral("m1"), [](const Goal& g) {
        GoalChanges changes;
        changes.draft = true;
        return g.copyWith(changes);
    });
    EXPECT_TRUE(mapped.milestones[0].draft);
    EXPECT_EQ(mapped.goal, detail.goal);
    EXPECT_EQ(mapped.strategies, detail.strategies);

    GoalDetail::Changes changes;
    changes.nextCursor = QStringLiteral("m");
    changes.clearNextCursor = true;
    EXPECT_FALSE(detail.copyWith(changes).nextCursor);
}

TEST(GoalDetailRecord, UpdateSectionsHistoryAndGroupCounts)
{
    const QList<GoalUpdateSection> sections = GoalUpdateSection::listFrom(Json::array({
        {{"label", "Done"}, {"rows", Json::array({{{"text", "Shipped"}}, {{"text", ""}}, 3})}},
        {{"label", "Empty"}, {"rows", Json::array({{{"text", ""}}})}},
        {{"label", "Object"}, {"rows", {{"text", "x"}}}},
    }));
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].rows.size(), 1);
    EXPECT_TRUE(sections[0].isLabel(QStringLiteral("done")));
    const GoalUpdateSection spaced{QStringLiteral(" DONE "), {}};
    EXPECT_FALSE(spaced.isLabel(QStringLiteral(" done"))) << "the name is not trimmed";
    EXPECT_TRUE(spaced.isLabel(QStringLiteral("done")));

    const StrategyHistoryPage page = StrategyHistoryPage::fromJson(Json{
        {"items", Json::array({{{"kind", "result"}, {"id", "a"}},
                               {{"kind", "result"}, {"message_id", "b"}, {"result", ""}},
                               {{"kind", "note"}, {"id", "c"}},
                               {{"kind", "decision"}, {"id", "d"}, {"decision", "pivot"}},
                               {{"kind", "decision"}, {"id", "e"}, {"decision", "continue"}}})},
        {"next_cursor", "z"}});
    ASSERT_EQ(page.items.size(), 3);
    EXPECT_EQ(page.items[0].id, QStringLiteral("b"));
    EXPECT_TRUE(page.items[1].decision && !page.items[1].decision->decision);
    EXPECT_EQ(page.items[2].decision->decision, StrategyDecisionKind::continue_);
    EXPECT_EQ(goalWire(StrategyDecisionKind::continue_), QStringLiteral("continue"));

    const auto counts = parseGroupCounts(Json{{"a", 2.7}, {"b", "3"}, {"c", nullptr}});
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, (QHash<QString, qint64>{{QStringLiteral("a"), 2}}));
    EXPECT_FALSE(parseGroupCounts(Json::array({1})));
    const GoalPage goals = GoalPage::fromJson(Json{{"items", Json::array({row(Json::object()), 4})}, {"truncated", true}});
    EXPECT_EQ(goals.items.size(), 1);
    EXPECT_TRUE(goals.truncated);
    EXPECT_FALSE(goals.groupCounts);
}

} // namespace tolvik
