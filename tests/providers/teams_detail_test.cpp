#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/teams/member_history_shares_notifier.h"
#include "providers/teams/pending_invites_provider.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

void teamsDetailSettle(int ms = 80)
{
    test::teamsWiringSpinUntil([] { return false; }, ms);
}

QStringList teamsDetailMemberIds(const QList<TeamMember>& members)
{
    QStringList ids;
    for (const TeamMember& member : members)
        ids << member.userId;
    return ids;
}

// A documents service that hands out ids, or fails when told to.
class TeamsDetailDocuments final : public MissionDocumentCreator
{
public:
    QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) override
    {
        calls << (content + QLatin1Char('|') + teamId + QLatin1Char('|') + title);
        if (fail)
            throw std::runtime_error("documents offline");
        co_return QStringLiteral("doc-%1").arg(calls.size());
    }

    QStringList calls;
    bool fail = false;
};

} // namespace

// The team holders and commands over the in-process stand-in, with the
// process services pointed at this test's backend, cache folder and event feed.
class TeamDetailTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        loadBackendEnvironment();
        carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
        signIn(alice);
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        state.reset();
        installMissionDocumentCreator(nullptr);
        installChatRoomsReloader({});
        TeamsWiringTest::TearDown();
    }

    // The service acts for `signedIn`, which a test may set apart from the window's user.
    TeamServiceOptions teamServiceOptions() override { return signedInOptions(); }

    void signIn(const test::DevBackendAccount& account)
    {
        signedIn = account;
        state->read(teamsUserProvider).setUserId(account.userId);
    }

    TeamDetailNotifier& detail(const QString& teamId) { return state->read(teamDetailProvider(teamId)); }
    TeamNotifier& commands() { return state->read(teamNotifierProvider); }

    // Waits for the holder's load to end.
    template <typename Holder>
    bool settled(Holder& holder)
    {
        return test::teamsWiringSpinUntil([&] { return !holder.state().isLoading; });
    }

    qsizetype requests(const QString& path, const QByteArray& method = "GET")
    {
        return backend->requestsTo(path, method).size();
    }

    QString teamPath(const QString& suffix = {}) const { return QStringLiteral("/api/v1/teams/") + workspace + suffix; }

    test::DevBackendAccount carol;
    QString workspace;
};

TEST_F(TeamDetailTest, DetailLoadsTheTeamThenItsMembersAndReloadsOnItsOwnEventsAndReconnects)
{
    auto& holder = detail(workspace);
    EXPECT_TRUE(holder.state().isLoading);
    ASSERT_TRUE(settled(holder));
    ASSERT_TRUE(holder.state().value);
    ASSERT_TRUE(holder.state().value->team);
    EXPECT_EQ(holder.state().value->team->name, QStringLiteral("Acme"));
    EXPECT_EQ(teamsDetailMemberIds(holder.state().value->members), (QStringList{alice.userId, bob.userId}));
    EXPECT_EQ(requests(teamPath()), 1);
    EXPECT_EQ(requests(teamPath(QStringLiteral("/members"))), 1);

    // A member event of another team, an invitation: nothing.
    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"team_id", "other"}, {"user_id", alice.userId.toStdString()}}});
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", workspace.toStdString()}}});
    teamsDetailSettle();
    EXPECT_EQ(requests(teamPath()), 1);

    // Its own team's member event, then a reconnect.
    backend->store().removeTeamMember(workspace, bob.userId);
    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"team_id", workspace.toStdString()}, {"user_id", bob.userId.toStdString()}}});
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return holder.state().value->members.size() == 1; }));
    feed.announceReconnect();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath(QStringLiteral("/members"))) == 3; }));

    // An unknown team is none with no members; a refusal is the provider's error.
    auto& unknown = detail(QStringLiteral("nope"));
    ASSERT_TRUE(settled(unknown));
    EXPECT_EQ(unknown.state().value, (TeamDetail{std::nullopt, {}}));
    backend->overrideRoute("GET", teamPath(), devbackend::ScriptedAnswer::json(500, Json()));
    holder.reload();
    ASSERT_TRUE(settled(holder));
    EXPECT_EQ(holder.state().error, QStringLiteral("GET /teams/%1 failed: 500").arg(workspace));
}

TEST_F(TeamDetailTest, EachFetchHasItsOwnTenSecondLimit)
{
    test::FakeClock clock;
    backend->overrideRoute("GET", teamPath(), devbackend::ScriptedAnswer{200, {}, {}, 0, false, true, 1});
    auto& holder = detail(workspace);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath()) == 1; }));
    clock.advanceMs(9'999);
    teamsDetailSettle(30);
    EXPECT_TRUE(holder.state().isLoading);
    clock.advanceMs(1);
    ASSERT_TRUE(settled(holder));
    EXPECT_EQ(holder.state().error, QStringLiteral("Loading team timed out — check connection or sign in again"));
    EXPECT_EQ(requests(teamPath(QStringLiteral("/members"))), 0);

    backend->overrideRoute("GET", teamPath(QStringLiteral("/members")), devbackend::ScriptedAnswer{200, {}, {}, 0, false, true, 1});
    holder.reload();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath(QStringLiteral("/members"))) == 1; }));
    clock.advanceMs(10'000);
    ASSERT_TRUE(settled(holder));
    EXPECT_EQ(holder.state().error, QStringLiteral("Loading members timed out — check connection or sign in again"));
}

TEST_F(TeamDetailTest, AnAnswerForAUserNoLongerSignedInIsDropped)
{
    // Alice's answer comes late; by then Bob is signed in and his own load wins.
    backend->overrideRoute("GET", teamPath(QStringLiteral("/members")),
                           devbackend::ScriptedAnswer{200, {}, QByteArray(R"({"members": []})"), 300, false, false, 1});
    auto& holder = detail(workspace);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath(QStringLiteral("/members"))) == 1; }));
    // Bob's load waits for his teams list, which has the team.
    signIn(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && requests(teamPath(QStringLiteral("/members"))) >= 2; }));
    teamsDetailSettle(400);
    ASSERT_TRUE(holder.state().value);
    EXPECT_EQ(holder.state().value->members.size(), 2);
}

// Sign-out stops the team holders: the leaving account's data goes, an answer
// still on its way is dropped, and nothing is asked in nobody's name, also on
// the events and reconnects that reload them while signed in.
TEST_F(TeamDetailTest, SigningOutStopsTheTeamHoldersWithoutAnyRequest)
{
    test::waitForTask(cache.saveTeamMembers(workspace, {test::teamsMemberRow(workspace, alice.userId, "owner")}));
    auto& team = detail(workspace);
    auto& members = state->read(teamMembersProvider(workspace));
    auto& invites = state->read(myInvitesProvider);
    ASSERT_TRUE(settled(team) && settled(members) && settled(invites));
    // The cached members were shown; their refresh behind them has ended too.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath(QStringLiteral("/members"))) == 2; }));
    teamsDetailSettle();

    // A reload whose answer is still out when the account signs out.
    backend->overrideRoute("GET", teamPath(), devbackend::ScriptedAnswer{200, {}, {}, 200, false, false, 1});
    team.reload();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath()) == 2; }));
    backend->clearRequestLog();

    signedOut = true;
    signedIn = {};
    user().setUserId(std::nullopt);
    feed.announceReconnect();
    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"team_id", workspace.toStdString()}}});
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", workspace.toStdString()}}});
    teamsDetailSettle(400);

    QStringList asked;
    for (const auto& request : backend->requestLog())
        asked << request.path;
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char(' ')).toStdString();
    const auto parked = [](const auto& holder) {
        return !holder.state().isLoading && !holder.state().value && !holder.state().error;
    };
    EXPECT_TRUE(parked(team));
    EXPECT_TRUE(parked(members));
    EXPECT_TRUE(parked(invites));
}

// The next account to sign in asks only for teams it is in: a team the last
// account had open stays empty for an outsider, and loads for a member.
TEST_F(TeamDetailTest, TheNextAccountAsksOnlyForTeamsItIsIn)
{
    auto& team = detail(workspace);
    auto& members = state->read(teamMembersProvider(workspace));
    ASSERT_TRUE(settled(team) && settled(members));
    const auto signOut = [&] {
        signedOut = true;
        user().setUserId(std::nullopt);
        teamsDetailSettle();
        signedOut = false;
    };

    signOut();
    backend->clearRequestLog();
    signIn(carol);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == carol.userId; }));
    teamsDetailSettle(200);
    EXPECT_EQ(requests(teamPath()), 0);
    EXPECT_EQ(requests(teamPath(QStringLiteral("/members"))), 0);
    EXPECT_FALSE(team.state().isLoading);
    EXPECT_FALSE(team.state().value);
    EXPECT_FALSE(members.state().value);
    // Its reconnects ask for nothing either.
    feed.announceReconnect();
    teamsDetailSettle();
    EXPECT_EQ(requests(teamPath()), 0);

    signOut();
    signIn(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return !team.state().isLoading && team.state().value && team.state().value->members.size() == 2;
    }));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return members.state().value && members.state().value->size() == 2; }));
    EXPECT_EQ(team.state().value->team->name, QStringLiteral("Acme"));
}

// A team's waiting invitations follow the account like the team holders:
// signed out nothing is asked or shown (an answer on its way is dropped), an
// outsider signing in next asks for nothing, and a member gets its own list.
TEST_F(TeamDetailTest, PendingInvitationsFollowTheSignedInAccount)
{
    CreateInviteOptions options;
    options.inviteeEmail = QStringLiteral("dave@example.com");
    test::waitForTask(service->createInvite(workspace, options));
    const QString invitesPath = teamPath(QStringLiteral("/invites"));
    auto& invites = state->read(pendingInvitesProvider(workspace));
    QObject watcher;
    const auto watching = listen(invites, &watcher, [](const TeamLoadState<QList<Json>>&) {});
    ASSERT_TRUE(
        test::teamsWiringSpinUntil([&] { return invites.state().value && invites.state().value->size() == 1; }));
    const auto parked = [&] { return !invites.state().isLoading && !invites.state().value && !invites.state().error; };

    backend->overrideRoute("GET", invitesPath,
                           devbackend::ScriptedAnswer{200, {}, QByteArray("[]"), 200, false, false, 1});
    invites.reload();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return requests(invitesPath) == 2; }));
    signedOut = true;
    signedIn = {};
    user().setUserId(std::nullopt);
    teamsDetailSettle(400);
    EXPECT_EQ(requests(invitesPath), 2);
    EXPECT_TRUE(parked());

    signedOut = false;
    signIn(carol);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == carol.userId; }));
    teamsDetailSettle(200);
    EXPECT_EQ(requests(invitesPath), 2);
    EXPECT_TRUE(parked());

    signedOut = true;
    user().setUserId(std::nullopt);
    teamsDetailSettle();
    signedOut = false;
    signIn(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return invites.state().value && !invites.state().isLoading; }));
    EXPECT_EQ(invites.state().value->size(), 1);
    EXPECT_EQ(requests(invitesPath), 3);
    QObject::disconnect(watching);
}

TEST_F(TeamDetailTest, MembersComeFromTheCacheFirst)
{
    TeamMember cached = TeamMember::fromJson(Json{{"id", "m"}, {"team_id", workspace.toStdString()}, {"user_id", "cached-user"},
                                                  {"role", "member"}, {"joined_at", "2024-05-01T10:00:00Z"}});
    test::waitForTask(cache.saveTeamMembers(workspace, {cached}));
    auto& members = state->read(teamMembersProvider(workspace));
    ASSERT_TRUE(settled(members));
    EXPECT_EQ(teamsDetailMemberIds(*members.state().value), QStringList{QStringLiteral("cached-user")});
    // The cache is brought up to date behind it.
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        return teamsDetailMemberIds(test::waitForTask(cache.getTeamMembers(workspace))) == QStringList{alice.userId, bob.userId};
    }));
}

TEST_F(TeamDetailTest, InvitesReloadOnEveryInviteEventAndReconnect)
{
    const QString bobco = backend->createTeam(QStringLiteral("Bobco"), QStringLiteral("company"), bob.userId);
    auto& invites = state->read(myInvitesProvider);
    ASSERT_TRUE(settled(invites));
    EXPECT_TRUE(invites.state().value->isEmpty());

    // Bob invites Alice; the stand-in tells her inbox, here the event feed.
    signedIn = bob;
    CreateInviteOptions options;
    options.inviteeId = alice.userId;
    ASSERT_EQ(test::waitForTask(service->createInvite(bobco, options))["success"], true);
    signedIn = alice;
    EXPECT_TRUE(invites.state().value->isEmpty());
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"team_id", "any-team"}}});
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return invites.state().value && invites.state().value->size() == 1; }));
    EXPECT_EQ(invites.state().value->first()["team_name"], "Bobco");

    const qsizetype before = requests(QStringLiteral("/api/v1/invites/mine"));
    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"team_id", bobco.toStdString()}}});
    teamsDetailSettle();
    EXPECT_EQ(requests(QStringLiteral("/api/v1/invites/mine")), before);
    feed.announceReconnect();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return requests(QStringLiteral("/api/v1/invites/mine")) == before + 1; }));
}

TEST_F(TeamDetailTest, TheServerTokenIsDroppedWhenNothingWatchesIt)
{
    ASSERT_EQ(test::waitForTask(service->getServerConfig(workspace)).value_or(Json())["server_token"], nullptr);
    auto& token = state->read(teamServerTokenProvider(workspace));
    ASSERT_TRUE(settled(token));
    EXPECT_EQ(token.state().value, std::optional<std::optional<QString>>(std::optional<QString>()));

    // Once a server exists it has its own token.
    backend->overrideRoute("GET", teamPath(QStringLiteral("/server")),
                           devbackend::ScriptedAnswer::json(200, Json{{"server_status", "online"}, {"server_token", "t-1"}}));
    QObject watcher;
    const auto watching = listen(token, &watcher, [](const TeamLoadState<std::optional<QString>>&) {});
    token.reload();
    ASSERT_TRUE(settled(token));
    EXPECT_EQ(token.state().value, std::optional<std::optional<QString>>(QStringLiteral("t-1")));
    EXPECT_TRUE(state->contains(teamServerTokenProvider(workspace)));
    QObject::disconnect(watching);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return !state->contains(teamServerTokenProvider(workspace)); }));
}

TEST_F(TeamDetailTest, CreatingATeamIsLoadingUntilTheBackendAnswersThenRefreshesMyTeams)
{
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched; }));
    EXPECT_EQ(commands().state(), TeamCommandStatus::idle);
    auto creating = commands().createTeam(QStringLiteral("For docs"), QStringLiteral("Newco"), QString(), TeamType::company);
    EXPECT_EQ(commands().state(), TeamCommandStatus::loading);
    const std::optional<QString> id = test::waitForTask(std::move(creating));
    EXPECT_EQ(commands().state(), TeamCommandStatus::idle);
    ASSERT_TRUE(id);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        const auto& list = teams().state().teams;
        return std::any_of(list.begin(), list.end(), [&](const Team& team) { return team.id == *id; });
    }));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams"),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "A name is required"}}));
    EXPECT_EQ(test::waitForTask(commands().createTeam(std::nullopt, QStringLiteral(" "), QString(), TeamType::company)),
              std::nullopt);
    EXPECT_EQ(commands().state(), TeamCommandStatus::idle);
}

TEST_F(TeamDetailTest, RemovingAMemberReloadsTheDetailAndTheRoomListOnlyWhenItWorked)
{
    auto& holder = detail(workspace);
    ASSERT_TRUE(settled(holder));
    int roomReloads = 0;
    installChatRoomsReloader([&](StateContainer& c) {
        EXPECT_EQ(&c, state.get());
        ++roomReloads;
    });

    // Bob (a member) cannot remove Alice (the owner).
    signIn(bob);
    ASSERT_TRUE(settled(holder));
    EXPECT_FALSE(test::waitForTask(commands().removeMember(workspace, alice.userId)));
    EXPECT_EQ(roomReloads, 0);

    signIn(alice);
    ASSERT_TRUE(settled(holder));
    EXPECT_TRUE(test::waitForTask(commands().removeMember(workspace, bob.userId)));
    EXPECT_EQ(roomReloads, 1);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value->members.size() == 1; }));
    EXPECT_EQ(teamsDetailMemberIds(holder.state().value->members), QStringList{alice.userId});
}

TEST_F(TeamDetailTest, LeavingAndDeletingRefreshMyTeams)
{
    const QString bobco = backend->createTeam(QStringLiteral("Bobco"), QStringLiteral("company"), bob.userId);
    backend->addTeamMember(bobco, alice.userId, QStringLiteral("member"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().teams.size() == 2; }));

    EXPECT_EQ(test::waitForTask(commands().leaveTeam(bobco)), std::nullopt);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().teams.size() == 1 && !teams().state().isLoading; }));
    // The owner cannot leave, and hears why in the backend's words; a member cannot delete.
    const std::optional<BackendError> refused = test::waitForTask(commands().leaveTeam(workspace));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, BackendErrorKind::forbidden);
    EXPECT_EQ(refused->refusalMessage(), QStringLiteral("The owner cannot leave or be removed"));
    signedIn = bob;
    EXPECT_FALSE(test::waitForTask(commands().deleteTeam(workspace)));
    signedIn = alice;

    const qsizetype before = requests(QStringLiteral("/api/v1/teams/mine"));
    EXPECT_TRUE(test::waitForTask(commands().deleteTeam(workspace)));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().teams.isEmpty() && !teams().state().isLoading; }));
    EXPECT_EQ(requests(QStringLiteral("/api/v1/teams/mine")), before + 1);
}

TEST_F(TeamDetailTest, InvitingAMemberSendsTheInviteeAsMember)
{
    EXPECT_TRUE(test::waitForTask(commands().inviteMember(workspace, carol.userId)));
    const Json sent = test::teamsRequestBody(backend->requestsTo(teamPath(QStringLiteral("/invites")), "POST").first());
    EXPECT_EQ(sent["user_id"], carol.userId.toStdString());
    EXPECT_EQ(sent["role"], "member");
    backend->overrideRoute("POST", teamPath(QStringLiteral("/invites")), devbackend::ScriptedAnswer::json(409, Json()));
    EXPECT_FALSE(test::waitForTask(commands().inviteMember(workspace, carol.userId)));
}

TEST_F(TeamDetailTest, AMissionDocumentIsCreatedThenSetOnTheTeam)
{
    auto& holder = detail(workspace);
    ASSERT_TRUE(settled(holder));
    // No documents service yet: nothing is sent.
    EXPECT_FALSE(test::waitForTask(commands().createMissionDocument(QStringLiteral("Why"), workspace, QStringLiteral("Mission"))));
    EXPECT_EQ(requests(teamPath(), "PATCH"), 0);

    auto documents = std::make_shared<TeamsDetailDocuments>();
    installMissionDocumentCreator(documents);
    EXPECT_TRUE(test::waitForTask(commands().createMissionDocument(QStringLiteral("Why"), workspace, QStringLiteral("Mission"))));
    EXPECT_EQ(documents->calls, QStringList{QStringLiteral("Why|") + workspace + QStringLiteral("|Mission")});
    EXPECT_EQ(test::teamsRequestBody(backend->requestsTo(teamPath(), "PATCH").first()), (Json{{"mission_doc_id", "doc-1"}}));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value->team->missionDocId; }));
    EXPECT_EQ(holder.state().value->team->missionDocId, QStringLiteral("doc-1"));

    // A failed document, or a refused team change, is false.
    documents->fail = true;
    EXPECT_FALSE(test::waitForTask(commands().createMissionDocument(QStringLiteral("Why"), workspace, QStringLiteral("Mission"))));
    documents->fail = false;
    signedIn = bob;
    EXPECT_FALSE(test::waitForTask(commands().createMissionDocument(QStringLiteral("Why"), workspace, QStringLiteral("Mission"))));
}

TEST_F(TeamDetailTest, ServerCommandsReloadTheTeamAndMyTeams)
{
    auto& holder = detail(workspace);
    ASSERT_TRUE(settled(holder));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched; }));

    // A refused provision is false; the team is still read again.
    backend->overrideRoute("POST", teamPath(QStringLiteral("/server/provision")), devbackend::ScriptedAnswer::json(500, Json()));
    const qsizetype teamReads = requests(teamPath());
    EXPECT_FALSE(test::waitForTask(commands().provisionServer(workspace)));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return requests(teamPath()) == teamReads + 1; }));

    // Starting without a server is refused; once one exists it starts, stops and goes.
    EXPECT_FALSE(test::waitForTask(commands().startServer(workspace)));
    backend->store().setMeta(QStringLiteral("team_server:") + workspace, QStringLiteral(R"({"status": "stopped"})"));
    const qsizetype mineBefore = requests(QStringLiteral("/api/v1/teams/mine"));
    EXPECT_TRUE(test::waitForTask(commands().startServer(workspace)));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value->team->serverStatus == QLatin1String("online"); }));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return requests(QStringLiteral("/api/v1/teams/mine")) > mineBefore; }));
    EXPECT_TRUE(test::waitForTask(commands().stopServer(workspace)));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value->team->serverStatus == QLatin1String("stopped"); }));

    ServerConfigChanges changes;
    changes.aiCharacterName = QStringLiteral("Ada");
    EXPECT_TRUE(test::waitForTask(commands().updateServerConfig(workspace, changes)));
    EXPECT_EQ(test::waitForTask(service->getServerConfig(workspace)).value_or(Json())["ai_character_name"], "Ada");

    EXPECT_TRUE(test::waitForTask(commands().destroyServer(workspace)));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value->team->serverStatus == QLatin1String("unconfigured"); }));
}

TEST_F(TeamDetailTest, SharingFullHistoryIsOptimisticOncePerMemberAndReadsTheDetailAgain)
{
    // Carol joins without the team's history.
    ASSERT_TRUE(test::waitForTask(service->setShareHistoryWithNewMembers(workspace, false)));
    CreateInviteOptions options;
    options.inviteeId = carol.userId;
    const Json invite = test::waitForTask(service->createInvite(workspace, options));
    signedIn = carol;
    const QString inviteId = QString::fromStdString(invite["invite"]["id"].get<std::string>());
    ASSERT_EQ(test::waitForTask(service->acceptInvite(inviteId))["success"], true);
    signedIn = alice;

    auto& holder = detail(workspace);
    ASSERT_TRUE(settled(holder));
    TeamMember carolMember;
    for (const TeamMember& member : holder.state().value->members) {
        if (member.userId == carol.userId)
            carolMember = member;
    }
    ASSERT_TRUE(carolMember.historyVisibleFrom);

    QObject watcher;
    auto& shares = state->read(memberHistorySharesProvider(workspace));
    const auto watching = listen(shares, &watcher, [](const MemberHistoryShares&) {});
    EXPECT_EQ(shares.historyStartOf(carolMember), carolMember.historyVisibleFrom);

    const QString historyPath = teamPath(QStringLiteral("/members/") + carol.userId + QStringLiteral("/history"));
    backend->overrideRoute("PATCH", historyPath,
                           devbackend::ScriptedAnswer{403, {}, QByteArray(R"({"detail": "Not yours"})"), 200, false, false, 1});
    auto first = shares.shareFullHistory(carol.userId);
    EXPECT_EQ(shares.state().pendingUserIds, QSet<QString>{carol.userId});
    EXPECT_EQ(shares.historyStartOf(carolMember), std::nullopt);
    // A second request while the first is on its way sends nothing.
    EXPECT_EQ(test::waitForTask(shares.shareFullHistory(carol.userId)), std::nullopt);
    EXPECT_EQ(test::waitForTask(std::move(first)), QStringLiteral("Not yours"));
    EXPECT_EQ(requests(historyPath, "PATCH"), 1);
    EXPECT_EQ(shares.state(), MemberHistoryShares{});
    EXPECT_EQ(shares.historyStartOf(carolMember), carolMember.historyVisibleFrom);

    backend->overrideRoute("PATCH", historyPath, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(shares.shareFullHistory(carol.userId)), QStringLiteral("Failed to share history"));

    // Shared: no date even before the detail is read again, then the member's own.
    EXPECT_EQ(test::waitForTask(shares.shareFullHistory(carol.userId)), std::nullopt);
    EXPECT_EQ(shares.state().sharedUserIds, QSet<QString>{carol.userId});
    EXPECT_EQ(shares.historyStartOf(carolMember), std::nullopt);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        if (holder.state().isLoading)
            return false;
        for (const TeamMember& member : holder.state().value->members) {
            if (member.userId == carol.userId)
                return !member.historyVisibleFrom;
        }
        return false;
    }));

    // A refusal after an earlier share keeps the member shared.
    backend->overrideRoute("PATCH", historyPath, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(shares.shareFullHistory(carol.userId)), QStringLiteral("Failed to share history"));
    EXPECT_EQ(shares.state().sharedUserIds, QSet<QString>{carol.userId});

    // Unwatched, the holder goes and its shares with it.
    QObject::disconnect(watching);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return !state->contains(memberHistorySharesProvider(workspace)); }));
    EXPECT_EQ(state->read(memberHistorySharesProvider(workspace)).state(), MemberHistoryShares{});
}

TEST_F(TeamDetailTest, AShareAnsweredAfterTheAccountChangedIsDropped)
{
    QObject watcher;
    auto& shares = state->read(memberHistorySharesProvider(workspace));
    const auto watching = listen(shares, &watcher, [](const MemberHistoryShares&) {});
    const QString historyPath = teamPath(QStringLiteral("/members/") + bob.userId + QStringLiteral("/history"));
    backend->overrideRoute("PATCH", historyPath,
                           devbackend::ScriptedAnswer{403, {}, QByteArray(R"({"detail": "Not yours"})"), 200, false, false, 1});
    auto sharing = shares.shareFullHistory(bob.userId);
    EXPECT_EQ(shares.state().pendingUserIds, QSet<QString>{bob.userId});
    signIn(bob);
    EXPECT_EQ(shares.state(), MemberHistoryShares{});
    EXPECT_EQ(test::waitForTask(std::move(sharing)), std::nullopt);
    EXPECT_EQ(shares.state(), MemberHistoryShares{});
    QObject::disconnect(watching);
}

TEST_F(TeamDetailTest, AdminCheckFallsBackToTheMemberList)
{
    // Bob's list names the workspace without a role and he did not create it.
    signIn(bob);
    const Json listed{{"teams",
                       {{{"id", workspace.toStdString()}, {"name", "Acme"}, {"created_by", alice.userId.toStdString()},
                         {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", "2024-05-01T10:00:00Z"}}}}};
    const devbackend::ScriptedAnswer mine{200, {}, QByteArray::fromStdString(listed.dump()), 0, false, false, 0};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/mine"), mine);
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    // The member list answers late, and without Bob: false while it loads and after.
    backend->store().setTeamMember(workspace, bob.userId, QStringLiteral("admin"), 0);
    backend->overrideRoute("GET", teamPath(QStringLiteral("/members")),
                           devbackend::ScriptedAnswer{200, {}, {}, 300, false, false, 0});
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
    auto& admin = state->read(isActiveTeamAdminProvider);
    EXPECT_FALSE(admin.state());
    EXPECT_TRUE(detail(workspace).state().isLoading);
    ASSERT_TRUE(settled(detail(workspace)));
    EXPECT_FALSE(admin.state());
    // The real list names him admin.
    backend->clearOverrides();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/mine"), mine);
    detail(workspace).reload();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return admin.state(); }));

    backend->store().setTeamMember(workspace, bob.userId, QStringLiteral("guest"), 0);
    detail(workspace).reload();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return !admin.state(); }));
}

TEST_F(TeamDetailTest, GuestChecksFollowTheRoleOfThatTeamOnly)
{
    backend->store().setTeamMember(workspace, bob.userId, QStringLiteral("guest"), 0);
    signIn(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched && teams().state().fetchedForUserId == bob.userId; }));
    EXPECT_TRUE(state->read(isWorkspaceGuestProvider(workspace)).state());
    EXPECT_FALSE(state->read(isWorkspaceGuestProvider(QStringLiteral("other"))).state());
    EXPECT_FALSE(state->read(isActiveWorkspaceGuestProvider).state());
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(workspace));
    EXPECT_TRUE(state->read(isActiveWorkspaceGuestProvider).state());
}

TEST_F(TeamDetailTest, EnablingAPresentModuleMovesItLastAndARefusalRestoresTheExactOrder)
{
    backend->store().setMeta(QStringLiteral("team_settings:") + workspace, QStringLiteral(R"({"modules": ["goals", "calendar"]})"));
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    auto modules = [&] {
        for (const Team& team : teams().state().teams) {
            if (team.id == workspace)
                return team.modules;
        }
        return QStringList{QStringLiteral("missing")};
    };
    ASSERT_EQ(modules(), (QStringList{QStringLiteral("goals"), QStringLiteral("calendar")}));

    const QString path = teamPath(QStringLiteral("/modules/goals"));
    backend->overrideRoute("PATCH", path,
                           devbackend::ScriptedAnswer{200, {}, QByteArray(R"({"modules": ["goals"]})"), 200, false, false, 1});
    auto switching = teams().setModule(workspace, WorkspaceModule::goals, true);
    EXPECT_EQ(modules(), (QStringList{QStringLiteral("calendar"), QStringLiteral("goals")}));
    test::waitForTask(std::move(switching));
    EXPECT_EQ(modules(), QStringList{QStringLiteral("goals")});

    backend->overrideRoute("PATCH", teamPath(QStringLiteral("/modules/calendar")),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "No"}}));
    backend->store().setMeta(QStringLiteral("team_settings:") + workspace, QStringLiteral(R"({"modules": ["calendar", "goals"]})"));
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    EXPECT_THROW(test::waitForTask(teams().setModule(workspace, WorkspaceModule::calendar, false)), BackendApiException);
    EXPECT_EQ(modules(), (QStringList{QStringLiteral("calendar"), QStringLiteral("goals")}));
}

} // namespace tolvik

namespace tolvik {

// The detail over virtual time: the clock is in place before the window's process takes its scheduler.
class TeamDetailRetryTest : public TeamDetailTest
{
protected:
    test::FakeClock clock;
};

TEST_F(TeamDetailRetryTest, ADetailThatFailedWhileShownIsReadAgainByItselfAndOnlyWhileShown)
{
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(503, Json());
    failing.times = 1;
    backend->overrideRoute("GET", teamPath(), failing);
    auto& holder = detail(workspace);
    QObject view;
    const QMetaObject::Connection shown = QObject::connect(&holder, &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(settled(holder));
    ASSERT_TRUE(holder.state().error);
    EXPECT_FALSE(holder.state().value);
    EXPECT_EQ(requests(teamPath()), 1);

    clock.advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && holder.state().value; }))
        << "read again without Retry";
    EXPECT_FALSE(holder.state().error);
    ASSERT_TRUE(holder.state().value->team);
    EXPECT_EQ(holder.state().value->team->name, QStringLiteral("Acme"));
    EXPECT_EQ(requests(teamPath()), 2);

    // A refusal that will not change waits for Retry.
    devbackend::ScriptedAnswer refusing = devbackend::ScriptedAnswer::json(403, Json());
    refusing.times = 0;
    backend->overrideRoute("GET", teamPath(), refusing);
    holder.reload();
    ASSERT_TRUE(settled(holder));
    ASSERT_TRUE(holder.state().error);
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    teamsDetailSettle();
    EXPECT_EQ(requests(teamPath()), 3);

    // Nobody watching: a failure that may pass is not read again on the timer, only on a reconnect.
    backend->clearOverrides();
    backend->overrideRoute("GET", teamPath(), failing);
    holder.reload();
    ASSERT_TRUE(settled(holder));
    ASSERT_TRUE(holder.state().error);
    QObject::disconnect(shown);
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    teamsDetailSettle();
    EXPECT_EQ(requests(teamPath()), 4);
    feed.announceReconnect();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return !holder.state().isLoading && !holder.state().error; }));
    EXPECT_EQ(requests(teamPath()), 5);
}

} // namespace tolvik
