#include "models/goals/goal_list_rules.h"
#include "models/goals/goal_row_rules.h"
#include "models/goals/goal_status_look.h"
#include "models/goals/goals_view.h"
#include "models/tasks/records/task_api_row.h"
#include "models/tasks/records/task_team.h"
#include "models/user/user.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Goal goalOf(Json map)
{
    if (!map.contains("id"))
        map["id"] = "g1";
    if (!map.contains("title"))
        map["title"] = "Grow revenue";
    return Goal::fromJson(map);
}

Json lifecycle(const char* group, const char* stage)
{
    return Json::array({{{"group_key", group}, {"stage", stage}}});
}

} // namespace

TEST(GoalStatusLook, RulesInTheirOrder)
{
    struct Case
    {
        const char* what;
        Json goal;
        char32_t icon;
        GoalStatusHue hue;
        const char* label;
    };
    const Case cases[] = {
        {"a proposed draft project with health is a draft",
         {{"draft", true}, {"planning_role", "project"}, {"health", "ok"},
          {"stages", lifecycle("project_lifecycle", "proposed")}},
         0xE4B0, GoalStatusHue::muted, "Draft"},
        {"a proposed goal", {{"planning_role", "goal"}, {"stages", lifecycle("goal_lifecycle", "proposed")}},
         0xE076, GoalStatusHue::muted, "Proposed"},
        {"a missed goal", {{"planning_role", "goal"}, {"stages", lifecycle("goal_lifecycle", "missed")}}, 0xE084,
         GoalStatusHue::destructive, "Missed"},
        {"an active strategy", {{"planning_role", "strategy"}, {"stages", lifecycle("strategy_lifecycle", "active")}},
         0xE076, GoalStatusHue::muted, "Active"},
        {"a failed strategy", {{"planning_role", "strategy"}, {"stages", lifecycle("strategy_lifecycle", "failed")}},
         0xE084, GoalStatusHue::destructive, "Didn't work"},
        {"a strategy at an unknown stage shows the stage",
         {{"planning_role", "strategy"}, {"stages", lifecycle("strategy_lifecycle", "rethinking")}}, 0xE076,
         GoalStatusHue::muted, "rethinking"},
        {"a planned goal falls through to health",
         {{"planning_role", "goal"}, {"health", "risk"}, {"stages", lifecycle("goal_lifecycle", "planned")}},
         0xE077, GoalStatusHue::warning, "At risk"},
        {"a project shows its task's status whatever its health",
         {{"planning_role", "project"}, {"health", "off"}, {"status", "in_progress"}}, 0xE076, GoalStatusHue::task,
         "In Progress"},
        {"upcoming reads Planned", {{"planning_role", "goal"}, {"health", "upcoming"}}, 0xE4B0, GoalStatusHue::muted,
         "Planned"},
        {"no health, task done", {{"planning_role", "goal"}, {"status", "done"}}, 0xE226, GoalStatusHue::success,
         "Done"},
        {"nothing to read", {{"planning_role", "goal"}}, 0xE076, GoalStatusHue::muted, "No reading yet"},
        {"stated risk over worked-out ok",
         {{"planning_role", "goal"}, {"health", "ok"},
          {"planning", {{"stated_health", {{"health", "risk"}, {"at", "2025-01-02"}, {"by", "u1"}}}}}},
         0xE077, GoalStatusHue::warning, "At risk"},
    };
    for (const Case& c : cases) {
        const GoalStatusLook look = goalStatusLook(goalOf(c.goal));
        EXPECT_EQ(look.icon, c.icon) << c.what;
        EXPECT_EQ(look.hue, c.hue) << c.what;
        EXPECT_EQ(look.label, QString::fromUtf8(c.label)) << c.what;
    }
    const GoalStatusLook project = goalStatusLook(goalOf({{"planning_role", "project"}, {"status", "testing"}}));
    EXPECT_EQ(project.taskStatus, TaskStatus::testing);
    EXPECT_FALSE(project.shown);
    const GoalStatusLook stated = goalStatusLook(goalOf(cases[11].goal));
    ASSERT_TRUE(stated.shown);
    EXPECT_TRUE(stated.shown->stated) << "the pair keeps the stated reading for the provenance note";
}

TEST(GoalStatusLook, ProgressLineAndStageGroups)
{
    GoalProgress progress;
    progress.total = 5;
    progress.dropped = 5;
    EXPECT_EQ(progressSummary(progress), QStringLiteral("Nothing beneath it yet"));
    progress.dropped = 1;
    progress.done = 2;
    EXPECT_EQ(progressSummaryLine(progress, false), QStringLiteral("2 of 4 done · 1 dropped"));
    EXPECT_EQ(progressSummaryLine(progress, true), QStringLiteral("2 of 4 done · 1 dropped · at least"));

    progress.stages = {{"g1", "Build", "done", true, 2}, {"g2", "", "todo", false, 1}, {"g1", "Build v2", "todo", false, 3}};
    const QList<GoalStageGroup> groups = stageCountsByGroup(progress);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].groupKey, QStringLiteral("g1"));
    EXPECT_EQ(groups[0].groupName, QStringLiteral("Build v2")) << "named by the last count seen";
    ASSERT_EQ(groups[0].stages.size(), 2);
    EXPECT_EQ(groups[0].stages[0].stage, QStringLiteral("todo")) << "open stages come before terminal ones";
    EXPECT_EQ(groups[0].stages[1].stage, QStringLiteral("done"));
    EXPECT_EQ(groups[1].groupName, QStringLiteral("g2")) << "a count without a name carries its key";
}

TEST(GoalStatusLook, PersonIdsComeFromStatedHealthThenMetric)
{
    EXPECT_TRUE(goalPersonIds(goalOf({{"planning_role", "goal"}})).isEmpty());
    const Goal goal = goalOf(
        {{"planning",
          {{"stated_health",
            {{"health", "ok"}, {"at", "2025-01-02"}, {"by", "wendo"}, {"inferred", true}, {"confirmed_by", "u2"}}}}},
         {"metric", {{"name", "Revenue"}, {"target", 10}, {"by", "u3"}, {"confirmed_by", "u2"}}}});
    EXPECT_EQ(goalPersonIds(goal), (QStringList{QStringLiteral("u2"), QStringLiteral("u3")}))
        << "an inferred reading's author is left out; repeats are dropped";
}

TEST(GoalListRules, SectionsSummaryAndStrategies)
{
    const Json sales = {{"id", "sales"}, {"name", "Sales"}, {"kind", "function"}};
    const Json design = {{"id", "design"}, {"name", "Design"}, {"kind", "function"}};
    const Json product = {{"id", "app"}, {"name", "App"}, {"kind", "product"}};
    const QList<Goal> goals{
        goalOf({{"id", "g-sales"}, {"groups", {sales}}, {"blocked_count", 2}}),
        goalOf({{"id", "g-main"}, {"planning", {{"kind", "main"}}}, {"groups", {sales}}, {"health", "risk"}}),
        goalOf({{"id", "g-design"}, {"groups", {design}}, {"blocked_count", 1}}),
        goalOf({{"id", "g-none"}, {"groups", {product}}}),
    };
    const QList<GoalSection> sections = goalSections(goals, QStringLiteral("company"));
    QStringList labels;
    for (const GoalSection& section : sections) {
        labels.append(section.label);
        EXPECT_EQ(section.goals.size(), 1) << section.label.toStdString();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Main goals"), QStringLiteral("Supporting goals"),
                                   QStringLiteral("Design"), QStringLiteral("Sales")}));
    EXPECT_EQ(sections[1].goals.first().id(), QStringLiteral("g-none")) << "a product group alone is supporting";

    const QList<Goal> twoGroups{goalOf({{"id", "ab"}, {"groups", {sales, design}}})};
    EXPECT_EQ(goalSections(twoGroups, QStringLiteral("company")).first().label, QStringLiteral("Sales"));
    EXPECT_EQ(goalSections(twoGroups, QStringLiteral("design")).first().label, QStringLiteral("Design"));

    EXPECT_EQ(goalsSummary(goals.mid(0, 3), true), QStringLiteral("3 goals · 1 at risk · 2 blocked so far"));
    EXPECT_EQ(goalsSummary(goals.mid(3, 1), false), QStringLiteral("1 goal"));

    const Json parents = Json::array({{{"id", "g-sales"}, {"title", "S"}, {"role", "goal"}},
                                      {{"id", "g-design"}, {"title", "D"}, {"role", "goal"}},
                                      {{"id", "elsewhere"}, {"title", "X"}, {"role", "goal"}}});
    const QList<Goal> strategies{goalOf({{"id", "s1"}, {"planning_role", "strategy"}, {"parents", parents}}),
                                 goalOf({{"id", "s2"}, {"planning_role", "strategy"},
                                         {"parents", Json::array({{{"id", "g-sales"}, {"role", "goal"}}})}})};
    const GoalStrategyIndex index = strategiesByGoal(goals, strategies);
    const QList<Goal> underSales = index.of(QStringLiteral("g-sales"));
    ASSERT_EQ(underSales.size(), 2);
    EXPECT_EQ(underSales[0].id(), QStringLiteral("s1")) << "in strategy order";
    EXPECT_EQ(underSales[1].id(), QStringLiteral("s2"));
    EXPECT_EQ(index.count(QStringLiteral("g-design")), 1) << "a strategy serving two shown goals is under both";
    EXPECT_FALSE(index.contains(QStringLiteral("elsewhere")));
}

TEST(GoalListRules, PromptsEmptyTitlesAndDraftDates)
{
    const QString today = QStringLiteral("2025-05-10");
    GoalsViewChoice choice;
    choice.start = QStringLiteral("2025-01-15");
    const GoalsView pastQuarter = resolveGoalsView(choice, {}, today);
    EXPECT_EQ(goalsEmptyTitle(QStringLiteral("Company"), pastQuarter), QStringLiteral("No Company goals in Q1 2025."));
    const GoalsView current = resolveGoalsView({}, {}, QStringLiteral("2025-02-01"));
    EXPECT_EQ(goalsEmptyTitle(QStringLiteral("Company"), current), QStringLiteral("No Company goals this quarter."));
    EXPECT_EQ(newGoalPrompt(QStringLiteral("Company"), current),
              QStringLiteral("I want a new Company goal for this quarter."));
    choice.horizon = GoalHorizon::month;
    const GoalsView january = resolveGoalsView(choice, {}, today);
    EXPECT_EQ(newGoalPrompt(QStringLiteral("Company"), january),
              QStringLiteral("I want a new Company goal for January 2025."));

    setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("America/New_York")));
    const GoalDraftDates dates = draftDates(january.period);
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(parseIsoLenient(dates.start), parseIsoLenient(QStringLiteral("2025-01-01T05:00:00Z")));
    EXPECT_EQ(parseIsoLenient(dates.due), parseIsoLenient(QStringLiteral("2025-01-31T17:00:00Z")));
    EXPECT_TRUE(dates.start.endsWith(u'Z'));
}

TEST(GoalsView, ResolvesChoiceFiltersAndToday)
{
    const QString today = QStringLiteral("2025-05-10");
    const GoalsView fresh = resolveGoalsView({}, {}, today);
    EXPECT_EQ(fresh.horizon, GoalHorizon::quarter);
    EXPECT_EQ(fresh.group, QStringLiteral("company"));
    EXPECT_EQ(fresh.period.start, QStringLiteral("2025-04-01"));
    EXPECT_TRUE(fresh.isCurrent);

    const GoalsView saved = resolveGoalsView({}, GoalsFilters{GoalHorizon::month, QStringLiteral("G")}, today);
    EXPECT_EQ(saved.period.start, QStringLiteral("2025-05-01"));
    EXPECT_EQ(saved.group, QStringLiteral("G"));

    GoalsViewChoice bad;
    bad.start = QStringLiteral("2025-02-30");
    EXPECT_EQ(resolveGoalsView(bad, {}, today).period, fresh.period) << "no calendar date: today's period";

    GoalsViewChoice chosen;
    chosen.horizon = GoalHorizon::week;
    chosen.start = QStringLiteral("2025-05-31");
    chosen.group = QStringLiteral("H");
    const GoalsView week = resolveGoalsView(chosen, GoalsFilters{GoalHorizon::month, QStringLiteral("G")}, today);
    EXPECT_EQ(week.horizon, GoalHorizon::week);
    EXPECT_EQ(week.group, QStringLiteral("H"));
    EXPECT_FALSE(week.isCurrent);

    Team function;
    function.id = QStringLiteral("f1");
    function.name = QStringLiteral("Sales");
    function.groupKind = QStringLiteral("function");
    Team product = function;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("App");
    product.groupKind = QStringLiteral("product");
    Team other = function;
    other.id = QStringLiteral("o1");
    other.name = QStringLiteral("Guild");
    other.groupKind = std::nullopt;
    const GoalGroups groups{{function, other, product}};
    EXPECT_EQ(groups.scopeName(QStringLiteral("company")), QStringLiteral("Company"));
    EXPECT_EQ(groups.scopeName(QStringLiteral("o1")), QStringLiteral("Guild"));
    EXPECT_EQ(groups.scopeName(QStringLiteral("gone")), QStringLiteral("Group"));
    ASSERT_EQ(groups.functions().size(), 1);
    ASSERT_EQ(groups.products().size(), 1);
    EXPECT_EQ(groups.products().first().id, QStringLiteral("p1"));
    EXPECT_TRUE(GoalGroups{{function}}.products().isEmpty());
}

TEST(GoalRowRules, TitlesMetaPartsAndMeasure)
{
    Goal draft = goalOf({{"draft", true}});
    draft.task.edit().title.clear();
    EXPECT_EQ(goalRowTitle(draft), QStringLiteral("Untitled goal"));
    Goal published = draft.copyWith(GoalChanges{.draft = false});
    EXPECT_EQ(goalRowTitle(published), QStringLiteral("Untitled"));

    const Json parentsGH = Json::array({{{"id", "G"}, {"title", "Grow"}, {"role", "goal"}},
                                        {{"id", "H"}, {"title", ""}, {"role", "goal"}},
                                        {{"id", "M"}, {"title", "Launch"}, {"role", "milestone"}}});
    const Goal strategy = goalOf({{"planning_role", "strategy"}, {"parents", parentsGH},
                                  {"stages", lifecycle("strategy_lifecycle", "testing")},
                                  {"planning", {{"hypothesis", "Ads work"}}}});
    const QList<GoalMetaPart> under = goalMetaParts(strategy, QStringLiteral("G"));
    ASSERT_FALSE(under.isEmpty());
    EXPECT_EQ(under.first(), (GoalMetaPart{true, QStringLiteral("Testing")}));
    EXPECT_EQ(under.last().text, QStringLiteral("Serves Untitled goal")) << "the row's parent and milestones left out";
    EXPECT_EQ(goalMetaParts(strategy).last().text, QStringLiteral("Serves Grow, Untitled goal"));

    const Goal milestone = goalOf({{"planning_role", "milestone"}, {"planning", {{"type", "outcome"}}}});
    EXPECT_EQ(goalMetaParts(milestone).first().text, QStringLiteral("Outcome"));

    const Json three = Json::array({{{"id", "a"}, {"role", "goal"}}, {{"id", "b"}, {"role", "goal"}},
                                    {{"id", "c"}, {"role", "strategy"}}});
    EXPECT_EQ(goalMetaParts(goalOf({{"planning_role", "project"}, {"parents", three}})).last().text,
              QStringLiteral("Feeds 3 goals"));
    const QList<GoalMetaPart> oneParent =
        goalMetaParts(goalOf({{"planning_role", "project"}, {"parents", Json::array({three[0]})}}));
    for (const GoalMetaPart& part : oneParent)
        EXPECT_FALSE(part.text.startsWith(QStringLiteral("Feeds")));

    Goal progressOnly = goalOf({{"planning_role", "goal"}, {"progress", {{"total", 5}, {"dropped", 5}}}});
    EXPECT_EQ(goalMeasure(progressOnly), GoalMeasure{}) << "nothing counted: no measure line";
    progressOnly = goalOf({{"planning_role", "goal"}, {"progress", {{"total", 5}, {"dropped", 1}, {"done", 2}}}});
    EXPECT_EQ(goalMeasure(progressOnly).line, QStringLiteral("2 of 4 done"));
    const GoalMeasure unchecked = goalMeasure(
        goalOf({{"planning_role", "goal"}, {"metric", {{"name", "Deals"}, {"current", 3}, {"target", 10}}}}));
    EXPECT_TRUE(unchecked.hasMetric);
    EXPECT_TRUE(unchecked.needsEvidence);
    EXPECT_EQ(unchecked.checked, QStringLiteral("Needs evidence"));
    EXPECT_EQ(unchecked.target, QStringLiteral("/ 10"));
}

TEST(TaskPersonName, SignedInThenCacheThenAssignment)
{
    Task task = taskFromApiRow(Json{{"id", "t1"}, {"title", "T"},
                                    {"task_assignments", Json::array({{{"id", "a1"}, {"actor_id", "u3"}, {"user_name", "Cy"}}})}},
                                   Instant());
    User me;
    me.id = QStringLiteral("me");
    me.email = QStringLiteral("me@example.com");
    User cached;
    cached.id = QStringLiteral("u2");
    cached.displayName = QStringLiteral("Bo");
    EXPECT_EQ(taskPersonName(QString(), task, cached, me), std::nullopt);
    EXPECT_EQ(taskPersonName(QStringLiteral("me"), task, std::nullopt, me), QStringLiteral("me@example.com"));
    EXPECT_EQ(taskPersonName(QStringLiteral("u2"), task, cached, me), QStringLiteral("Bo"));
    EXPECT_EQ(taskPersonName(QStringLiteral("u3"), task, std::nullopt, me), QStringLiteral("Cy"));
    EXPECT_EQ(taskPersonName(QStringLiteral("u4"), task, std::nullopt, me), std::nullopt);
}

} // namespace tolvik
