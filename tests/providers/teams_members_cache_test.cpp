#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {

class TeamMembersCacheFirstTest : public test::TeamsWiringTest
{
};

// Members fetched for one account must not land in the cache after another signs in.
TEST_F(TeamMembersCacheFirstTest, AnAnswerForAnAccountThatSignedOutIsNotCached)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));

    user().setUserId(alice.userId);
    ASSERT_TRUE(test::waitForTask(cache.getTeamMembers(workspace)).isEmpty());
    auto fetch = service->getTeamMembersCacheFirst(workspace);
    user().setUserId(bob.userId);
    EXPECT_TRUE(test::waitForTask(std::move(fetch)).isEmpty());
    EXPECT_TRUE(test::waitForTask(cache.getTeamMembers(workspace)).isEmpty());

    // Signed in throughout, the same call fetches and stores.
    const QList<TeamMember> members = test::waitForTask(service->getTeamMembersCacheFirst(workspace));
    EXPECT_EQ(members.size(), 2);
    EXPECT_EQ(test::waitForTask(cache.getTeamMembers(workspace)).size(), 2);
}

} // namespace tolvik
