#include "screens/tasks/editor/task_invite_user_modal.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/auth/process_sign_in.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

// Ada owns task "t" in team "Crew" with Bob (who lists two skills) and Carl, who works on it.
class TaskInviteUserModalTest : public ::testing::Test
{
protected:
    TaskInviteUserModalTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        devbackend::DevBackend& backend = process.backend().backend();
        team = backend.createTeam(QStringLiteral("Crew"), QStringLiteral("workspace"), ada.account().userId);
        backend.addTeamMember(team, bob.account().userId, QStringLiteral("member"));
        backend.addTeamMember(team, carl.account().userId, QStringLiteral("member"));
        store().setProfile(bob.account().userId, Json{{"skills", Json::array({"frontend_dev", "design"})}});
        task = putTask(team, {carl.account().userId}, ada.account().userId);
    }
    ~TaskInviteUserModalTest() override
    {
        if (route)
            route->dismiss();
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    Task putTask(const std::optional<QString>& teamId, const QStringList& assignees, const QString& creator)
    {
        Json row{{"id", "t"}, {"title", "Launch"}, {"status", "todo"}, {"priority", "medium"}, {"created_by", creator.toStdString()}, {"created_at", "2025-03-05T10:00:00Z"}, {"updated_at", "2025-03-05T10:00:00Z"}};
        if (teamId)
            row["team_id"] = teamId->toStdString();
        Json assignments = Json::array();
        for (const QString& id : assignees)
            assignments.push_back(Json{{"id", "as-" + id.toStdString()}, {"task_id", "t"}, {"actor_id", id.toStdString()},
                                       {"actor_kind", "user"}, {"user_name", id == carl.account().userId ? "Carl" : "Bob"},
                                       {"assigned_by", creator.toStdString()}, {"assigned_at", "2025-03-05T10:00:00Z"}});
        row["task_assignments"] = assignments;
        const Json stored = devbackend::standInPutTask(store(), row);
        const Task made = taskFromApiRow(stored, process.clock().now());
        window.state().read(taskProvider).put({made});
        return made;
    }
    TaskInviteUserModal& open()
    {
        route = TaskInviteUserModal::open(&snacks.window, window.state(), task);
        modal = route->findChild<TaskInviteUserModal*>();
        EXPECT_TRUE(modal);
        EXPECT_TRUE(test::pumpUntil([&] { return !modal->isLoading(); }));
        return *modal;
    }
    // Types and lets the people search answer.
    void type(const QString& text)
    {
        modal->setSearchText(text);
        process.clock().advanceMs(400);
        ASSERT_TRUE(test::pumpUntil([&] {
            process.clock().advanceMs(50);
            return !modal->isSearching();
        }));
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const User& user : modal->shownUsers())
            ids << user.id;
        return ids;
    }
    User asUser(const test::TestSignIn& who, const QString& name) const
    {
        User user;
        user.id = who.account().userId;
        user.displayName = name;
        return user;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::TestSignIn carl{process, process.account(QStringLiteral("carl@example.com"), QStringLiteral("Carl"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    std::shared_ptr<void> shown;
    QString team;
    Task task;
    QPointer<PanelRoute> route;
    QPointer<TaskInviteUserModal> modal;
};

TEST_F(TaskInviteUserModalTest, ListsChoosableMembersWithTheirSkillsAndCountsTheMeRow)
{
    open();
    EXPECT_EQ(shownIds(), QStringList{bob.account().userId}) << "neither the user nor an assignee";
    EXPECT_TRUE(modal->showsMeRow());
    EXPECT_EQ(modal->assigneeNames(), QStringList{QStringLiteral("Carl")});
    EXPECT_FALSE(modal->assignButton()->isVisibleTo(route));

    const User b = modal->shownUsers().first();
    modal->toggleUser(b);
    EXPECT_EQ(modal->skillsOf(b.id), (QStringList{QStringLiteral("frontend_dev"), QStringLiteral("design")}));
    auto* chip = route->findChild<Pressable*>(QStringLiteral("taskInviteRole-frontend_dev"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Frontend Dev"));
    modal->tapRole(b.id, QStringLiteral("design"));
    EXPECT_EQ(modal->selection().roleOf(b.id), QStringLiteral("design"));
    // Deselected and chosen again: no role left over.
    modal->toggleUser(b);
    modal->toggleUser(b);
    EXPECT_EQ(modal->selection().roleOf(b.id), std::nullopt);

    modal->toggleUser(asUser(ada, QStringLiteral("Ada")));
    EXPECT_TRUE(modal->assignButton()->isVisibleTo(route));
    EXPECT_EQ(modal->assignButton()->label(), QStringLiteral("Assign 2 user(s)"));

    // One letter filters by name only.
    modal->setSearchText(QStringLiteral("z"));
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_EQ(modal->noticeText(), QStringLiteral("No users found"));
    modal->setSearchText(QStringLiteral("b"));
    EXPECT_EQ(shownIds(), QStringList{bob.account().userId});
}

TEST_F(TaskInviteUserModalTest, ATaskWithoutATeamOffersOnlyTheMeRowAndRefusesEmailInvites)
{
    task = putTask(std::nullopt, {}, ada.account().userId);
    open();
    EXPECT_TRUE(modal->shownUsers().isEmpty());
    EXPECT_EQ(modal->noticeText(), QStringLiteral("No users available"));
    EXPECT_TRUE(modal->showsMeRow());
    EXPECT_TRUE(modal->assigneeNames().isEmpty());
    test::waitForTask(modal->inviteByEmail(QStringLiteral("new@example.com")));
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Task must belong to a team to send email invites"));
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/teams/"), "POST").isEmpty());
}

TEST_F(TaskInviteUserModalTest, AnAddressNobodyAnswersToOffersAnInviteThatClearsTheSearch)
{
    open();
    type(QStringLiteral("new@example.com"));
    EXPECT_EQ(modal->emailStatus(), TaskInviteEmailStatus::notFound);
    EXPECT_EQ(modal->noticeText(), QStringLiteral("No users found"));
    EXPECT_TRUE(modal->offersInviteButton());
    EXPECT_EQ(modal->inviteTileText(), QStringLiteral("Invite people via email"));

    test::waitForTask(modal->inviteByEmail(modal->searchText()));
    const auto sent = process.backend()->requestsTo(QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/invites"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    EXPECT_EQ(body.value("email_or_username", ""), "new@example.com");
    EXPECT_EQ(body.value("message", ""), "You've been invited to collaborate on: Launch");
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Invite sent to new@example.com"));
    EXPECT_EQ(modal->searchText(), QString());
    EXPECT_EQ(shownIds(), QStringList{bob.account().userId});
    EXPECT_FALSE(modal->isInviting());
}

TEST_F(TaskInviteUserModalTest, AssigningEveryoneClosesTheDialogAndAPartialFailureKeepsIt)
{
    open();
    const QString path = QStringLiteral("/api/v1/tasks/t/assignments");
    process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json::object()));
    modal->toggleUser(modal->shownUsers().first());
    test::waitForTask(modal->assignSelected());
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Some users could not be assigned"));
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->isFinished());
    EXPECT_EQ(modal->assignButton()->label(), QStringLiteral("Assign 1 user(s)"));

    snacks.snacks->clear();
    test::waitForTask(modal->assignSelected());
    EXPECT_TRUE(!route || route->isFinished());
    EXPECT_EQ(process.backend()->requestsTo(path, "POST").size(), 2);
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Assigned 1 user(s) to task - notification sent"));
}

TEST_F(TaskInviteUserModalTest, RemovingAnAssigneeMakesThemChoosable)
{
    open();
    const QList<TaskAssignment> assignments = task->questTeam;
    ASSERT_EQ(assignments.size(), 1);
    test::waitForTask(modal->removeAssignee(assignments.first()));
    ASSERT_TRUE(test::pumpUntil([&] { return shownIds().contains(carl.account().userId); }));
    EXPECT_TRUE(modal->assigneeNames().isEmpty());
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Removed Carl"));
}

TEST_F(TaskInviteUserModalTest, AUserWhoMayNotAssignIsToldWhomToAsk)
{
    task = putTask(team, {bob.account().userId}, bob.account().userId);
    route = TaskInviteUserModal::open(&snacks.window, window.state(), task);
    EXPECT_FALSE(route->findChild<TaskInviteUserModal*>());
    auto* panel = route->findChild<AdaptivePanel*>(QStringLiteral("taskInviteDeniedPanel"));
    ASSERT_TRUE(panel);
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Access Denied")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Contact Bob to get access.")));
    auto* ok = panel->findChild<AppButton*>(QStringLiteral("taskInviteDeniedOk"));
    ASSERT_TRUE(ok);
    ok->activate();
    EXPECT_TRUE(!route || route->isFinished());
}

} // namespace
} // namespace tolvik
