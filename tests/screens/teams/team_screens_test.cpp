#include "providers/contacts/all_contacts_notifier.h"
#include "providers/teams/group_actions.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/create_and_open_group.h"
#include "screens/teams/groups_screen.h"
#include "screens/teams/people_screen.h"
#include "screens/teams/team_section.h"
#include "screens/teams/workspace_access_card.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/access/access_card.h"
#include "widgets/groups/group_tree_list.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class TeamScreensTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        dan = backend.createAccount(QStringLiteral("dan@example.com"), QStringLiteral("Dan"));
        backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
        backend->addTeamMember(workspace, carol.userId, QStringLiteral("member"));
        backend->addTeamMember(workspace, dan.userId, QStringLiteral("guest"));
    }
    void TearDown() override
    {
        NewGroupControl::setCreator({});
        window.reset();
        TeamsWiringTest::TearDown();
    }
    void enter(const test::DevBackendAccount& account)
    {
        if (account.userId != alice.userId) {
            signedIn = account;
            beginSession(account);
        }
        signInAndFetch(account);
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
        ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(workspacePeopleProvider).state().size() == 4; }));
    }
    QString groupsPath() const { return QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups"); }
    QString makeGroup(const QString& name)
    {
        GroupActions& actions = state->read(groupActionsProvider);
        const std::optional<Team> made = test::waitForTask(actions.create(workspace, std::nullopt));
        EXPECT_TRUE(made.has_value());
        GroupUpdate rename;
        rename.name = name;
        EXPECT_TRUE(test::waitForTask(actions.update(workspace, *made, rename)));
        return made->id;
    }

    PeopleDirectory::DirectRoomLookup noRooms = [](const QString&) { return false; };
    QString workspace;
    test::DevBackendAccount carol;
    test::DevBackendAccount dan;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>(1200, 800);
};

// Four people and no groups: "People 4" and "Groups" without a number; two quick presses of a
// new-group control make one group.
TEST_F(TeamScreensTest, TabCountsAndOneGroupPerDoublePress)
{
    enter(alice);
    auto* section = new TeamSection(*state, TeamTab::groups, new QWidget, &window->window);
    section->resize(1200, 700);
    section->show();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return section->tabLabels() == QStringList{QStringLiteral("People 4"), QStringLiteral("Groups")}
               && !state->read(subTeamsProvider).state().isLoading;
    })) << section->tabLabels().join(u'|').toStdString();
    EXPECT_EQ(teamTabLabel(QStringLiteral("Groups"), 0), QStringLiteral("Groups"));

    QPointer<StateContainer> container(state.get());
    NewGroupControl::setCreator([container, this]() -> QCoro::Task<void> {
        if (container)
            (void)co_await createAndOpenGroup(*container, &window->window, std::nullopt, {});
    });
    NewGroupControl control([](bool, std::function<void()>) { return new QWidget; }, &window->window);
    control.create();
    control.create();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !control.isCreating(); }));
    EXPECT_EQ(backend->requestsTo(groupsPath(), "POST").size(), 1u);
}

TEST_F(TeamScreensTest, ALinkToThePersonalSpaceSwitchesToPersonal)
{
    backend->createTeam(QStringLiteral("Alice"), QStringLiteral("personal"), alice.userId);
    enter(alice);
    const std::optional<QString> personal = state->read(personalTeamIdProvider).state();
    ASSERT_TRUE(personal.has_value());
    auto* page = new TeamLinkRedirect(*state, *personal, &window->window);
    page->show();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(workspaceProvider).mode() == u"personal"; }));
}

// On a wide window every group is the one screen: the tree keeps its search and collapsed groups.
TEST_F(TeamScreensTest, OpeningGroupsKeepsTheTreesSearch)
{
    enter(alice);
    const QString one = makeGroup(QStringLiteral("Design one"));
    const QString two = makeGroup(QStringLiteral("Design two"));
    const QString three = makeGroup(QStringLiteral("Design three"));
    auto* screen = new GroupsScreen(*state, std::nullopt, &window->window);
    screen->resize(1200, 700);
    screen->show();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return screen->tree() && screen->tree()->shownIds().size() == 3; }));
    GroupTreeList* tree = screen->tree();
    tree->setSearchText(QStringLiteral("design"));
    tree->toggleGroup(two);
    for (const QString& id : {one, two, three}) {
        screen->setGroupId(id);
        ASSERT_EQ(screen->tree(), tree);
        EXPECT_EQ(tree->searchText(), QStringLiteral("design"));
        EXPECT_TRUE(tree->collapsedGroups().contains(two));
        ASSERT_NE(screen->detail(), nullptr);
        EXPECT_EQ(tree->inputs().selected, id);
    }
}

// A member sees no "Invited" pill and no "Edit expertise", and an invited filter left from
// before reads, and is reset, as everyone.
TEST_F(TeamScreensTest, AMemberSeesNoInvitesAndNoExpertiseEditing)
{
    enter(bob);
    PeopleDirectory directory(*state, noRooms, &window->window);
    directory.resize(1200, 700);
    directory.show();
    directory.setFilter(PeopleFilter::invited);
    EXPECT_EQ(directory.effectiveFilter(), PeopleFilter::everyone);
    EXPECT_EQ(directory.selectedFilter(), PeopleFilter::everyone);
    EXPECT_FALSE(directory.pillLabels().contains(QStringLiteral("Invited")));
    TeamMember carolRow;
    carolRow.userId = carol.userId;
    EXPECT_FALSE(directory.menuEntriesFor(carolRow).contains(QStringLiteral("Edit expertise")));
    TeamMember own;
    own.userId = bob.userId;
    EXPECT_EQ(directory.menuEntriesFor(own), QStringList{QStringLiteral("Leave workspace")});
    EXPECT_EQ(directory.footerText(), QStringLiteral("4 people · 1 guest"));
}

// The owner's own row has no menu; a person in three groups shows two of them and "+1".
TEST_F(TeamScreensTest, TheOwnersRowAndThreeGroups)
{
    enter(alice);
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        makeGroup(QString::fromLatin1(name));
    PeopleDirectory directory(*state, noRooms, &window->window);
    directory.resize(1200, 700);
    directory.show();
    TeamMember own;
    own.userId = alice.userId;
    EXPECT_TRUE(directory.menuEntriesFor(own).isEmpty());
    EXPECT_TRUE(directory.pillLabels().contains(QStringLiteral("Invited")));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        for (QLabel* label : directory.findChildren<QLabel*>(QStringLiteral("people-groups-more")))
            if (label->text() == u"+1")
                return true;
        return false;
    }));
}

// 120 requests: "99+" on the Requests pill while it is not chosen, none once it is.
TEST_F(TeamScreensTest, ManyRequestsBadgeNinetyNinePlus)
{
    enter(alice);
    StateContainer scoped(*state, {pendingContactCountProvider.overrideWithValue(qint64(120))});
    PeopleDirectory directory(scoped, noRooms, &window->window);
    directory.show();
    auto* badge = directory.findChild<NavBadge*>(QStringLiteral("people-requests-badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("99+"));
    directory.setFilter(PeopleFilter::requests);
    test::drainEvents();
    EXPECT_EQ(directory.findChild<NavBadge*>(QStringLiteral("people-requests-badge")), nullptr);
}

// A refused leave is told, in the backend's words when it refused with some, and the screen stays.
TEST_F(TeamScreensTest, ARefusedLeaveIsTold)
{
    struct Case
    {
        int status;
        Json body;
        QString told;
    };
    const QList<Case> cases{
        {403, Json{{"detail", "Only members who joined may leave"}}, QStringLiteral("Only members who joined may leave")},
        {403, Json::object(), QStringLiteral("Couldn't leave the workspace")},
        {500, Json{{"detail", "database is locked"}}, QStringLiteral("Couldn't leave the workspace")},
    };
    enter(bob);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.told.toStdString());
        window->snacks->dismissCurrent();
        backend->overrideRoute("DELETE", QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/members/") + bob.userId,
                               devbackend::ScriptedAnswer::json(each.status, each.body));
        PeopleDirectory directory(*state, noRooms, &window->window);
        directory.show();
        auto leaving = directory.leave();
        PanelRoute* panel = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
            panel = routes.isEmpty() ? nullptr : routes.last();
            return panel && panel->findChild<AppButton*>(QStringLiteral("confirmAccept"));
        }));
        QTest::mouseClick(panel->findChild<AppButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
        test::waitForTask(std::move(leaving));
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return window->snacks->currentText() == each.told; }));
        EXPECT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
        EXPECT_FALSE(directory.shownIds().isEmpty());
        test::pumpUntil([&] { return PanelRoute::openRoutes(&window->window).isEmpty(); }, 2000);
    }
}

// The stand-in's own refusal reaches the notice unchanged: the owner may not leave.
TEST_F(TeamScreensTest, TheOwnerLeavingHearsTheBackendsRefusal)
{
    enter(alice);
    PeopleDirectory directory(*state, noRooms, &window->window);
    directory.show();
    auto leaving = directory.leave();
    PanelRoute* panel = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
        panel = routes.isEmpty() ? nullptr : routes.last();
        return panel && panel->findChild<AppButton*>(QStringLiteral("confirmAccept"));
    }));
    QTest::mouseClick(panel->findChild<AppButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
    test::waitForTask(std::move(leaving));
    ASSERT_TRUE(test::teamsWiringSpinUntil(
        [&] { return window->snacks->currentText() == u"The owner cannot leave or be removed"; }));
    EXPECT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
}

} // namespace
} // namespace tolvik
