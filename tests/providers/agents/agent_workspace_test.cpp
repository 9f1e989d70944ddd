#include "providers/agents/configured_agents.h"

#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/requests_settled.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Alice's personal space and her workspace Acme with one group, on the stand-in.
class AgentWorkspaceTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        personal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("group-1"), QStringLiteral("Design"),
                                                           QStringLiteral("company"), acme, alice.userId, 1714557600000000});
        backend->store().setTeamMember(QStringLiteral("group-1"), alice.userId, QStringLiteral("member"), 1714557600000000);
    }

    QString personal;
    QString acme;
};

TEST_F(AgentWorkspaceTest, FollowsTheActiveWorkspaceItsNameAdminFlagAndGroups)
{
    auto& workspace = state->read(agentWorkspaceProvider);
    signInAlice();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return workspace.state().workspaceId == personal; }));
    EXPECT_TRUE(workspace.state().isPersonal);
    EXPECT_EQ(workspace.state().workspaceName, QStringLiteral("Personal"));
    EXPECT_EQ(state->read(configuredAgentsScopeProvider).state().workspaceId, personal);

    test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !workspace.state().groups.isEmpty(); }));
    EXPECT_EQ(workspace.state().workspaceId, acme);
    EXPECT_EQ(workspace.state().workspaceName, QStringLiteral("Acme"));
    EXPECT_FALSE(workspace.state().isPersonal);
    EXPECT_TRUE(workspace.state().isAdmin);
    EXPECT_EQ(workspace.state().groups.first().id, QStringLiteral("group-1"));
    EXPECT_EQ(state->read(configuredAgentsScopeProvider).state().workspaceId, acme);
    test::settleRequests();
}

} // namespace
} // namespace tolvik
