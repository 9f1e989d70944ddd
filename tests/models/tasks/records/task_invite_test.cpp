#include "models/tasks/records/task_invite.h"

#include "models/teams/team_member.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

User person(const char* id, const char* name, const char* email = "", const char* kind = nullptr)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = QString::fromLatin1(name);
    user.email = QString::fromLatin1(email);
    if (kind)
        user.actorKind = QString::fromLatin1(kind);
    return user;
}

TaskAssignment assignment(const char* id, std::optional<QString> name)
{
    TaskAssignment a;
    a.actorId = QString::fromLatin1(id);
    a.userName = std::move(name);
    return a;
}

TEST(TaskInviteMembersTest, TheSignedInUserAndAssigneesAreNotChoosableButKeepTheirSkills)
{
    QList<TeamMember> members;
    for (const char* id : {"me", "bob", "carl"}) {
        TeamMember member;
        member.userId = QString::fromLatin1(id);
        member.displayName = QString::fromLatin1(id).toUpper();
        member.skills = {QStringLiteral("skill_of_") + member.userId};
        members.append(member);
    }
    members[2].displayName.reset();
    const TaskInviteMembers read = taskInviteMembers(members, QStringLiteral("me"), {assignment("bob", {})});
    ASSERT_EQ(read.users.size(), 1);
    EXPECT_EQ(read.users[0].id, QStringLiteral("carl"));
    EXPECT_EQ(read.users[0].displayName, QString()) << "no display name reads empty";
    EXPECT_EQ(read.skills.size(), 3);
}

TEST(TaskInviteSelectionTest, ARoleIsOnePerPersonAndLeavesWithThePerson)
{
    TaskInviteSelection selection;
    const User bob = person("bob", "Bob");
    selection.toggle(bob);
    selection.tapRole(QStringLiteral("bob"), QStringLiteral("design"));
    selection.tapRole(QStringLiteral("bob"), QStringLiteral("qa"));
    EXPECT_EQ(selection.roleOf(QStringLiteral("bob")), QStringLiteral("qa")) << "another chip moves the choice";
    selection.tapRole(QStringLiteral("bob"), QStringLiteral("qa"));
    EXPECT_EQ(selection.roleOf(QStringLiteral("bob")), std::nullopt) << "the chosen chip again clears it";

    selection.tapRole(QStringLiteral("bob"), QStringLiteral("design"));
    selection.toggle(bob);
    EXPECT_FALSE(selection.isSelected(QStringLiteral("bob")));
    selection.toggle(bob);
    EXPECT_EQ(selection.roleOf(QStringLiteral("bob")), std::nullopt) << "chosen again: no role";
    EXPECT_TRUE(selection.roles().contains(QStringLiteral("bob")));
}

TEST(TaskInviteShownUsersTest, NamesMatchFirstThenTheSearchsChoosableMembers)
{
    const QList<User> users = {person("bob", "Bob Stone"), person("carl", "Carl")};
    const QList<User> found = {person("carl", "Carl", "carl@x.test"), person("zed", "Zed", "zed@x.test"),
                               person("bob", "Bob Stone", "bob@x.test", "agent")};
    EXPECT_EQ(taskInviteShownUsers(users, QStringLiteral("  "), found).size(), 2);
    const QList<User> shown = taskInviteShownUsers(users, QStringLiteral("STONE"), found);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, QStringLiteral("bob"));
    EXPECT_EQ(shown[1].email, QStringLiteral("carl@x.test")) << "the search's own record, with its e-mail";
}

TEST(TaskInviteEmailStatusTest, TellsWhoATypedAddressBelongsTo)
{
    const QList<User> users = {person("carl", "Carl")};
    const QList<User> found = {person("me", "Me", "me@x.test"), person("bob", "Bob", "bob@x.test"),
                               person("carl", "Carl", "carl@x.test"), person("zed", "Zed", "zed@x.test")};
    const QList<TaskAssignment> assigned = {assignment("bob", QStringLiteral("Bob"))};
    struct Case
    {
        const char* query;
        bool searching;
        TaskInviteEmailStatus status;
    };
    for (const Case& c : {Case{"me@x.test", false, TaskInviteEmailStatus::self},
                          Case{" BOB@x.test ", false, TaskInviteEmailStatus::assigned},
                          Case{"carl@x.test", false, TaskInviteEmailStatus::none},
                          Case{"zed@x.test", false, TaskInviteEmailStatus::notFound},
                          Case{"nobody@x.test", false, TaskInviteEmailStatus::notFound},
                          Case{"nobody@x.test", true, TaskInviteEmailStatus::none}, Case{"carl", false, TaskInviteEmailStatus::none}})
        EXPECT_EQ(taskInviteEmailStatus(QString::fromLatin1(c.query), c.searching, found, QStringLiteral("me"), assigned,
                                        users),
                  c.status)
            << c.query;
    EXPECT_EQ(taskInviteNotice(TaskInviteEmailStatus::none, QString()), QStringLiteral("No users available"));
    EXPECT_EQ(taskInviteNotice(TaskInviteEmailStatus::none, QStringLiteral("nobody@x.test")),
              QStringLiteral("No users found"));
    EXPECT_EQ(taskInviteNotice(TaskInviteEmailStatus::self, QStringLiteral("me@x.test")), QStringLiteral("That's you!"));
}

TEST(TaskInviteTextsTest, SkillLabelsAndTheRefusalsContactLine)
{
    EXPECT_EQ(taskInviteSkillLabel(QStringLiteral("frontend_dev")), QStringLiteral("Frontend Dev"));
    EXPECT_EQ(taskInviteSkillLabel(QStringLiteral("qa")), QStringLiteral("Qa"));
    EXPECT_EQ(taskInviteContactLine({}), QStringLiteral("Contact the task creator to get access."));
    EXPECT_EQ(taskInviteContactLine({assignment("a", QStringLiteral("Ada")), assignment("b", std::nullopt)}),
              QStringLiteral("Contact Ada, Unknown to get access."));
}

} // namespace
} // namespace tolvik
