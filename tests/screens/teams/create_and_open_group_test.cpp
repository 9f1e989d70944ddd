#include "core/team/team_routes.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/create_and_open_group.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/groups/new_group_control.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CreateAndOpenGroupTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        signInAlice();
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
        ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
    }
    void TearDown() override
    {
        window.reset();
        TeamsWiringTest::TearDown();
    }
    QString groupsPath() const { return QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups"); }

    QString workspace;
    QStringList opened;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    GroupPageOpener open = [this](const QString& location) { opened << location; };
};

// Made at the top or under a parent, the new group's page opens and the group list has it.
TEST_F(CreateAndOpenGroupTest, OpensTheNewGroupsPage)
{
    ASSERT_TRUE(test::waitForTask(createAndOpenGroup(*state, &window->window, std::nullopt, open)));
    ASSERT_EQ(opened.size(), 1);
    const QString top = opened[0].section(QLatin1Char('/'), -1);
    EXPECT_EQ(opened[0], teamGroupRoute(top));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        for (const Team& group : state->read(subTeamsProvider).state().teams)
            if (group.id == top)
                return group.parentTeamId == workspace;
        return false;
    }));

    ASSERT_TRUE(test::waitForTask(createAndOpenGroup(*state, &window->window, top, open)));
    ASSERT_EQ(opened.size(), 2);
    const auto creates = backend->requestsTo(groupsPath(), "POST");
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(test::teamsRequestBody(creates[1])["parent_group_id"], Json(top.toStdString()));
    EXPECT_FALSE(window->snacks->isShowing());
}

// A refusal opens nothing and is told on the window's notice bar, even when the screen that
// asked is gone before the answer.
TEST_F(CreateAndOpenGroupTest, ARefusalIsToldAfterTheScreenWent)
{
    backend->overrideRoute("POST", groupsPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    auto* screen = new QWidget(&window->window);
    QCoro::Task<bool> creating = createAndOpenGroup(*state, screen, std::nullopt, open);
    delete screen;
    EXPECT_FALSE(test::waitForTask(std::move(creating)));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(window->snacks->currentText(), QString::fromUtf8(NewGroupControl::kFailureText));

}

} // namespace
} // namespace tolvik
