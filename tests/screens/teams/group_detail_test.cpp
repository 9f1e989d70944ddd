#include "providers/teams/group_actions.h"
#include "providers/teams/group_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/assistant/group_wendo_slot.h"
#include "screens/teams/group_detail.h"
#include "screens/teams/group_access_card.h"
#include "screens/teams/group_side_views.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/access/access_card.h"
#include "widgets/groups/group_page_view.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tolvik {
namespace {

class GroupDetailTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        signInAlice();
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
        ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
        sales = makeGroup(QStringLiteral("Sales"), std::nullopt);
        outbound = makeGroup(QStringLiteral("Outbound"), sales);
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        TeamsWiringTest::TearDown();
    }
    QString makeGroup(const QString& name, std::optional<QString> parent)
    {
        GroupActions& actions = state->read(groupActionsProvider);
        const std::optional<Team> made = test::waitForTask(actions.create(workspace, parent));
        EXPECT_TRUE(made.has_value());
        GroupUpdate rename;
        rename.name = name;
        EXPECT_TRUE(test::waitForTask(actions.update(workspace, *made, rename)));
        return made->id;
    }
    void open(const QString& groupId)
    {
        page = std::make_unique<GroupDetail>(*state, groupId, false, &window->window);
        page->resize(1000, 700);
        page->show();
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
            return page->view()->inputs().found && page->view()->inputs().source.group.name != u"New group";
        }));
    }
    QString groupPath(const QString& id) const
    {
        return QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups/") + id;
    }
    bool snackSays(const QString& text)
    {
        return test::teamsWiringSpinUntil([&] { return window->snacks->currentText() == text; });
    }

    QString workspace;
    QString sales;
    QString outbound;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>(1000, 700);
    std::unique_ptr<GroupDetail> page;
};

// The page's assistant slot is what the assistant installed: nothing before, the group's slot after.
TEST_F(GroupDetailTest, TheAssistantSlotIsTheInstalledOne)
{
    open(sales);
    EXPECT_EQ(page->findChild<GroupWendoSlot*>(), nullptr);
    page.reset();

    installGroupWendoSlot(*state);
    ASSERT_NE(state->read(groupSideViewsProvider).state(), nullptr);
    open(sales);
    const QList<GroupWendoSlot*> shown = page->findChildren<GroupWendoSlot*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->requestedName(), QStringLiteral("Sales's Wendo"));
}

// The confirmation names the group inside; confirmed, the backend's refusal is told and the
// page stays.
TEST_F(GroupDetailTest, DeletingAGroupWithAGroupInsideIsRefused)
{
    open(sales);
    EXPECT_TRUE(page->view()->menuEntries().contains(QStringLiteral("group-delete")));
    auto deleting = page->view()->deleteGroup();
    PanelRoute* panel = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
        panel = routes.isEmpty() ? nullptr : routes.last();
        return panel && panel->findChild<AppButton*>(QStringLiteral("confirmAccept"));
    }));
    QStringList texts;
    for (QLabel* label : panel->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Delete Sales?"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Outbound is inside it. Delete that group first.")))
        << texts.join(u'|').toStdString();
    QTest::mouseClick(panel->findChild<AppButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
    test::waitForTask(std::move(deleting));
    EXPECT_TRUE(snackSays(QStringLiteral("It has groups inside it. Delete those first.")));
    EXPECT_FALSE(backend->requestsTo(groupPath(sales), "DELETE").isEmpty());
    EXPECT_TRUE(page->view()->inputs().found);
    EXPECT_FALSE(page->view()->isDeleting());
}

// A delete still in flight when the page goes is still told.
TEST_F(GroupDetailTest, ADeleteInFlightIsToldAfterThePageWent)
{
    open(sales);
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(409, Json{{"detail", "has children"}});
    slow.delayMs = 200;
    backend->overrideRoute("DELETE", groupPath(sales), slow);
    auto deleting = page->view()->deleteGroup();
    PanelRoute* panel = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
        panel = routes.isEmpty() ? nullptr : routes.last();
        return panel && panel->findChild<AppButton*>(QStringLiteral("confirmAccept"));
    }));
    QTest::mouseClick(panel->findChild<AppButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return page->view()->isDeleting(); }));
    page.reset();
    test::waitForTask(std::move(deleting));
    EXPECT_TRUE(snackSays(QStringLiteral("It has groups inside it. Delete those first.")));
}

// A refused rename is told, and the stored name is back once the field is left.
TEST_F(GroupDetailTest, AFailedRenameIsToldAndTheNameComesBack)
{
    open(outbound);
    backend->overrideRoute("PATCH", groupPath(outbound), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    AppInput* name = page->view()->header()->nameField();
    auto* line = qobject_cast<QLineEdit*>(name->editor());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return name->hasFieldFocus(); }));
    line->setText(QStringLiteral("Inbound"));
    line->clearFocus();
    EXPECT_TRUE(snackSays(QStringLiteral("Couldn't save the name")));
    EXPECT_EQ(name->text(), QStringLiteral("Outbound"));
    EXPECT_FALSE(backend->requestsTo(groupPath(outbound), "PATCH").isEmpty());
}

// The parent's lead who is not in the group inside gets the note; the list rows of groups
// inside lead to their pages.
TEST_F(GroupDetailTest, TheParentsLeadNoteAndTheGroupsInside)
{
    open(sales);
    EXPECT_NE(page->view()->findChild<QWidget*>(QStringLiteral("group-child-") + outbound), nullptr);
    EXPECT_EQ(page->view()->findChild<QWidget*>(QStringLiteral("group-parent-lead-note")), nullptr);
    page.reset();

    // Alice leads Sales and, removed from Outbound, is told of there.
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    GroupMembersWrite write;
    write.groupId = outbound;
    write.add = {GroupMemberAddition{bob.userId, QStringLiteral("admin")}};
    ASSERT_TRUE(test::waitForTask(state->read(groupActionsProvider).setMembers(workspace, write, false)));
    GroupMembersWrite leave;
    leave.groupId = outbound;
    leave.remove = {alice.userId};
    ASSERT_TRUE(test::waitForTask(state->read(groupActionsProvider).setMembers(workspace, leave, false)));
    open(outbound);
    ASSERT_TRUE(test::teamsWiringSpinUntil(
        [&] { return page->view()->findChild<QLabel*>(QStringLiteral("group-parent-lead-note")) != nullptr; }));
    EXPECT_TRUE(page->view()->findChild<QLabel*>(QStringLiteral("group-parent-lead-note"))
                    ->text()
                    .startsWith(QStringLiteral("Alice leads Sales and is not in Outbound.")));
}

// Bob is in Sales only through Outbound: made a lead of Sales he is seated there directly, and
// Undo takes that seat away again rather than leaving him a direct member.
TEST_F(GroupDetailTest, ALeadHeldBeneathIsSeatedAndUndoTakesTheSeat)
{
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    GroupMembersWrite write;
    write.groupId = outbound;
    write.add = {GroupMemberAddition{bob.userId, QStringLiteral("member")}};
    ASSERT_TRUE(test::waitForTask(state->read(groupActionsProvider).setMembers(workspace, write, false)));
    open(sales);
    auto* card = qobject_cast<GroupAccessCard*>(page->view()->accessCard());
    ASSERT_NE(card, nullptr);
    std::optional<AccessRow> bobRow;
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        for (const AccessSection& section : card->card()->config().sections)
            for (const AccessRow& row : section.rows)
                if (row.id == bob.userId && row.detail && row.detail->contains(QStringLiteral("via Outbound")))
                    bobRow = row;
        return bobRow.has_value();
    })) << [&] {
        QStringList seen;
        for (const TeamMember& person : page->view()->inputs().source.people)
            seen << person.userId + QLatin1Char('/') + teamMemberRoleWire(person.role);
        for (const GroupPerson& person : page->view()->inputs().source.summary.value_or(GroupSummary{}).members)
            seen << QStringLiteral("summary ") + person.userId + (person.heldBeneath ? QStringLiteral(" beneath") : QString());
        return seen.join(u' ').toStdString();
    }() << " bob " << bob.userId.toStdString();
    EXPECT_FALSE(bobRow->canRemove);
    test::waitForTask(card->card()->setLevel(*bobRow, AccessLevel::Manager));
    const QString members = groupPath(sales) + QStringLiteral("/members");
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return window->snacks->isShowing() && window->snacks->currentBar()->findChild<QWidget*>(QStringLiteral("snackBarAction"));
    }));
    QTest::mouseClick(window->snacks->currentBar()->findChild<QWidget*>(QStringLiteral("snackBarAction")), Qt::LeftButton);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return window->snacks->currentText() == u"Undone"; }));
    QStringList bodies;
    for (const auto& request : backend->requestsTo(members, "PUT"))
        bodies << QString::fromStdString(test::teamsRequestBody(request).dump());
    ASSERT_EQ(bodies.size(), 2) << bodies.join(u'\n').toStdString();
    EXPECT_TRUE(bodies[0].contains(QStringLiteral("\"admin\""))) << bodies[0].toStdString();
    EXPECT_TRUE(bodies[1].contains(QStringLiteral("\"remove\""))) << bodies[1].toStdString();
    EXPECT_TRUE(bodies[1].contains(bob.userId)) << bodies[1].toStdString();
}

} // namespace
} // namespace tolvik
