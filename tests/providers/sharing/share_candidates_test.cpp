#include "providers/embeds/embed_access_candidates.h"
#include "providers/embeds/workspace_embeds_provider.h"
#include "providers/sharing/share_candidates.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/fakes/tracking_transport.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QStringList shareCandidatesRows(const QList<AccessCandidate>& candidates)
{
    QStringList rows;
    for (const AccessCandidate& c : candidates)
        rows << QStringLiteral("%1|%2|%3").arg(c.name, c.detail.value_or(QStringLiteral("-"))).arg(c.depth);
    return rows;
}

} // namespace

// The candidate providers over the teams holders and the in-process stand-in.
class ShareCandidatesTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        alicePersonal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        const qint64 now = 1714557600000000;
        backend->store().setTeamMember(workspace, bob.userId, QStringLiteral("guest"), now);
        backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("design"), QStringLiteral("Design"),
                                                           QStringLiteral("company"), workspace, alice.userId, now});
        backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("brand"), QStringLiteral("Brand"),
                                                           QStringLiteral("company"), workspace, alice.userId, now});
        backend->store().setTeamMember(QStringLiteral("design"), alice.userId, QStringLiteral("admin"), now);
        backend->store().setTeamMember(QStringLiteral("brand"), alice.userId, QStringLiteral("member"), now);
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        scope.reset();
        // Let the team reads the candidates started end before the holders go.
        test::teamsWiringSpinUntil([&] {
            const bool detail = !state->contains(teamDetailProvider(workspace))
                || !state->read(teamDetailProvider(workspace)).state().isLoading;
            const bool members = !state->contains(teamMembersProvider(workspace))
                || !state->read(teamMembersProvider(workspace)).state().isLoading;
            const bool groups = !state->contains(subTeamsProvider) || !state->read(subTeamsProvider).state().isLoading;
            return detail && members && groups;
        });
        TeamsWiringTest::TearDown();
    }

    std::optional<QString> clientToken() override { return alice.accessToken; }
    std::optional<QString> serviceToken() override
    {
        return state && user().userId() == alice.userId ? std::optional<QString>(alice.accessToken) : std::nullopt;
    }

    void enterWorkspace()
    {
        signInAlice();
        test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
        auto& groups = state->read(subTeamsProvider);
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return groups.state().teams.size() == 2; }));
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(workspacePeopleProvider).state().size() == 2; }));
    }

    int rosterRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/teams/members")).size()); }

    test::TrackingTransport transport;
    QString alicePersonal;
    QString workspace;
    std::unique_ptr<StateContainer> scope;
};

TEST_F(ShareCandidatesTest, GroupsShowCountsOnlyOnceSomethingElseLoadedTheRosters)
{
    enterWorkspace();
    auto& candidates = state->read(itemTeamCandidatesProvider(workspace));
    // Bob is a guest: one person counts.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return candidates.state().size() == 3; }));
    EXPECT_EQ(shareCandidatesRows(candidates.state()),
              (QStringList{"Everyone at Acme|1 person|0", "Brand|-|0", "Design|-|0"}));
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(rosterRequests(), 0);
    EXPECT_FALSE(state->contains(groupRostersProvider));

    // Somebody else loads the rosters: the candidates follow.
    auto& rosters = state->read(groupRostersProvider);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return rosters.state().hasValue(); }));
    EXPECT_EQ(rosterRequests(), 1);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return candidates.state().value(1).detail.has_value(); }));
    EXPECT_EQ(shareCandidatesRows(candidates.state()),
              (QStringList{"Everyone at Acme|1 person|0", "Brand|1 person|0", "Design|1 person|0"}));
}

TEST_F(ShareCandidatesTest, OtherTeamsGiveOnlyTheWholeTeamAndNoTeamGivesNothing)
{
    enterWorkspace();
    EXPECT_TRUE(state->read(itemTeamCandidatesProvider(std::nullopt)).state().isEmpty());
    EXPECT_EQ(shareCandidatesRows(state->read(itemTeamCandidatesProvider(alicePersonal)).state()),
              QStringList{"Everyone at Personal|-|0"});
    EXPECT_TRUE(state->read(itemTeamCandidatesProvider(QStringLiteral("unknown"))).state().isEmpty());
}

TEST_F(ShareCandidatesTest, EmbedCandidatesLeaveOutThePersonalSpace)
{
    QStringList asked;
    Embed embed;
    embed.id = QStringLiteral("e1");
    embed.name = QStringLiteral("Help desk");
    scope = std::make_unique<StateContainer>(
        *state, std::vector<ProviderOverride>{
                    itemEmbedCandidatesProvider.inScope(),
                    workspaceEmbedsProvider.overrideWith([&](StateContainer&, const QString& teamId) {
                        return std::make_unique<WorkspaceEmbedsNotifier>(
                            teamId, [&, embed](QString id) -> QCoro::Task<QList<Embed>> {
                                asked << id;
                                co_return QList<Embed>{embed};
                            });
                    }),
                });
    signInAlice();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(personalTeamIdProvider).state() == alicePersonal; }));

    auto& none = scope->read(itemEmbedCandidatesProvider(std::nullopt));
    auto& personal = scope->read(itemEmbedCandidatesProvider(alicePersonal));
    auto& work = scope->read(itemEmbedCandidatesProvider(workspace));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !work.state().isEmpty(); }));
    EXPECT_EQ(work.state().value(0).id, QStringLiteral("embed:e1"));
    EXPECT_EQ(work.state().value(0).name, QStringLiteral("Embedded Wendo: Help desk"));
    EXPECT_TRUE(none.state().isEmpty());
    EXPECT_TRUE(personal.state().isEmpty());
    EXPECT_EQ(asked, QStringList{workspace});
    scope.reset();
}

} // namespace tolvik
