#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/session/session_host.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

class TeamsSessionHoldersTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        backend->createTeam(QStringLiteral("Crew"), QStringLiteral("team"), alice.userId);
    }

    qsizetype teamReads()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/teams/mine"), "GET").size()
               + backend->requestsTo(QStringLiteral("/api/v1/invites/mine"), "GET").size();
    }
};

// While no account's session is open the teams holders ask nothing, even with a user named;
// when one begins they are made again over it and load for that account.
TEST_F(TeamsSessionHoldersTest, HoldersWithoutASessionAskNothingAndAreRemadeOverTheNextOne)
{
    test::waitForTask(sessions->end());
    user().setUserId(alice.userId);
    const qsizetype before = teamReads();
    QPointer<TeamsListNotifier> signedOutList(&teams());
    MyInvitesNotifier& signedOutInvites = state->read(myInvitesProvider);
    test::teamsWiringSpinUntil([] { return false; }, 200);
    EXPECT_EQ(teamReads(), before);
    EXPECT_FALSE(teams().state().hasFetched);
    EXPECT_FALSE(signedOutInvites.state().isLoading);
    EXPECT_FALSE(test::waitForTask(teams().refreshTeams()));

    beginSession(alice);
    ASSERT_TRUE(signedOutList.isNull() || signedOutList->isDisposed());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == alice.userId; }));
    EXPECT_FALSE(teams().state().teams.isEmpty());
    EXPECT_GT(teamReads(), before);
}

// A holder built over one account's session is let go when that session ends, so nothing the
// next account's window reads comes from it.
TEST_F(TeamsSessionHoldersTest, ASessionsEndLetsGoOfTheHoldersBuiltOverIt)
{
    signInAlice();
    ASSERT_FALSE(teams().state().teams.isEmpty());
    QPointer<TeamsListNotifier> alicesList(&teams());

    test::waitForTask(sessions->end());
    EXPECT_TRUE(alicesList.isNull() || alicesList->isDisposed());
    EXPECT_TRUE(teams().state().teams.isEmpty());
}

} // namespace
} // namespace tolvik
