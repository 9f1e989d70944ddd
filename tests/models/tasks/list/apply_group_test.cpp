#include "models/tasks/list/apply_group.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace tolvik {
namespace {

using test::waitForTask;

QString applyText(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("-"));
}

// Records each write as one line and answers it with `answer`.
class RecordingGroupWrites final : public TaskGroupWrites
{
public:
    std::optional<QString> signedInUserId() const override { return user; }
    QCoro::Task<bool> updateTaskStatus(QString taskId, TaskStatus status) override
    {
        writes << QStringLiteral("status %1 %2").arg(taskId, wireValue(status));
        co_return answer;
    }
    QCoro::Task<bool> updateTaskPriority(QString taskId, TaskPriority priority) override
    {
        writes << QStringLiteral("priority %1 %2").arg(taskId, wireValue(priority));
        co_return answer;
    }
    QCoro::Task<bool> setSubTeamId(QString taskId, std::optional<QString> teamId) override
    {
        writes << QStringLiteral("team %1 %2").arg(taskId, applyText(teamId));
        co_return answer;
    }
    QCoro::Task<bool> moveHierarchy(QString taskId, std::optional<QString> fromParentId,
                                    std::optional<QString> toParentId) override
    {
        writes << QStringLiteral("move %1 %2 %3").arg(taskId, applyText(fromParentId), applyText(toParentId));
        co_return answer;
    }
    QCoro::Task<bool> setSoleAssignee(Task task, std::optional<QString> userId, std::optional<QString> userName,
                                      std::optional<QString> userAvatar) override
    {
        writes << QStringLiteral("assign %1 %2 %3 %4")
                      .arg(task->id, applyText(userId), applyText(userName), applyText(userAvatar));
        co_return answer;
    }

    std::optional<QString> user = QStringLiteral("me");
    bool answer = true;
    QStringList writes;
};

TaskAssignment applyAssignee(const char* userId, std::optional<QString> name = std::nullopt)
{
    TaskAssignment assignment;
    assignment.actorId = QString::fromUtf8(userId);
    assignment.userName = std::move(name);
    return assignment;
}

Task applyTask(QList<TaskAssignment> assignees = {})
{
    Task task;
    task.edit().id = QStringLiteral("t1");
    task.edit().questTeam = std::move(assignees);
    return task;
}

// Mirrored from a tracker that syncs back only the title.
Task applyLockedTask()
{
    Task task = applyTask();
    task.edit().source = TaskSource{QStringLiteral("tracker"), {}, {}, {}, {}, {QStringLiteral("title")}};
    return task;
}

TaskGroup applyGroup(TaskGroupBy groupBy, const char* key, std::function<void(TaskGroupMeta&)> meta = {})
{
    TaskGroup group;
    group.key = QString::fromUtf8(key);
    group.groupBy = groupBy;
    if (meta)
        meta(group.meta);
    return group;
}

TEST(ApplyGroup, OnlyGroupsThatStandForAValueTakeATask)
{
    const struct
    {
        TaskGroup group;
        bool can;
    } cases[] = {
        {applyGroup(TaskGroupBy::none, "all"), false},
        {applyGroup(TaskGroupBy::status, "done", [](TaskGroupMeta& m) { m.status = TaskStatus::done; }), true},
        {applyGroup(TaskGroupBy::status, "done"), false},
        {applyGroup(TaskGroupBy::priority, "low", [](TaskGroupMeta& m) { m.priority = TaskPriority::low; }), true},
        {applyGroup(TaskGroupBy::priority, "low"), false},
        {applyGroup(TaskGroupBy::project, "p1", [](TaskGroupMeta& m) { m.projectId = QStringLiteral("p1"); }), true},
        {applyGroup(TaskGroupBy::project, "__none__"), true},
        {applyGroup(TaskGroupBy::project, "p1"), false},
        {applyGroup(TaskGroupBy::team, "__none__"), true},
        {applyGroup(TaskGroupBy::assignee, "__none__"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canAssignToGroup(c.group), c.can) << wireValue(c.group.groupBy).toStdString() << " " << c.group.key.toStdString();

    EXPECT_FALSE(taskMayJoinGroup(applyLockedTask(), TaskGroupBy::status));
    EXPECT_FALSE(taskMayJoinGroup(applyLockedTask(), TaskGroupBy::priority));
    EXPECT_TRUE(taskMayJoinGroup(applyLockedTask(), TaskGroupBy::team));
    EXPECT_TRUE(taskMayJoinGroup(applyTask(), TaskGroupBy::status));
}

TEST(ApplyGroup, ADropWritesTheOnePropertyOfTheGroup)
{
    TaskGroup annGroup = applyGroup(TaskGroupBy::assignee, "ann", [](TaskGroupMeta& m) {
        m.userId = QStringLiteral("ann");
        m.userAvatar = QStringLiteral("ann.png");
    });
    // The name comes from the group's members.
    annGroup.tasks = {applyTask({applyAssignee("bob", QStringLiteral("Bob")), applyAssignee("ann", QStringLiteral("Ann"))})};

    const struct
    {
        const char* name;
        Task task;
        TaskGroup group;
        bool answer;
        QStringList writes;
    } cases[] = {
        {"status", applyTask(),
         applyGroup(TaskGroupBy::status, "done", [](TaskGroupMeta& m) { m.status = TaskStatus::done; }), true,
         {"status t1 done"}},
        {"status locked by the tracker", applyLockedTask(),
         applyGroup(TaskGroupBy::status, "done", [](TaskGroupMeta& m) { m.status = TaskStatus::done; }), false, {}},
        {"priority", applyTask(),
         applyGroup(TaskGroupBy::priority, "low", [](TaskGroupMeta& m) { m.priority = TaskPriority::low; }), true,
         {"priority t1 low"}},
        {"team of a locked task", applyLockedTask(),
         applyGroup(TaskGroupBy::team, "s1", [](TaskGroupMeta& m) { m.teamId = QStringLiteral("s1"); }), true,
         {"team t1 s1"}},
        {"no team", applyTask(), applyGroup(TaskGroupBy::team, "__none__"), true, {"team t1 -"}},
        {"flat group", applyTask(), applyGroup(TaskGroupBy::none, "all"), false, {}},
        {"project", applyTask(),
         applyGroup(TaskGroupBy::project, "p1", [](TaskGroupMeta& m) { m.projectId = QStringLiteral("p1"); }), true,
         {"move t1 - p1"}},
        {"out of its project", applyTask(), applyGroup(TaskGroupBy::project, "__none__"), true, {"move t1 - -"}},
        {"sole assignee already", applyTask({applyAssignee("ann")}), annGroup, true, {}},
        {"one of two assignees", applyTask({applyAssignee("ann"), applyAssignee("bob")}), annGroup, true,
         {"assign t1 ann Ann ann.png"}},
        {"unassigned already", applyTask(), applyGroup(TaskGroupBy::assignee, "__none__"), true, {}},
        {"unassign", applyTask({applyAssignee("ann")}), applyGroup(TaskGroupBy::assignee, "__none__"), true,
         {"assign t1 - - -"}},
    };
    for (const auto& c : cases) {
        RecordingGroupWrites store;
        EXPECT_EQ(waitForTask(applyGroupToTask(c.task, c.group, store)), c.answer) << c.name;
        EXPECT_EQ(store.writes, c.writes) << c.name;
    }
}

TEST(ApplyGroup, ARefusedOrImpossibleWriteAnswersFalse)
{
    const TaskGroup bob = applyGroup(TaskGroupBy::assignee, "bob", [](TaskGroupMeta& m) { m.userId = QStringLiteral("bob"); });
    RecordingGroupWrites signedOut;
    signedOut.user.reset();
    EXPECT_FALSE(waitForTask(applyGroupToTask(applyTask(), bob, signedOut)));
    EXPECT_TRUE(signedOut.writes.isEmpty());

    // A store that refuses the write (and rolls it back) is not answered as a drop that worked.
    const TaskGroup groups[] = {
        applyGroup(TaskGroupBy::status, "done", [](TaskGroupMeta& m) { m.status = TaskStatus::done; }),
        applyGroup(TaskGroupBy::priority, "low", [](TaskGroupMeta& m) { m.priority = TaskPriority::low; }),
        applyGroup(TaskGroupBy::team, "s1", [](TaskGroupMeta& m) { m.teamId = QStringLiteral("s1"); }),
        applyGroup(TaskGroupBy::project, "p1", [](TaskGroupMeta& m) { m.projectId = QStringLiteral("p1"); }),
        bob,
    };
    for (const TaskGroup& group : groups) {
        RecordingGroupWrites refusing;
        refusing.answer = false;
        EXPECT_FALSE(waitForTask(applyGroupToTask(applyTask(), group, refusing))) << group.key.toStdString();
        EXPECT_EQ(refusing.writes.size(), 1) << group.key.toStdString();
    }
}

TEST(ApplyGroup, GroupsApplyInOrderAndStopAtTheFirstFailure)
{
    const TaskGroup status = applyGroup(TaskGroupBy::status, "done", [](TaskGroupMeta& m) { m.status = TaskStatus::done; });
    const TaskGroup team = applyGroup(TaskGroupBy::team, "s1", [](TaskGroupMeta& m) { m.teamId = QStringLiteral("s1"); });
    const TaskGroup flat = applyGroup(TaskGroupBy::none, "all");

    QStringList applied;
    QStringList refuse;
    const auto apply = [&](TaskGroup group) -> QCoro::Task<bool> {
        applied << group.key;
        co_return !refuse.contains(group.key);
    };
    EXPECT_TRUE(waitForTask(applyTaskGroupsInOrder({status, team}, apply)));
    EXPECT_EQ(applied, (QStringList{"done", "s1"}));

    applied.clear();
    EXPECT_FALSE(waitForTask(applyTaskGroupsInOrder({team, flat}, apply)));
    EXPECT_TRUE(applied.isEmpty()) << "nothing applies when one group cannot take a task";

    applied.clear();
    refuse = {QStringLiteral("done")};
    EXPECT_FALSE(waitForTask(applyTaskGroupsInOrder({status, team}, apply)));
    EXPECT_EQ(applied, QStringList{"done"});

    EXPECT_TRUE(waitForTask(applyTaskGroupsInOrder({}, apply)));
}

} // namespace
} // namespace tolvik
