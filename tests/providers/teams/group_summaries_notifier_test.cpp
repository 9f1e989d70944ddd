#include "providers/teams/group_actions.h"
#include "providers/teams/group_member_actions.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class GroupSummariesNotifierTest : public test::TeamsWiringTest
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

    GroupSummariesNotifier& summaries() { return state->read(groupSummariesProvider); }
    qsizetype listReads()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups"), "GET").size();
    }
    bool settled()
    {
        return test::teamsWiringSpinUntil([&] { return !summaries().state().isLoading; });
    }
    void memberEvent(const Json& teamId)
    {
        feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"user_id", "u9"}, {"team_id", teamId}}});
    }

    QString workspace;
    QString group;
};

TEST_F(GroupSummariesNotifierTest, ABurstOfMemberEventsGivesOneRereadAfterTheLast)
{
    test::FakeClock clock;
    ASSERT_TRUE(settled());
    EXPECT_TRUE(summaries().state().groups.contains(group));
    const qsizetype before = listReads();

    for (int i = 0; i < 10; ++i) {
        memberEvent(workspace.toStdString());
        clock.advanceMs(10);
    }
    clock.advanceMs(GroupSummariesNotifier::kRereadDelayMs - 11);
    test::teamsWiringSpinUntil([] { return false; }, 50);
    EXPECT_EQ(listReads(), before);
    clock.advanceMs(1);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return listReads() == before + 1; }));
    ASSERT_TRUE(settled());

    // Not about this workspace, not a team id in text, or not a member event: nothing.
    memberEvent("elsewhere");
    memberEvent(42);
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", workspace.toStdString()}}});
    clock.advanceMs(1000);
    test::teamsWiringSpinUntil([] { return false; }, 50);
    EXPECT_EQ(listReads(), before + 1);

    // A reconnect re-reads too.
    feed.announceReconnect();
    clock.advanceMs(GroupSummariesNotifier::kRereadDelayMs);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return listReads() == before + 2; }));
}

TEST_F(GroupSummariesNotifierTest, AGroupMadeElsewhereJoinsBothListsAfterItsEvent)
{
    test::FakeClock clock;
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !state->read(subTeamsProvider).state().isLoading; }));
    const qsizetype shown = state->read(subTeamsProvider).state().teams.size();

    // Another client makes a group: this one hears the workspace's member event and nothing else.
    const std::optional<Team> made = test::waitForTask(service->createGroup(workspace, std::nullopt));
    ASSERT_TRUE(made.has_value());
    const auto listed = [&] {
        bool inGroups = false;
        for (const Team& team : state->read(subTeamsProvider).state().teams)
            inGroups = inGroups || team.id == made->id;
        return inGroups && summaries().state().groups.contains(made->id);
    };
    test::teamsWiringSpinUntil([] { return false; }, 50);
    EXPECT_FALSE(listed());
    memberEvent(workspace.toStdString());
    clock.advanceMs(GroupSummariesNotifier::kRereadDelayMs);
    ASSERT_TRUE(test::teamsWiringSpinUntil(listed));
    EXPECT_EQ(state->read(subTeamsProvider).state().teams.size(), shown + 1);
}

TEST_F(GroupSummariesNotifierTest, AFailedFetchKeepsTheCachedListQuietly)
{
    ASSERT_TRUE(settled());
    ASSERT_TRUE(summaries().state().groups.contains(group));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        const auto cached = test::waitForTask(cacheOf(alice.userId).getGroupSummaries(workspace));
        return cached && !cached->isEmpty();
    }));

    const QString fresh = backend->createTeam(QStringLiteral("Fresh"), QStringLiteral("company"), alice.userId);
    devbackend::ScriptedAnswer down;
    down.dropConnection = true;
    down.times = 0;
    for (const QString& id : {workspace, fresh})
        backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/") + id + QStringLiteral("/groups"), down);
    summaries().reload();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(summaries().state().groups.contains(group));
    EXPECT_EQ(summaries().state().error, std::nullopt);

    // A workspace with nothing cached: the failure is the value, and no group of the last one stays.
    test::waitForTask(teams().refreshTeams());
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(fresh));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return summaries().state().error.has_value(); }));
    EXPECT_TRUE(summaries().state().groups.isEmpty());
}

TEST_F(GroupSummariesNotifierTest, GroupWritesChangeTheListsOnlyOnceConfirmed)
{
    ASSERT_TRUE(settled());
    GroupActions& actions = state->read(groupActionsProvider);
    const std::optional<Team> top = test::waitForTask(actions.create(workspace, std::nullopt));
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->parentTeamId, workspace);
    const std::optional<Team> inner = test::waitForTask(actions.create(workspace, top->id));
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->parentTeamId, top->id);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        const SubTeamsState& groups = state->read(subTeamsProvider).state();
        return !groups.isLoading && groups.teams.size() == 3;
    }));
    ASSERT_TRUE(settled());

    // Refused: nothing changes.
    EXPECT_EQ(test::waitForTask(actions.deleteGroup(workspace, top->id)),
              QStringLiteral("It has groups inside it. Delete those first."));
    EXPECT_EQ(state->read(subTeamsProvider).state().teams.size(), 3);
    EXPECT_EQ(summaries().state().groups.size(), 3);

    // A purpose alone leaves the summaries; a name re-reads them.
    const qsizetype before = listReads();
    EXPECT_TRUE(test::waitForTask(actions.update(workspace, *inner, GroupUpdate{std::nullopt, std::nullopt,
                                                                                 QStringLiteral("Ships"), true})));
    EXPECT_EQ(listReads(), before);
    EXPECT_TRUE(test::waitForTask(
        actions.update(workspace, *inner, GroupUpdate{std::nullopt, QStringLiteral("Web"), std::nullopt, false})));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return !summaries().state().isLoading && summaries().state().groups.value(inner->id).name == QStringLiteral("Web");
    }));
    EXPECT_EQ(listReads(), before + 1);

    EXPECT_EQ(test::waitForTask(actions.deleteGroup(workspace, inner->id)), std::nullopt);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return !summaries().state().isLoading && !summaries().state().groups.contains(inner->id);
    }));
}

// A result sentence with Undo; the Undo writes back for the account and workspace it was done
// in, and does nothing once either has changed.
TEST_F(GroupSummariesNotifierTest, UndoRestoresAndBelongsToItsWorkspace)
{
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    struct Shown
    {
        QString text;
        std::function<void()> undo;
    };
    QList<Shown> shown;
    int hidden = 0;
    GroupNotices notices{[&] { ++hidden; },
                         [&](QString text, QString, std::function<void()> onAction, qint64) {
                             shown.append({text, onAction});
                         }};
    QStringList forgotten;
    const QString members = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups/") + group +
                            QStringLiteral("/members");
    {
        GroupMemberActions actions(*state, notices, workspace, group, QStringLiteral("New group"),
                                   [&](const QString& id) { forgotten << id; });
        ASSERT_TRUE(test::waitForTask(actions.add(bob.userId, QStringLiteral("Bob"))));
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Bob added to New group."));
    EXPECT_EQ(hidden, 1);
    ASSERT_TRUE(shown[0].undo);
    shown[0].undo(); // the actions themselves are gone: the notice keeps what Undo needs
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1].text, QStringLiteral("Undone"));
    EXPECT_EQ(forgotten, QStringList{bob.userId});
    const auto writes = backend->requestsTo(members, "PUT");
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(test::teamsRequestBody(writes[1])["remove"], Json::array({bob.userId.toStdString()}));

    GroupMemberActions again(*state, notices, workspace, group, QStringLiteral("New group"));
    ASSERT_TRUE(test::waitForTask(again.add(bob.userId, QStringLiteral("Bob"))));
    const QString elsewhere = backend->createTeam(QStringLiteral("Other"), QStringLiteral("company"), alice.userId);
    test::waitForTask(teams().refreshTeams());
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(elsewhere));
    ASSERT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), elsewhere);
    shown.last().undo();
    test::teamsWiringSpinUntil([] { return false; }, 100);
    EXPECT_EQ(backend->requestsTo(members, "PUT").size(), 3);
    EXPECT_EQ(shown.size(), 3);
}

} // namespace
} // namespace tolvik
