#include "providers/teams/group_actions.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/group_providers.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class GroupProvidersTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        signInAlice();
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
        ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
        group = test::waitForTask(service->createGroup(workspace, std::nullopt)).value_or(Team()).id;
        ASSERT_FALSE(group.isEmpty());
    }

    QString groupsPath(const QString& rest = {}) const
    {
        return QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups") + rest;
    }
    static QStringList peopleIds(const QList<TeamMember>& people)
    {
        QStringList ids;
        for (const TeamMember& person : people)
            ids << person.userId;
        return ids;
    }

    QString workspace;
    QString group;
};

// The single read wins while it answers; when it cannot, the list's entry stands in, and an
// unknown group has none. Its Team comes from the workspace's group list.
TEST_F(GroupProvidersTest, OneGroupReadsFreshElseFromTheList)
{
    auto& summary = state->read(groupSummaryProvider(group));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return summary.state().has_value(); }));
    EXPECT_EQ(summary.state()->id, group);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return !backend->requestsTo(groupsPath(QStringLiteral("/") + group), "GET").isEmpty(); }));

    devbackend::ScriptedAnswer down;
    down.dropConnection = true;
    down.times = 0;
    const std::optional<Team> other = test::waitForTask(state->read(groupActionsProvider).create(workspace, std::nullopt));
    ASSERT_TRUE(other.has_value());
    backend->overrideRoute("GET", groupsPath(QStringLiteral("/") + other->id), down);
    auto& fallback = state->read(groupSummaryProvider(other->id));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return fallback.state().has_value(); }));
    EXPECT_EQ(fallback.state()->id, other->id);
    EXPECT_EQ(fallback.state(), state->read(groupSummariesProvider).state().groups.value(other->id));

    EXPECT_EQ(state->read(groupSummaryProvider(QStringLiteral("nobody-knows"))).state(), std::nullopt);

    auto& team = state->read(groupProvider(other->id));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return team.state().has_value(); }));
    EXPECT_EQ(team.state()->parentTeamId, workspace);
    EXPECT_EQ(state->read(groupProvider(QStringLiteral("nobody-knows"))).state(), std::nullopt);
}

// Workspace guests listed for the group come after its members, once; someone listed who is not
// a workspace guest is left out.
TEST_F(GroupProvidersTest, GroupPeopleEndWithTheListedWorkspaceGuests)
{
    const test::DevBackendAccount carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("guest"));
    backend->addTeamMember(workspace, carol.userId, QStringLiteral("member"));
    backend->overrideRoute("GET", groupsPath(QStringLiteral("/guests")),
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"guests", {{group.toStdString(),
                                                      {alice.userId.toStdString(), bob.userId.toStdString(),
                                                       carol.userId.toStdString(), bob.userId.toStdString()}}}}}));
    auto& people = state->read(groupPeopleProvider(group));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return peopleIds(people.state()).size() == 2; }));
    EXPECT_EQ(peopleIds(people.state()), (QStringList{alice.userId, bob.userId}));

    // A guests read that fails is an empty map, never an error.
    devbackend::ScriptedAnswer down;
    down.dropConnection = true;
    down.times = 0;
    backend->overrideRoute("GET", groupsPath(QStringLiteral("/guests")), down);
    GroupGuestsNotifier& guests = state->read(groupGuestsProvider);
    guests.reload();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !guests.state().isLoading; }));
    EXPECT_EQ(guests.state().error, std::nullopt);
    EXPECT_EQ(guests.state().value, GroupGuests());
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return peopleIds(people.state()) == QStringList{alice.userId}; }));
}

// A workspace without groups has empty rosters and asks for nothing; one with groups asks for
// their ids.
TEST_F(GroupProvidersTest, RostersAskOnlyForGroupsThatExist)
{
    const QString empty = backend->createTeam(QStringLiteral("Empty"), QStringLiteral("company"), alice.userId);
    test::waitForTask(teams().refreshTeams());
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(empty));
    ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), empty);
    auto& rosters = state->read(groupRostersProvider);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        const SubTeamsState& groups = state->read(subTeamsProvider).state();
        return !groups.isLoading && rosters.state().hasValue() && !rosters.state().isLoading;
    }));
    EXPECT_TRUE(rosters.state().value->isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/teams/members")).isEmpty());

    test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return rosters.state().value.value_or(GroupRosters()).contains(group); }));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/teams/members"));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().query.contains(QStringLiteral("team_ids=") + group));
}

} // namespace
} // namespace tolvik
