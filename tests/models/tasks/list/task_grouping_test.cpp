#include "models/tasks/list/task_grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tolvik {
namespace {

Task groupingTask(const char* id, std::function<void(Task&)> edit = {})
{
    Task task;
    task.edit().id = QString::fromUtf8(id);
    task.edit().title = task->id;
    if (edit)
        edit(task);
    return task;
}

TaskAssignment groupingAssignee(const char* userId, std::optional<QString> name = std::nullopt,
                                std::optional<QString> avatar = std::nullopt)
{
    TaskAssignment assignment;
    assignment.actorId = QString::fromUtf8(userId);
    assignment.userName = std::move(name);
    assignment.userAvatar = std::move(avatar);
    return assignment;
}

Team groupingTeam(const char* id, const char* name)
{
    Team team;
    team.id = QString::fromUtf8(id);
    team.name = QString::fromUtf8(name);
    return team;
}

QStringList groupingIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids << task->id;
    return ids;
}

QStringList groupingTitles(const QList<TaskGroup>& groups)
{
    QStringList titles;
    for (const TaskGroup& group : groups)
        titles << group.title;
    return titles;
}

QStringList groupingKeys(const QList<TaskGroup>& groups)
{
    QStringList keys;
    for (const TaskGroup& group : groups)
        keys << group.key;
    return keys;
}

const TaskGroup& groupingGroupKeyed(const QList<TaskGroup>& groups, const QString& key)
{
    for (const TaskGroup& group : groups) {
        if (group.key == key)
            return group;
    }
    throw std::runtime_error("no group " + key.toStdString());
}

QList<Task> groupingAssigneeTasks()
{
    return {groupingTask("t1", [](Task& t) { t.edit().questTeam = {groupingAssignee("zoe", QStringLiteral("  Zoe "))}; }),
            groupingTask("t2", [](Task& t) { t.edit().questTeam = {groupingAssignee("me", QStringLiteral("Mia"))}; }),
            groupingTask("t3"),
            // Only the first assignee counts.
            groupingTask("t4",
                         [](Task& t) {
                             t.edit().questTeam = {groupingAssignee("ann", QStringLiteral("Ann"), QStringLiteral("ann.png")),
                                            groupingAssignee("zoe", QStringLiteral("Zoe"))};
                         }),
            groupingTask("t5", [](Task& t) { t.edit().questTeam = {groupingAssignee("ghost", QStringLiteral("  "))}; })};
}

TEST(TaskGrouping, AssigneeGroupsPutUnassignedLastAndTitleMeOnlyForAKnownUser)
{
    GroupingContext context;
    context.currentUserId = QStringLiteral("me");
    const QList<TaskGroup> groups = groupTasks(groupingAssigneeTasks(), TaskGroupBy::assignee, context);
    EXPECT_EQ(groupingTitles(groups), (QStringList{"Ann", "Me", "Unknown user", "Zoe", "Unassigned"}));
    EXPECT_EQ(groupingKeys(groups), (QStringList{"ann", "me", "ghost", "zoe", "__none__"}));

    const TaskGroup& zoe = groupingGroupKeyed(groups, QStringLiteral("zoe"));
    EXPECT_EQ(groupingIds(zoe.tasks), QStringList{"t1"}); // t4 lists Zoe second
    EXPECT_EQ(zoe.meta.userName, QStringLiteral("Zoe"));
    EXPECT_EQ(zoe.groupBy, TaskGroupBy::assignee);
    const TaskGroup& ann = groupingGroupKeyed(groups, QStringLiteral("ann"));
    EXPECT_EQ(ann.meta.userId, QStringLiteral("ann"));
    EXPECT_EQ(ann.meta.userAvatar, QStringLiteral("ann.png"));
    EXPECT_FALSE(groupingGroupKeyed(groups, QStringLiteral("ghost")).meta.userName.has_value());
    const TaskGroup& unassigned = groups.constLast();
    EXPECT_EQ(unassigned.meta, TaskGroupMeta{});

    context.currentUserId.reset();
    EXPECT_EQ(groupingTitles(groupTasks(groupingAssigneeTasks(), TaskGroupBy::assignee, context)),
              (QStringList{"Ann", "Mia", "Unknown user", "Zoe", "Unassigned"}));
}

TEST(TaskGrouping, StatusAndPriorityGroupsFollowTheirFixedOrder)
{
    const QList<Task> tasks = {
        groupingTask("a", [](Task& t) { t.edit().status = TaskStatus::done; t.edit().priority = TaskPriority::none; }),
        groupingTask("b", [](Task& t) { t.edit().status = TaskStatus::backlog; t.edit().priority = TaskPriority::urgent; }),
        groupingTask("c", [](Task& t) { t.edit().status = TaskStatus::inProgress; t.edit().priority = TaskPriority::low; }),
        groupingTask("d", [](Task& t) { t.edit().status = TaskStatus::done; t.edit().priority = TaskPriority::high; })};
    const QList<TaskGroup> byStatus = groupTasks(tasks, TaskGroupBy::status, {});
    EXPECT_EQ(groupingKeys(byStatus), (QStringList{"backlog", "in_progress", "done"}));
    EXPECT_EQ(groupingTitles(byStatus), (QStringList{"Backlog", "In Progress", "Done"}));
    EXPECT_EQ(groupingIds(byStatus[2].tasks), (QStringList{"a", "d"}));
    EXPECT_EQ(byStatus[2].meta.status, TaskStatus::done);

    const QList<TaskGroup> byPriority = groupTasks(tasks, TaskGroupBy::priority, {});
    EXPECT_EQ(groupingKeys(byPriority), (QStringList{"urgent", "high", "low", "none"}));
    EXPECT_EQ(byPriority[0].meta.priority, TaskPriority::urgent);
}

TEST(TaskGrouping, StatusScaffoldGivesFiveColumnsAndNeverCancelled)
{
    const QList<Task> tasks = {groupingTask("a", [](Task& t) { t.edit().status = TaskStatus::testing; }),
                               groupingTask("b", [](Task& t) { t.edit().status = TaskStatus::todo; })};
    QList<TaskGroup> groups = groupTasks(tasks, TaskGroupBy::status, {});
    EXPECT_FALSE(groupingKeys(groups).contains("cancelled"));
    TaskGroup cancelled;
    cancelled.key = QStringLiteral("cancelled");
    cancelled.groupBy = TaskGroupBy::status;
    cancelled.meta.status = TaskStatus::cancelled;
    groups.append(cancelled);

    const QList<TaskGroup> columns = withStatusScaffold(groups);
    EXPECT_EQ(groupingKeys(columns), (QStringList{"backlog", "todo", "in_progress", "testing", "done"}));
    EXPECT_EQ(groupingTitles(columns), (QStringList{"Backlog", "To Do", "In Progress", "Testing", "Done"}));
    EXPECT_EQ(groupingIds(columns[1].tasks), QStringList{"b"});
    EXPECT_EQ(groupingIds(columns[3].tasks), QStringList{"a"});
    EXPECT_TRUE(columns[0].tasks.isEmpty());
    EXPECT_EQ(columns[0].meta.status, TaskStatus::backlog);
    EXPECT_EQ(columns[4].groupBy, TaskGroupBy::status);
    EXPECT_EQ(withStatusScaffold({}).size(), 5);
}

TEST(TaskGrouping, ProjectGroupsWalkToTheNearestProjects)
{
    const auto project = [](const char* id, const char* title, QStringList parents = {}) {
        return groupingTask(id, [&](Task& t) {
            t.edit().title = QString::fromUtf8(title);
            t.edit().planningRole = TaskPlanningRole::project;
            t.edit().parentLinkIds = parents;
        });
    };
    const auto plain = [](const char* id, QStringList parents) {
        return groupingTask(id, [&](Task& t) { t.edit().parentLinkIds = parents; });
    };
    const QList<Task> all = {
        project("pz", "Zeta"),
        project("pa", " Alpha "),
        project("pb", "  "),
        project("inner", "Inner", {"pz"}), // a project inside a project groups only under itself
        plain("m1", {"m2"}),               // m1 and m2 are each other's parent
        plain("m2", {"m1", "pz"}),
        plain("t1", {"m1"}),
        plain("t2", {"pz", "pa"}),
        plain("t3", {"missing"}),
        plain("t4", {"inner"}),
        plain("t5", {"pz"}),
    };
    GroupingContext context;
    context.tasks = all;
    // The store's resolved parents win over the task's own links.
    context.parentMissionsByTask.insert(QStringLiteral("t5"), QStringList{"pb"});

    const QList<Task> listed = {all[3], all[6], all[7], all[8], all[9], all[10]};
    const QList<TaskGroup> groups = groupTasks(listed, TaskGroupBy::project, context);
    EXPECT_EQ(groupingTitles(groups), (QStringList{" Alpha ", "Inner", "Untitled", "Zeta", "Uncategorised"}));
    EXPECT_EQ(groupingIds(groupingGroupKeyed(groups, "pz").tasks), (QStringList{"t1", "t2"}));
    EXPECT_EQ(groupingIds(groupingGroupKeyed(groups, "pa").tasks), QStringList{"t2"});
    EXPECT_EQ(groupingIds(groupingGroupKeyed(groups, "inner").tasks), (QStringList{"inner", "t4"}));
    EXPECT_EQ(groupingIds(groupingGroupKeyed(groups, "pb").tasks), QStringList{"t5"});
    EXPECT_EQ(groupingIds(groups.constLast().tasks), QStringList{"t3"});
    EXPECT_EQ(groupingGroupKeyed(groups, "pa").meta.projectId, QStringLiteral("pa"));
    EXPECT_EQ(groups.constLast().meta, TaskGroupMeta{});
}

TEST(TaskGrouping, TeamGroupsNameTeamsFromTheContext)
{
    GroupingContext context;
    context.teams = {groupingTeam("s2", "Design"), groupingTeam("s1", "Design"), groupingTeam("s3", "Old"),
                     groupingTeam("s3", " Ops "), groupingTeam("s4", "")};
    const auto inTeam = [](const char* id, const char* team) {
        return groupingTask(id, [&](Task& t) { t.edit().subTeamId = QString::fromUtf8(team); });
    };
    const QList<Task> tasks = {groupingTask("t0"), inTeam("t1", "s2"), inTeam("t2", "s1"), inTeam("t3", "s3"),
                               inTeam("t4", "s4"), inTeam("t5", "gone")};
    const QList<TaskGroup> groups = groupTasks(tasks, TaskGroupBy::team, context);
    // Alike titles fall back to the ids; the catch-all comes last.
    EXPECT_EQ(groupingKeys(groups), (QStringList{"s1", "s2", "s3", "gone", "s4", "__none__"}));
    EXPECT_EQ(groupingTitles(groups), (QStringList{"Design", "Design", "Ops", "Unknown team", "Unknown team", "No team"}));
    EXPECT_EQ(groups[0].meta.teamId, QStringLiteral("s1"));
}

TEST(TaskGrouping, EmptyListsHaveNoGroupsAndGroupingNoneIsOneFlatGroup)
{
    for (TaskGroupBy groupBy : {TaskGroupBy::status, TaskGroupBy::priority, TaskGroupBy::project, TaskGroupBy::team,
                                TaskGroupBy::assignee, TaskGroupBy::none})
        EXPECT_TRUE(groupTasks({}, groupBy, {}).isEmpty()) << wireValue(groupBy).toStdString();

    const QList<Task> tasks = {groupingTask("b", [](Task& t) { t.edit().position = 2; }),
                               groupingTask("a", [](Task& t) { t.edit().position = 1; })};
    const QList<TaskGroup> flat = groupTasks(tasks, TaskGroupBy::none, {});
    ASSERT_EQ(flat.size(), 1);
    EXPECT_EQ(flat[0].key, QStringLiteral("all"));
    EXPECT_EQ(flat[0].title, QStringLiteral("All tasks"));
    EXPECT_EQ(groupingIds(flat[0].tasks), (QStringList{"a", "b"}));
    EXPECT_EQ(flat[0].meta, TaskGroupMeta{});
}

TEST(TaskGrouping, ByPositionPutsTasksWithoutOneLastInInputOrder)
{
    const auto at = [](const char* id, std::optional<double> position) {
        return groupingTask(id, [&](Task& t) { t.edit().position = position; });
    };
    const QList<Task> tasks = {at("n2", std::nullopt), at("c", 3), at("b", 1), at("n1", std::nullopt),
                               at("a", 1), at("nan", std::nan(""))};
    EXPECT_EQ(groupingIds(byPosition(tasks)), (QStringList{"a", "b", "c", "n2", "n1", "nan"}));
    EXPECT_EQ(groupingIds(tasks), (QStringList{"n2", "c", "b", "n1", "a", "nan"}));
}

TEST(TaskGrouping, TaskTreeEndsACycleAfterOneRepetition)
{
    const Task a = groupingTask("a");
    const Task b = groupingTask("b");
    const Task c = groupingTask("c");
    // a is b's child and b is a's child: a is its own grandparent.
    const QHash<QString, QList<Task>> children = {{"a", {b, c}}, {"b", {a}}};
    const std::vector<TaskTreeNode> tree = buildTaskTree({a, c}, children);
    ASSERT_EQ(tree.size(), 2u);
    const TaskTreeNode& top = tree[0];
    EXPECT_EQ(top.task->id, "a");
    EXPECT_EQ(top.depth, 0);
    ASSERT_EQ(top.children.size(), 2u);
    const TaskTreeNode& bNode = top.children[0];
    EXPECT_EQ(bNode.task->id, "b");
    EXPECT_EQ(bNode.depth, 1);
    ASSERT_EQ(bNode.children.size(), 1u);
    EXPECT_EQ(bNode.children[0].task->id, "a");
    EXPECT_EQ(bNode.children[0].depth, 2);
    EXPECT_TRUE(bNode.children[0].children.empty());
    EXPECT_EQ(top.children[1].task->id, "c");
    EXPECT_TRUE(tree[1].children.empty());
    EXPECT_EQ(tree[1].depth, 0);
}

TEST(TaskGrouping, TaskTreeOfALongChainDoesNotRunOutOfStack)
{
    constexpr int depth = 20000;
    QHash<QString, QList<Task>> children;
    for (int i = 0; i + 1 < depth; ++i)
        children.insert(QString::number(i), {groupingTask(QString::number(i + 1).toUtf8().constData())});
    const std::vector<TaskTreeNode> tree = buildTaskTree({groupingTask("0")}, children);
    const TaskTreeNode* node = &tree.at(0);
    int levels = 1;
    while (!node->children.empty()) {
        node = &node->children.front();
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->depth, depth - 1);
    EXPECT_EQ(node->task->id, QString::number(depth - 1));
}

struct TaskReorderCase
{
    const char* name;
    QList<std::optional<double>> positions; // of siblings s0, s1, ...
    const char* moved;
    std::optional<QString> before;
    QList<PositionWrite> writes;
};

TEST(TaskGrouping, ReorderWritesAsFewPositionsAsItCan)
{
    const double afterOne = std::nextafter(1.0, 2.0);
    const QList<TaskReorderCase> cases = {
        {"third before first", {1, 2, 3}, "s2", QStringLiteral("s0"), {{"s2", 0}}},
        {"first to the end", {1, 2, 3}, "s0", std::nullopt, {{"s0", 4}}},
        {"third before second", {1, 2, 3}, "s2", QStringLiteral("s1"), {{"s2", 1.5}}},
        {"before its own successor", {1, 2, 3}, "s0", QStringLiteral("s1"), {}},
        {"last to the end", {1, 2, 3}, "s2", std::nullopt, {}},
        {"before itself", {1, 2, 3}, "s1", QStringLiteral("s1"), {}},
        {"before a task that is no sibling", {1, 2, 3}, "s0", QStringLiteral("elsewhere"), {}},
        {"a moved task that is no sibling", {1, 2, 3}, "elsewhere", QStringLiteral("s0"), {}},
        {"duplicate renumbers only the changed", {1, 1, 2}, "s0", std::nullopt, {{"s0", 3}}},
        {"duplicate apart from the move", {1, 2, 2, 4}, "s3", QStringLiteral("s2"), {{"s3", 3}, {"s2", 4}}},
        {"missing position renumbers", {1, std::nullopt, 3}, "s2", QStringLiteral("s1"), {{"s2", 2}, {"s1", 3}}},
        {"adjacent doubles renumber", {1, afterOne, 5}, "s2", QStringLiteral("s1"), {{"s2", 2}, {"s1", 3}}},
    };
    for (const TaskReorderCase& c : cases) {
        QList<Task> siblings;
        for (qsizetype i = 0; i < c.positions.size(); ++i) {
            siblings << groupingTask(QStringLiteral("s%1").arg(i).toUtf8().constData(),
                                     [&](Task& t) { t.edit().position = c.positions[i]; });
        }
        const QList<PositionWrite> writes = reorderWrites(siblings, QString::fromUtf8(c.moved), c.before);
        QStringList got;
        for (const PositionWrite& write : writes)
            got << write.toString();
        QStringList want;
        for (const PositionWrite& write : c.writes)
            want << write.toString();
        EXPECT_EQ(writes, c.writes) << c.name << ": " << got.join(", ").toStdString() << " want "
                                    << want.join(", ").toStdString();
    }
}

TEST(TaskGrouping, PositionWritesCompareByValue)
{
    EXPECT_EQ((PositionWrite{"t1", 1.5}).toString(), QStringLiteral("PositionWrite(t1, 1.5)"));
    EXPECT_EQ((PositionWrite{"t1", 4}).toString(), QStringLiteral("PositionWrite(t1, 4)"));
    // Numerically equal writes are equal and so hash alike.
    EXPECT_EQ((PositionWrite{"t1", 0.0}), (PositionWrite{"t1", -0.0}));
    EXPECT_EQ(qHash(PositionWrite{"t1", 0.0}), qHash(PositionWrite{"t1", -0.0}));
    EXPECT_NE((PositionWrite{"t1", 1}), (PositionWrite{"t2", 1}));
    EXPECT_NE(qHash(PositionWrite{"t1", 1}), qHash(PositionWrite{"t1", 2}));
}

} // namespace
} // namespace tolvik
