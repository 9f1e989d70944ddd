#include "providers/tasks/store/task_notifier.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {
namespace {

Task derivedListTask(const QString& id, qint64 createdSeconds)
{
    Task task;
    task.edit().id = id;
    task.edit().title = id;
    task.edit().createdAt = Instant::fromSeconds(createdSeconds);
    task.edit().createdBy = QStringLiteral("someone");
    return task;
}

TaskParentLink derivedListLink(const QString& parentId, std::optional<TaskPlanningRole> role)
{
    TaskParentLink link;
    link.parentId = parentId;
    link.parentPlanningRole = role;
    return link;
}

Task derivedListChild(const QString& id, qint64 createdSeconds, const QList<TaskParentLink>& links)
{
    Task task = derivedListTask(id, createdSeconds);
    QStringList parents;
    for (const TaskParentLink& link : links)
        parents.append(link.parentId);
    task.edit().parentLinkIds = parents;
    task.edit().parentLinks = links;
    return task;
}

void derivedListAssign(Task& task, const QString& userId)
{
    TaskAssignment assignment;
    assignment.actorId = userId;
    task.edit().questTeam.append(assignment);
}

QStringList derivedListIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

TEST(TaskDerivedLists, WhichRowsStandAtTheTopLevelAndWhichAreListedAtAll)
{
    Task project = derivedListChild(QStringLiteral("project"), 7, {derivedListLink(QStringLiteral("top"), {})});
    project.edit().planningRole = TaskPlanningRole::project;
    Task goal = derivedListTask(QStringLiteral("goalRow"), 8);
    goal.edit().planningRole = TaskPlanningRole::goal;
    Task milestone = derivedListTask(QStringLiteral("milestone"), 9);
    milestone.edit().skillTags = QStringList{QStringLiteral("design"), QStringLiteral("_milestone")};
    // Its own links name a goal, but the store's resolved parents put it under a task.
    Task resolved = derivedListChild(QStringLiteral("resolved"), 10,
                                     {derivedListLink(QStringLiteral("g"), TaskPlanningRole::goal)});
    Task unlinked = derivedListTask(QStringLiteral("unlinked"), 11);
    unlinked.edit().parentLinkIds = QStringList{QStringLiteral("g")};

    struct Row
    {
        Task task;
        bool standing;
    };
    const std::vector<Row> rows{
        {derivedListTask(QStringLiteral("top"), 1), true},
        {derivedListChild(QStringLiteral("underGoal"), 2, {derivedListLink(QStringLiteral("g"), TaskPlanningRole::goal)}),
         true},
        {derivedListChild(QStringLiteral("underPlanning"), 3,
                          {derivedListLink(QStringLiteral("s"), TaskPlanningRole::strategy),
                           derivedListLink(QStringLiteral("m"), TaskPlanningRole::milestone)}),
         true},
        {derivedListChild(QStringLiteral("underTask"), 4, {derivedListLink(QStringLiteral("top"), {})}), false},
        {derivedListChild(QStringLiteral("underGoalAndTask"), 5,
                          {derivedListLink(QStringLiteral("g"), TaskPlanningRole::goal),
                           derivedListLink(QStringLiteral("top"), {})}),
         false},
        {project, true},
        {goal, false},
        {resolved, false},
        {unlinked, false},
    };

    TaskState state;
    state.filters.assignee = TaskAssigneeFilter::all;
    state.parentMissionsByTask = {{QStringLiteral("resolved"), QStringList{QStringLiteral("top")}}};
    QStringList expectedStanding;
    for (const Row& row : rows) {
        state.tasks.append(row.task);
        EXPECT_EQ(isTasksRoot(row.task, state.parentMissionsByTask), row.standing) << row.task->id.toStdString();
        if (row.standing)
            expectedStanding.append(row.task->id);
    }
    state.tasks.append(milestone);

    EXPECT_FALSE(derivedListIds(state._listRows()).contains(QStringLiteral("milestone")))
        << "a milestone is never listed";
    EXPECT_EQ(state._listRows().size(), qsizetype(rows.size()));
    EXPECT_EQ(derivedListIds(state._standingRows()), expectedStanding);
    EXPECT_EQ(state.standingTaskCount(), expectedStanding.size());
    // Every assignee and newest first: the standing rows in reverse order of creation.
    QStringList newestFirst = expectedStanding;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(derivedListIds(state.flatFilteredTasks()), newestFirst);
    EXPECT_EQ(derivedListIds(state.filteredTasks()), newestFirst);
    EXPECT_FALSE(state.myIssuesTree());
}

TEST(TaskDerivedLists, ALensOfTemplatesListsTheTemplatesWithItsOwnFilters)
{
    TaskState state;
    state.tasks = {derivedListTask(QStringLiteral("task"), 1)};
    state.templates = {derivedListTask(QStringLiteral("template"), 2)};
    state.currentUserId = QStringLiteral("me");
    state.filters.assignee = TaskAssigneeFilter::myIssues;
    EXPECT_EQ(derivedListIds(state.lensRows()), QStringList{"task"});
    EXPECT_TRUE(state.flatFilteredTasks().isEmpty()) << "nothing of the tasks is the user's";

    state.lens = TaskLens::templates;
    EXPECT_EQ(derivedListIds(state.lensRows()), QStringList{"template"});
    // The lens offers no assignee filter, so the user's own-issues filter does not narrow it.
    EXPECT_FALSE(state.myIssuesTree());
    EXPECT_EQ(derivedListIds(state.filteredTasks()), QStringList{"template"});
}

TEST(TaskDerivedLists, OwnIssuesAreShownUnderTheAncestorsTheyNeed)
{
    const QString me = QStringLiteral("me");
    Task parent = derivedListTask(QStringLiteral("parent"), 1);
    Task child = derivedListChild(QStringLiteral("child"), 2, {derivedListLink(QStringLiteral("parent"), {})});
    derivedListAssign(child, me);
    Task other = derivedListTask(QStringLiteral("other"), 3);
    Task mine = derivedListTask(QStringLiteral("mine"), 4);
    derivedListAssign(mine, me);
    Task mineMilestone = derivedListTask(QStringLiteral("mineMilestone"), 5);
    derivedListAssign(mineMilestone, me);
    mineMilestone.edit().skillTags = QStringList{QStringLiteral("_milestone")};

    TaskState state;
    state.currentUserId = me;
    state.filters.assignee = TaskAssigneeFilter::myIssues;
    state.tasks = {parent, child, other, mine, mineMilestone};

    const std::optional<MyIssuesTree<Task>> tree = state.myIssuesTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(derivedListIds(tree->roots), (QStringList{"parent", "mine"}));
    EXPECT_EQ(derivedListIds(tree->children.value(QStringLiteral("parent"))), QStringList{"child"});
    EXPECT_EQ(tree->muted, QStringList{"parent"}) << "the unmatched parent is there only to place the child";
    // The top rows in the filters' order (newest first); the flat list has only the standing match.
    EXPECT_EQ(derivedListIds(state.filteredTasks()), (QStringList{"mine", "parent"}));
    EXPECT_EQ(derivedListIds(state.flatFilteredTasks()), QStringList{"mine"});

    state.filters.sortDirection = TaskSortDirection::asc;
    EXPECT_EQ(derivedListIds(state.filteredTasks()), (QStringList{"parent", "mine"}));
    // The store's resolved parents win over the task's own: placed elsewhere, the child stands alone.
    state.parentMissionsByTask = {{QStringLiteral("child"), QStringList{QStringLiteral("gone")}}};
    EXPECT_EQ(derivedListIds(state.filteredTasks()), (QStringList{"child", "mine"}));
    EXPECT_TRUE(state.myIssuesTree()->muted.isEmpty());
}

} // namespace
} // namespace tolvik
