#pragma once

#include "providers/teams/workspace_notifier.h"
#include "support/teams_wiring_fixture.h"
#include "support/wait_for_task.h"

namespace tolvik::test {

// Alice's own space and the workspace "Acme" (Alice its owner, Bob a member)
// on the stand-in, with Alice signed in to the window state.
class AcmeWorkspaceTest : public TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        alicePersonal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
        state->read(workspaceProvider);
        signInAlice();
    }

    void activate(const QString& teamId) { waitForTask(state->read(workspaceProvider).switchWorkspace(teamId)); }

    QString alicePersonal;
    QString acme;
};

} // namespace tolvik::test
