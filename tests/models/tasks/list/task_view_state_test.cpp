#include "models/tasks/list/task_view_state.h"

#include "models/tasks/list/task_view_sync.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

TEST(TaskViewState, GroupingReadsNeverRestoreProjectOrARepeatedSubgroup)
{
    struct Case
    {
        Json json;
        TaskGroupBy groupBy;
        TaskGroupBy subgroupBy;
    };
    const Case cases[] = {
        {{{"groupBy", "project"}, {"subgroupBy", "priority"}}, TaskGroupBy::none, TaskGroupBy::none},
        {{{"groupBy", "priority"}, {"subgroupBy", "priority"}}, TaskGroupBy::priority, TaskGroupBy::none},
        {{{"groupBy", "team"}, {"subgroupBy", "project"}}, TaskGroupBy::team, TaskGroupBy::none},
        {{{"groupBy", "assignee"}, {"subgroupBy", "status"}}, TaskGroupBy::assignee, TaskGroupBy::status},
        {{{"groupBy", "Status"}, {"subgroupBy", "team"}}, TaskGroupBy::status, TaskGroupBy::team},
        {{{"groupBy", 2}, {"subgroupBy", "status"}}, TaskGroupBy::status, TaskGroupBy::none},
        {{{"groupBy", "none"}, {"subgroupBy", "team"}}, TaskGroupBy::none, TaskGroupBy::none},
    };
    for (const Case& c : cases) {
        const TaskViewState state = taskViewStateFromJson(c.json);
        EXPECT_EQ(state.groupBy, c.groupBy) << c.json.dump();
        EXPECT_EQ(state.subgroupBy, c.subgroupBy) << c.json.dump();
    }
}

TEST(TaskViewState, EachKeyFallsBackOnItsOwn)
{
    EXPECT_EQ(taskViewStateFromJson(Json::array()), TaskViewState());
    EXPECT_EQ(taskViewStateFromJson(Json()), TaskViewState());
    EXPECT_EQ(TaskViewState().collapsedGroupKeys, (QSet<QString>{"done", "cancelled"}));

    const TaskViewState odd = taskViewStateFromJson(Json{{"viewMode", "Board"},
                                                         {"filtersOpen", "true"},
                                                         {"filters", {{"assignee", 4}, {"search", "x"}}},
                                                         {"collapsedGroupKeys", Json::array()}});
    EXPECT_EQ(odd.viewMode, TaskViewMode::list);
    EXPECT_FALSE(odd.filtersOpen);
    EXPECT_EQ(odd.filters.assignee, TaskAssigneeFilter::myIssues);
    EXPECT_EQ(odd.filters.search, QStringLiteral("x"));
    EXPECT_TRUE(odd.collapsedGroupKeys.isEmpty());

    const TaskViewState read = taskViewStateFromJson(Json{{"viewMode", "kanban"},
                                                          {"filtersOpen", true},
                                                          {"filters", "not an object"},
                                                          {"collapsedGroupKeys", Json::array({"todo", 3, "high"})}});
    EXPECT_EQ(read.viewMode, TaskViewMode::kanban);
    EXPECT_TRUE(read.filtersOpen);
    EXPECT_EQ(read.filters, TaskFilters());
    EXPECT_EQ(read.collapsedGroupKeys, (QSet<QString>{"todo", "high"}));
    EXPECT_EQ(taskViewStateFromJson(Json{{"collapsedGroupKeys", "done"}}).collapsedGroupKeys,
              defaultCollapsedTaskGroupKeys());
}

TEST(TaskViewState, MergeKeepsWhatItDoesNotKnowAndDropsTheOlderPersonKey)
{
    const Json stored{{"listCollapsed", true},
                      {"future", {{"a", 1}}},
                      {"viewMode", "graph"},
                      {"filters", {{"assigneeUserId", "u7"}, {"laneFilter", "x"}, {"search", "old"}}}};
    TaskViewState state;
    state.filters = TaskFilters().copyWith({.search = QStringLiteral("new"), .assigneeUserId = QStringLiteral("u2")});
    state.groupBy = TaskGroupBy::assignee;
    state.subgroupBy = TaskGroupBy::priority;
    state.viewMode = TaskViewMode::tabs;
    state.filtersOpen = true;
    state.collapsedGroupKeys = {QStringLiteral("todo"), QStringLiteral("backlog")};

    const Json merged = mergeTaskViewState(stored, state);
    EXPECT_EQ(merged.dump(),
              R"({"listCollapsed":true,"future":{"a":1},"viewMode":"tabs","filters":{"laneFilter":"x","search":"new",)"
              R"("status":"all","priority":"all","assignee":"user:u2","visibility":"all","cycleId":"all",)"
              R"("sortField":"created_at","sortDirection":"desc"},"groupBy":"assignee","subgroupBy":"priority",)"
              R"("filtersOpen":true,"collapsedGroupKeys":["backlog","todo"]})");
    EXPECT_EQ(taskViewStateFromJson(merged), state);
    EXPECT_EQ(qHash(taskViewStateFromJson(merged)), qHash(state));
    EXPECT_EQ(taskViewStateFromJson(mergeTaskViewState(Json("junk"), TaskViewState())), TaskViewState());
}

TEST(TaskViewState, ListCollapsedIsTrueOnlyForTheBooleanAndItsWriteKeepsTheRest)
{
    EXPECT_TRUE(taskListCollapsedFromJson(Json{{"listCollapsed", true}}));
    EXPECT_FALSE(taskListCollapsedFromJson(Json{{"listCollapsed", "true"}}));
    EXPECT_FALSE(taskListCollapsedFromJson(Json{{"listCollapsed", 1}}));
    EXPECT_FALSE(taskListCollapsedFromJson(Json::array()));

    const Json written = withTaskListCollapsed(Json{{"viewMode", "kanban"}}, true);
    EXPECT_EQ(written, (Json{{"viewMode", "kanban"}, {"listCollapsed", true}}));
    EXPECT_EQ(taskViewStateFromJson(written).viewMode, TaskViewMode::kanban);
    EXPECT_EQ(withTaskListCollapsed(Json(), false), (Json{{"listCollapsed", false}}));
}

TEST(TaskViewState, WireValuesAndLabels)
{
    for (int i = 0; i <= int(TaskGroupBy::none); ++i)
        EXPECT_EQ(taskGroupByFromString(wireValue(TaskGroupBy(i))), TaskGroupBy(i));
    for (int i = 0; i <= int(TaskViewMode::graph); ++i)
        EXPECT_EQ(taskViewModeFromString(wireValue(TaskViewMode(i))), TaskViewMode(i));
    EXPECT_EQ(wireValue(TaskViewMode::tabs), QStringLiteral("tabs"));
    EXPECT_EQ(displayName(TaskViewMode::tabs), QStringLiteral("Split"));
    EXPECT_EQ(displayName(TaskViewMode::kanban), QStringLiteral("Board"));
    EXPECT_EQ(taskViewModeFromString(u"Split"), TaskViewMode::list);
    EXPECT_EQ(taskGroupByFromString(u""), TaskGroupBy::status);
    EXPECT_EQ(taskViewStatePreference().key(), QStringLiteral("tasks.view-state"));
    EXPECT_EQ(taskViewStatePreference().read(Json{{"tasks.view-state", "text"}}), Json::object());
}

TEST(TaskViewSync, ATaskPageOnAWideWindowSplitsOncePerTask)
{
    const std::optional<QString> none;
    const std::optional<QString> t1 = QStringLiteral("t1");
    const std::optional<QString> t2 = QStringLiteral("t2");
    struct Case
    {
        const char* name;
        std::optional<QString> remembered, path;
        bool desktop, shouldSplit;
        TaskViewSyncState expected;
    };
    const Case cases[] = {
        {"first opening", none, t1, true, true, {t1, true}},
        {"same task again", t1, t1, true, true, {t1, false}},
        {"another task", t1, t2, true, true, {t2, true}},
        {"already split", none, t1, true, false, {t1, false}},
        {"narrow window", none, t1, false, true, {none, false}},
        {"narrow keeps the remembered one", t2, t1, false, true, {t2, false}},
        {"left the task", t1, none, true, true, {none, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskViewSyncStep(c.remembered, c.path, c.desktop, c.shouldSplit), c.expected) << c.name;

    // Leaving and reopening the same task splits again.
    TaskViewSyncState state = taskViewSyncStep(none, t1, true, true);
    state = taskViewSyncStep(state.openTaskId, none, true, true);
    EXPECT_TRUE(taskViewSyncStep(state.openTaskId, t1, true, true).showSplit);
}

TEST(TaskViewSync, TheOlderDeviceCopyReadsAsAnObjectOrNothing)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const QString key = QStringLiteral("brisko:tasks:view-state:u1");
    const auto read = [&] { return test::waitForTask(readLegacyTaskViewState(prefs, QStringLiteral("u1"))); };

    EXPECT_FALSE(read()) << "absent";
    prefs.setString(key, QString());
    EXPECT_FALSE(read()) << "empty";
    prefs.setString(key, QStringLiteral("{\"viewMode\":"));
    EXPECT_FALSE(read()) << "not JSON";
    prefs.setString(key, QStringLiteral("[1]"));
    EXPECT_FALSE(read()) << "not an object";
    prefs.setInt(key, 3);
    EXPECT_FALSE(read()) << "not a text";

    prefs.setString(key, QStringLiteral("{\"viewMode\":\"kanban\"}"));
    prefs.setString(QStringLiteral("brisko:tasks:view-state:u2"), QStringLiteral("{}"));
    EXPECT_EQ(read(), (Json{{"viewMode", "kanban"}}));

    test::waitForTask(clearLegacyTaskViewState(prefs, QStringLiteral("u1")));
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_TRUE(prefs.contains(QStringLiteral("brisko:tasks:view-state:u2")));
    test::waitForTask(clearLegacyTaskViewState(prefs, QStringLiteral("u1")));
}

} // namespace
} // namespace tolvik
