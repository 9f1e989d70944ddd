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

// A read that outlives its service (the session ended while it was out) ends empty and touches
// nothing of the service; with members cached, so does the refresh it starts.
TEST_F(TeamMembersCacheFirstTest, AReadThatOutlivesItsServiceEndsEmpty)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    user().setUserId(alice.userId);
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        if (cached)
            (void)test::waitForTask(service->getTeamMembersCacheFirst(workspace));
        auto ended = std::make_unique<TeamService>(teamServiceOptions());
        const QString path = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/members");
        backend->holdAnswers("GET", path);
        auto fetch = ended->getTeamMembersCacheFirst(workspace);
        ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
        ended.reset();
        backend->stopHolding();
        const QList<TeamMember> members = test::waitForTask(std::move(fetch));
        EXPECT_EQ(members.isEmpty(), !cached) << "cached members are answered before the refresh goes";
        test::drainEvents();
    }
}

} // namespace tolvik
