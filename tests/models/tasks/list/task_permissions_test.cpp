#include "models/tasks/list/task_permissions.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task permissionTask(const QString& id, const QString& createdBy, QStringList parents = {},
                    QStringList assignees = {})
{
    Task task;
    task.edit().id = id;
    task.edit().createdBy = createdBy;
    task.edit().parentLinkIds = std::move(parents);
    for (const QString& actor : assignees) {
        TaskAssignment assignment;
        assignment.taskId = id;
        assignment.actorId = actor;
        task.edit().questTeam.append(assignment);
    }
    return task;
}

TEST(TaskPermissionRules, OwnerIsTheOwnerIdUnlessEmptyThenTheCreator)
{
    Task task = permissionTask("t", "creator");
    EXPECT_TRUE(TaskPermissions::isOwner(task, "creator"));
    task.edit().ownerUserId = QString();
    EXPECT_TRUE(TaskPermissions::isOwner(task, "creator"));
    task.edit().ownerUserId = QStringLiteral("owner");
    EXPECT_TRUE(TaskPermissions::isOwner(task, "owner"));
    EXPECT_FALSE(TaskPermissions::isOwner(task, "creator"));
}

TEST(TaskPermissionRules, AssignmentFollowsKnownParentsAndEndsOnCycles)
{
    // a and b name each other as parents; neither is the user's.
    const QList<Task> cycle{permissionTask("a", "x", {"b"}), permissionTask("b", "y", {"a"})};
    EXPECT_FALSE(TaskPermissions::isAssigned(cycle[0], "me", cycle));
    EXPECT_FALSE(TaskPermissions::isAssigned(cycle[1], "me", cycle));

    const Task grandparent = permissionTask("g", "x", {}, {"me"});
    const Task parent = permissionTask("p", "x", {"g"});
    const Task child = permissionTask("c", "x", {"missing", "p"});
    EXPECT_TRUE(TaskPermissions::isAssigned(child, "me", QList<Task>{child, parent, grandparent}));
    // Without the parent among the known tasks the chain breaks.
    EXPECT_FALSE(TaskPermissions::isAssigned(child, "me", QList<Task>{child, grandparent}));
    // An owned parent counts like an assigned one.
    EXPECT_TRUE(TaskPermissions::isAssigned(child, "x2", QList<Task>{permissionTask("p", "x2")}));

    // The first known task with an id is the one looked at.
    const QList<Task> duplicates{permissionTask("p", "x"), permissionTask("p", "me")};
    EXPECT_FALSE(TaskPermissions::isAssigned(permissionTask("c", "x", {"p"}), "me", duplicates));

    // A caller's visited set is honoured and filled.
    QSet<QString> visited{"g"};
    const QList<Task> chain{child, parent, grandparent};
    const KnownTasks known(chain);
    EXPECT_FALSE(TaskPermissions::isAssigned(child, "me", known, &visited));
    EXPECT_EQ(visited, (QSet<QString>{"g", "p", "c"}));
}

TEST(TaskPermissionRules, ProjectsShowThroughDirectChildrenTheUserCreated)
{
    Task project = permissionTask("proj", "someone");
    project.edit().planningRole = TaskPlanningRole::project;
    const Task child = permissionTask("child", "me", {"proj"});
    const Task grandchild = permissionTask("grand", "me", {"mid"});
    const Task mid = permissionTask("mid", "other", {"proj"});

    EXPECT_TRUE(TaskPermissions::canViewTask(project, "me", QList<Task>{project, child}));
    EXPECT_FALSE(TaskPermissions::canViewTask(project, "me", QList<Task>{project, mid, grandchild}));
    // The child rule holds for projects only.
    Task milestone = project;
    milestone.edit().planningRole = TaskPlanningRole::milestone;
    EXPECT_FALSE(TaskPermissions::canViewTask(milestone, "me", QList<Task>{milestone, child}));
    // Assigned through a parent: visible whatever the role.
    EXPECT_TRUE(TaskPermissions::canViewTask(grandchild, "other", QList<Task>{grandchild, mid}));
}

TEST(TaskPermissionRules, AnyoneAssignsPeopleToATaskWithoutAssignees)
{
    const Task open = permissionTask("t", "x");
    const Task staffed = permissionTask("t", "x", {}, {"y"});
    EXPECT_TRUE(TaskPermissions::canAssignUsers(open, "me", QList<Task>{open}));
    EXPECT_FALSE(TaskPermissions::canAssignUsers(staffed, "me", QList<Task>{staffed}));
    EXPECT_TRUE(TaskPermissions::canAssignUsers(staffed, "y", QList<Task>{staffed}));
}

TEST(TaskPermissionRules, EditRulesInOrder)
{
    Task team = permissionTask("t", "owner", {}, {"assignee"});
    team.edit().visibility = TaskVisibility::team;
    team.edit().teamId = QStringLiteral("w1");
    Task ownersFalse = team;
    ownersFalse.edit().canEdit = false;
    Task serverTrue = team;
    serverTrue.edit().canEdit = true;
    Task noTeam = team;
    noTeam.edit().teamId.reset();
    Task privateTask = team;
    privateTask.edit().visibility = TaskVisibility::private_;

    const WorkspaceRoles member{{"w1", "member"}};
    const WorkspaceRoles guest{{"w1", "guest"}};
    const WorkspaceRoles otherWorkspace{{"w2", "owner"}};
    struct Case
    {
        const char* name;
        const Task& task;
        std::optional<QString> user;
        std::optional<SharePermission> grant;
        WorkspaceRoles roles;
        bool expected;
    } const cases[] = {
        {"no user", team, std::nullopt, SharePermission::Manage, member, false},
        {"server says no, even to the owner", ownersFalse, QStringLiteral("owner"), SharePermission::Manage, member,
         false},
        {"server says yes to a stranger", serverTrue, QStringLiteral("stranger"), std::nullopt, {}, true},
        {"owner", team, QStringLiteral("owner"), std::nullopt, {}, true},
        {"assignee", team, QStringLiteral("assignee"), std::nullopt, {}, true},
        {"edit grant", privateTask, QStringLiteral("stranger"), SharePermission::Edit, {}, true},
        {"manage grant", privateTask, QStringLiteral("stranger"), SharePermission::Manage, {}, true},
        {"comment grant", privateTask, QStringLiteral("stranger"), SharePermission::Comment, member, false},
        {"member of the task's team", team, QStringLiteral("stranger"), std::nullopt, member, true},
        {"guest of the task's team", team, QStringLiteral("stranger"), std::nullopt, guest, false},
        {"role in another workspace", team, QStringLiteral("stranger"), std::nullopt, otherWorkspace, false},
        {"team task without a team", noTeam, QStringLiteral("stranger"), std::nullopt, member, false},
        {"private task, member role", privateTask, QStringLiteral("stranger"), std::nullopt, member, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canEditTask(c.task, c.user, c.grant, c.roles), c.expected) << c.name;
}

TEST(TaskPermissionRules, StrongestLiveWriteGrantOfTheTask)
{
    const Instant now = Instant::fromSeconds(1'800'000'000);
    const auto grant = [](const QString& resource, SharePermission permission, std::optional<Instant> expiry) {
        Share share;
        share.resourceType = ResourceType::Task;
        share.resourceId = resource;
        share.permission = permission;
        share.expiresAt = expiry;
        return share;
    };
    const Share manageExpired = grant("t", SharePermission::Manage, now.plusMillis(-1000));
    const Share manageEndsNow = grant("t", SharePermission::Manage, now);
    const Share manageLater = grant("t", SharePermission::Manage, now.plusMillis(1000));
    const Share editForever = grant("t", SharePermission::Edit, std::nullopt);
    const Share viewForever = grant("t", SharePermission::View, std::nullopt);
    const Share comment = grant("t", SharePermission::Comment, std::nullopt);
    const Share otherTask = grant("u", SharePermission::Manage, std::nullopt);

    struct Case
    {
        const char* name;
        QList<Share> shares;
        std::optional<SharePermission> expected;
    } const cases[] = {
        {"none", {}, std::nullopt},
        {"a manage grant expired a second ago", {manageExpired}, std::nullopt},
        {"expiring at this instant", {manageEndsNow}, std::nullopt},
        {"expired manage, live edit", {manageExpired, editForever}, SharePermission::Edit},
        {"edit then live manage", {editForever, manageLater}, SharePermission::Manage},
        {"view and comment give nothing", {viewForever, comment}, std::nullopt},
        {"another task's grant", {otherTask}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(explicitTaskWritePermission(c.shares, "t", now), c.expected) << c.name;
}

} // namespace
} // namespace tolvik
