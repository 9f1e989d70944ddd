#include "core/features/app_feature.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_room.h"
#include "models/teams/team_member.h"
#include "providers/chat/holder/chat_cache_provider.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/teams/team_roles_provider.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_preference_store.h"
#include "providers/workspace/teams_workspace_source.h"
#include "services/account/account_cleanup.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

// The teams feature, the chat cache and the team cache behind the window's
// state, over the in-process stand-in and SQLite files in a temporary folder.
class WorkspaceWiringTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        personal = backend->createTeam(QStringLiteral("Alice's space"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        beta = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("admin"));
        const QString chatFile = chatDir.filePath(QStringLiteral("brisko_chat.db"));
        chatDb = std::make_unique<ChatDatabaseHelper>([chatFile] { return chatFile; });
        state->read(chatCacheProvider).setState(chatDb.get());
        installTeamsWorkspaceSource();
    }
    void TearDown() override
    {
        state.reset();
        uninstallTeamsWorkspaceSource();
        TeamsWiringTest::TearDown();
    }

    const WorkspaceSnapshot& snapshot() { return state->read(workspaceSourceProvider).state(); }
    bool goalsAvailable() { return state->read(featurePolicyDecisionProvider(AppFeature::goals)).state().available; }

    const Team* teamIn(const QString& id)
    {
        for (const Team& team : teams().state().teams) {
            if (team.id == id)
                return &team;
        }
        return nullptr;
    }

    QString personal;
    QString acme;
    QString beta;
    QTemporaryDir chatDir;
    std::unique_ptr<ChatDatabaseHelper> chatDb;
};

TEST_F(WorkspaceWiringTest, TheSnapshotFollowsSignInTheTeamsListAndTheActiveWorkspace)
{
    EXPECT_TRUE(dynamic_cast<TeamsWorkspaceSource*>(&state->read(workspaceSourceProvider)));
    EXPECT_EQ(snapshot(), WorkspaceSnapshot{});

    signInAlice();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return snapshot().activeWorkspaceId == personal; }));
    const WorkspaceSnapshot& signedIn = snapshot();
    EXPECT_EQ(signedIn.userId, alice.userId);
    EXPECT_EQ(signedIn.teamsLoadedForUser, alice.userId);
    EXPECT_EQ(signedIn.teamsSyncedAt, teams().state().fetchedAt);
    ASSERT_EQ(signedIn.teams.size(), 3u);
    EXPECT_EQ(signedIn.teams[0].id, personal);
    EXPECT_TRUE(signedIn.teams[0].personal);
    EXPECT_FALSE(signedIn.teams[1].personal);

    // The active workspace is a team id, also for the personal space.
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
    EXPECT_EQ(snapshot().activeWorkspaceId, acme);
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(QStringLiteral("personal")));
    EXPECT_EQ(snapshot().activeWorkspaceId, personal);

    user().setUserId(std::nullopt);
    EXPECT_EQ(snapshot(), WorkspaceSnapshot{});
}

// The synced preferences reach the snapshot as the window binds them to the workspace preference
// store: whose they are, once the server's copy was read, and whether the time tracker tracks.
TEST_F(WorkspaceWiringTest, TheSnapshotFollowsTheBoundSyncedPreferences)
{
    SyncedPreferencesNotifier& preferences = state->read(syncedPreferencesProvider);
    bindWorkspacePreference(state->read(workspacePreferenceStoreProvider), preferences);
    signInAlice();
    preferences.load(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return snapshot().syncedPrefsSynced; }, 5000));
    EXPECT_EQ(snapshot().syncedPrefsUser, alice.userId);
    EXPECT_FALSE(snapshot().trackingOn);

    preferences.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"track":true})"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return snapshot().trackingOn; }));
    preferences.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"track":"yes"})"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !snapshot().trackingOn; }));

    // Another user's preferences turn no tracking on for the signed-in one.
    WorkspacePreferenceState other = state->read(workspacePreferenceStoreProvider).state();
    other.userId = bob.userId;
    other.trackingOn = true;
    state->read(workspacePreferenceStoreProvider).load(other);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return snapshot().syncedPrefsUser == bob.userId; }));
    EXPECT_FALSE(snapshot().trackingOn);
}

// An account that takes over without a sign-out between starts from its own
// choice, never from the workspace the last account had open.
TEST_F(WorkspaceWiringTest, TheNextAccountStartsFromItsOwnChoiceOfWorkspace)
{
    signInAlice();
    WorkspaceNotifier& workspace = state->read(workspaceProvider);
    test::waitForTask(workspace.switchWorkspace(beta));
    ASSERT_EQ(workspace.mode(), beta);
    Preferences::instance().setString(WorkspaceNotifier::storageKeyFor(bob.userId), acme);

    signedIn = bob;
    user().setUserId(bob.userId);
    EXPECT_NE(workspace.mode(), beta);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return workspace.mode() == acme; }));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == bob.userId; }));
    EXPECT_EQ(workspace.mode(), acme);
    EXPECT_EQ(Preferences::instance().getString(WorkspaceNotifier::storageKeyFor(alice.userId)), beta);

    // Nothing of his own remembered: his own space.
    Preferences::instance().remove(WorkspaceNotifier::storageKeyFor(alice.userId));
    signedIn = alice;
    user().setUserId(alice.userId);
    EXPECT_EQ(workspace.mode(), QStringLiteral("personal"));
}

// The sign-in state's account steps reach the active workspace: sign-out
// removes the leaving user's stored choice, an account switch starts from
// "personal", a restored session takes the stored choice.
TEST_F(WorkspaceWiringTest, TheAccountStepsClearResetAndRestoreTheStoredWorkspace)
{
    AccountSlots slots;
    WorkspaceNotifier workspace(*state, Preferences::instance(), &slots);
    signInAlice();
    test::waitForTask(workspace.switchWorkspace(acme));
    const QString aliceKey = WorkspaceNotifier::storageKeyFor(alice.userId);
    ASSERT_EQ(Preferences::instance().getString(aliceKey), acme);
    Preferences::instance().setString(QStringLiteral("brisko_active_workspace"), acme);

    test::waitForTask(slots.run(AccountSlot::WorkspaceResetToPersonal, {alice.userId, bob.userId}));
    EXPECT_EQ(workspace.mode(), QStringLiteral("personal"));
    test::waitForTask(slots.run(AccountSlot::WorkspaceStoredClear, {alice.userId, std::nullopt}));
    EXPECT_FALSE(Preferences::instance().getString(aliceKey));
    EXPECT_FALSE(Preferences::instance().getString(QStringLiteral("brisko_active_workspace")));

    // Signed out and in again, the stored choice comes back with the restored session.
    user().setUserId(std::nullopt);
    signInAlice();
    test::teamsWiringSpinUntil([] { return false; }, 50);
    ASSERT_EQ(workspace.mode(), QStringLiteral("personal"));
    Preferences::instance().setString(aliceKey, beta);
    test::waitForTask(slots.run(AccountSlot::WorkspaceRestore, {std::nullopt, alice.userId}));
    EXPECT_EQ(workspace.mode(), beta);

    // Gone with its holder.
    workspace.dispose();
    EXPECT_FALSE(slots.has(AccountSlot::WorkspaceStoredClear));
}

TEST_F(WorkspaceWiringTest, TheGatesSeeAModuleTurnedOffInTheActiveTeam)
{
    signInAlice();
    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), true));
    test::waitForTask(teams().setModule(beta, QStringLiteral("goals"), true));
    ASSERT_TRUE(teamIn(acme) && teamIn(acme)->modules.contains(QStringLiteral("goals")));
    // The personal space has no goals module.
    EXPECT_FALSE(goalsAvailable());

    test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
    EXPECT_TRUE(goalsAvailable());

    // Off in the active team: the gate closes, although another team still has it.
    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), false));
    EXPECT_FALSE(goalsAvailable());
    // And it stays closed with the backend's own list.
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    EXPECT_FALSE(goalsAvailable());
    EXPECT_TRUE(state->read(anyWorkspaceModulesProvider).state().contains(WorkspaceModule::goals));

    test::waitForTask(state->read(workspaceProvider).switchWorkspace(beta));
    EXPECT_TRUE(goalsAvailable());
}

// The router's gates read the same answers: a module switched off in the active workspace blocks its
// addresses with the notice that says so, and the module on again lets them through.
TEST_F(WorkspaceWiringTest, TheRoutersGatesBlockTheAddressesOfAModuleSwitchedOff)
{
    signInAlice();
    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), true));
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
    WindowRouteGates gates(*state);
    EXPECT_TRUE(gates.isGatedRoute(QStringLiteral("/goals/g1")));
    EXPECT_FALSE(gates.isGatedRoute(QStringLiteral("/tasks")));
    EXPECT_FALSE(gates.isBlocked(QStringLiteral("/goals")));
    EXPECT_EQ(gates.blockedNotice(QStringLiteral("/goals")), std::nullopt);

    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), false));
    EXPECT_TRUE(gates.isBlocked(QStringLiteral("/goals")));
    EXPECT_TRUE(gates.isBlocked(QStringLiteral("/goals/g1")));
    EXPECT_EQ(gates.blockedNotice(QStringLiteral("/goals")), QStringLiteral("Goals is switched off for this workspace."));
    EXPECT_FALSE(gates.isBlocked(QStringLiteral("/tasks")));

    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), true));
    EXPECT_FALSE(gates.isBlocked(QStringLiteral("/goals")));

    // The window's state gone, nothing is blocked.
    state.reset();
    EXPECT_FALSE(gates.gatesSettled());
    EXPECT_FALSE(gates.isBlocked(QStringLiteral("/goals")));
}

TEST_F(WorkspaceWiringTest, AChannelCorrectionGoesIntoTheTeamsList)
{
    signInAlice();
    test::waitForTask(state->read(workspaceProvider).switchWorkspace(acme));
    state->read(workspaceSourceProvider).updateTeamBuildChannel(acme, QStringLiteral("beta"));
    ASSERT_NE(teamIn(acme), nullptr);
    EXPECT_EQ(teamIn(acme)->buildChannel, QStringLiteral("beta"));
    EXPECT_EQ(state->read(workspaceBuildChannelProvider).state(), BuildChannel::beta);
    // The cache keeps the correction for the next start.
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        for (const Team& team : test::waitForTask(cacheOf(alice.userId).getTeamsWithRoles()).teams) {
            if (team.id == acme)
                return team.buildChannel == QStringLiteral("beta");
        }
        return false;
    }));
}

TEST_F(WorkspaceWiringTest, ARoomIsReadFromTheChatCacheOfTheSignedInUser)
{
    test::waitForTask(chatDb->rooms().saveChatRooms({test::teamsChatRoom(QStringLiteral("r1"), acme), test::teamsChatRoom(QStringLiteral("r2"), {})}));
    RoomByIdNotifier& r1 = state->read(roomByIdProvider(QStringLiteral("r1")));
    RoomByIdNotifier& missing = state->read(roomByIdProvider(QStringLiteral("nope")));
    test::teamsWiringSpinUntil([] { return false; }, 50);
    // Nobody signed in: nothing is read.
    EXPECT_EQ(r1.state(), std::nullopt);

    user().setUserId(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return r1.state().has_value(); }));
    EXPECT_EQ(r1.state()->teamId, acme);
    EXPECT_EQ(missing.state(), std::nullopt);
    RoomByIdNotifier& r2 = state->read(roomByIdProvider(QStringLiteral("r2")));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return r2.state().has_value(); }));
    EXPECT_EQ(r2.state()->teamId, std::nullopt);

    // A room stored later shows after a reload.
    test::waitForTask(chatDb->rooms().saveChatRooms({test::teamsChatRoom(QStringLiteral("r1"), beta)}));
    test::waitForTask(r1.reload());
    EXPECT_EQ(r1.state()->teamId, beta);

    // Signing out drops the room at once.
    user().setUserId(std::nullopt);
    EXPECT_EQ(r1.state(), std::nullopt);
}

TEST_F(WorkspaceWiringTest, ARoomOnTheRoomListShowsTheListsWritesAtOnce)
{
    test::waitForTask(chatDb->rooms().saveChatRooms({test::teamsChatRoom(QStringLiteral("r1"), acme)}));
    user().setUserId(alice.userId);
    RoomByIdNotifier& r1 = state->read(roomByIdProvider(QStringLiteral("r1")));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return r1.state().has_value(); }));

    RoomsNotifier& rooms = state->read(roomsNotifierProvider);
    rooms.setRooms({test::teamsChatRoom(QStringLiteral("r1"), beta)});
    EXPECT_EQ(r1.state()->teamId, beta);
    rooms.updateRoomBy(QStringLiteral("r1"), [](const ChatRoom& r) { return r.copyWith({.name = QStringLiteral("Renamed")}); });
    EXPECT_EQ(r1.state()->name, QStringLiteral("Renamed"));

    // Off the list, the cache answers again.
    EXPECT_TRUE(rooms.removeRoomById(QStringLiteral("r1")));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return r1.state() && r1.state()->teamId == acme; }));
    user().setUserId(std::nullopt);
    EXPECT_EQ(r1.state(), std::nullopt);
}

TEST_F(WorkspaceWiringTest, TeamRolesComeFromTheTeamCacheAndFollowMemberEvents)
{
    // Acme's members are cached; Beta's are not.
    test::waitForTask(cache.saveTeamMembers(acme, {test::teamsMemberRow(acme, alice.userId, "owner"),
                                                   test::teamsMemberRow(acme, bob.userId, "admin")}));
    TeamRolesNotifier& acmeRoles = state->read(teamRolesProvider(acme));
    TeamRolesNotifier& betaRoles = state->read(teamRolesProvider(beta));
    EXPECT_EQ(acmeRoles.state(), std::nullopt);

    user().setUserId(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return acmeRoles.state().has_value(); }));
    EXPECT_EQ(*acmeRoles.state(), (QList<TeamRoleEntry>{{alice.userId, QStringLiteral("owner")},
                                                       {bob.userId, QStringLiteral("admin")}}));
    // Not cached: fetched once and stored.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return betaRoles.state().has_value(); }));
    EXPECT_EQ(*betaRoles.state(), (QList<TeamRoleEntry>{{alice.userId, QStringLiteral("owner")}}));
    EXPECT_EQ(test::waitForTask(cache.getTeamMembers(beta)).size(), 1);

    // A member event about the team fetches its members again.
    backend->addTeamMember(beta, bob.userId, QStringLiteral("member"));
    feed.publish(TeamEvent{QStringLiteral("team.member"),
                           Json{{"user_id", bob.userId.toStdString()}, {"team_id", beta.toStdString()}}});
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return betaRoles.state() && betaRoles.state()->size() == 2; }));
    EXPECT_EQ(betaRoles.state()->at(1), (TeamRoleEntry{bob.userId, QStringLiteral("member")}));

    user().setUserId(std::nullopt);
    EXPECT_EQ(acmeRoles.state(), std::nullopt);
    EXPECT_EQ(betaRoles.state(), std::nullopt);
}

// After another account signs in, a team's roles are read only once that
// account's teams list has the team: nothing is asked for a team it is not in,
// not even on a member event about it.
TEST_F(WorkspaceWiringTest, TheNextAccountReadsRolesOnlyOfTeamsItIsIn)
{
    const QString betaMembers = QStringLiteral("/api/v1/teams/") + beta + QStringLiteral("/members");
    signInAlice();
    TeamRolesNotifier& acmeRoles = state->read(teamRolesProvider(acme));
    TeamRolesNotifier& betaRoles = state->read(teamRolesProvider(beta));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return acmeRoles.state() && betaRoles.state(); }));

    user().setUserId(std::nullopt);
    // Sign-out empties the team cache.
    test::waitForTask(cache.saveTeamMembers(acme, {}));
    test::waitForTask(cache.saveTeamMembers(beta, {}));
    backend->clearRequestLog();
    signedIn = bob;
    signInAndFetch(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return acmeRoles.state() && acmeRoles.state()->size() == 2; }));
    feed.publish(TeamEvent{QStringLiteral("team.member"),
                           Json{{"user_id", bob.userId.toStdString()}, {"team_id", beta.toStdString()}}});
    test::teamsWiringSpinUntil([] { return false; }, 200);
    EXPECT_EQ(backend->requestsTo(betaMembers, "GET").size(), 0u);
    EXPECT_EQ(betaRoles.state(), std::nullopt);
}

} // namespace tolvik
