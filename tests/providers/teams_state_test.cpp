#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_preference_store.h"
#include "providers/voice/voice_live_notifier.h"
#include "store.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QStringList teamsStateIds(const QList<Team>& teams)
{
    QStringList ids;
    for (const Team& team : teams)
        ids << team.id;
    return ids;
}

} // namespace

// The teams holders over the in-process stand-in, with the process services
// pointed at this test's backend, cache folder and event feed.
class TeamsStateTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        alicePersonal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        bobWorkspace = backend->createTeam(QStringLiteral("Bobco"), QStringLiteral("company"), bob.userId);
        backend->clearRequestLog();
    }

    // Each user's calls carry that user's token; the client falls back to Alice's.
    std::optional<QString> clientToken() override
    {
        if (user().userId() == bob.userId)
            return bob.accessToken;
        return alice.accessToken;
    }
    std::optional<QString> serviceToken() override
    {
        std::optional<QString> token;
        if (user().userId() == alice.userId)
            token = alice.accessToken;
        else if (user().userId() == bob.userId)
            token = bob.accessToken;
        return token;
    }

    WorkspaceNotifier& workspaceHolder() { return state->read(workspaceProvider); }
    int version() { return state->read(workspaceVersionProvider).state(); }
    int mineRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/teams/mine")).size()); }

    QString alicePersonal;
    QString workspace;
    QString bobWorkspace;
};

TEST_F(TeamsStateTest, ShowsTheCacheThenTheBackendAndRegistersTheBlockingDomain)
{
    const Team cached = Team::fromJson(Json{{"id", "old"}, {"name", "Old"}, {"created_by", "x"},
                                           {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", "2024-05-01T10:00:00Z"}});
    test::waitForTask(cacheOf(alice.userId).saveTeams({cached}, {{QStringLiteral("old"), QStringLiteral("member")}}));

    EXPECT_EQ(teams().state(), TeamsListState::initial());
    EXPECT_EQ(state->read(myTeamsAsyncProvider).state(), std::nullopt);
    const auto domains = registry.all();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains.front().name, QStringLiteral("teams"));
    EXPECT_TRUE(domains.front().blocking);
    EXPECT_EQ(domains.front().priority, SyncPriority::high);

    // The backend answers later than the cache, so the cached list shows first.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/mine"),
                           devbackend::ScriptedAnswer{200, {}, QByteArray(R"({"teams": []})"), 300, false, false, 1});
    user().setUserId(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !teams().state().teams.isEmpty(); }));
    EXPECT_FALSE(teams().state().hasFetched);
    EXPECT_EQ(teamsStateIds(teams().state().teams), QStringList{QStringLiteral("old")});
    EXPECT_EQ(teams().state().rolesByTeamId.value(QStringLiteral("old")), QStringLiteral("member"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched; }));
    EXPECT_TRUE(teams().state().teams.isEmpty());
    EXPECT_EQ(state->read(myTeamsAsyncProvider).state(), std::optional<QList<Team>>(QList<Team>{}));

    // The next refresh reaches the stand-in.
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    const TeamsListState& fetched = teams().state();
    EXPECT_EQ(teamsStateIds(fetched.teams), (QStringList{alicePersonal, workspace}));
    EXPECT_EQ(fetched.rolesByTeamId.value(workspace), QStringLiteral("owner"));
    EXPECT_FALSE(fetched.isLoading);
    EXPECT_EQ(fetched.fetchedForUserId, alice.userId);
    EXPECT_EQ(teamsStateIds(test::waitForTask(cacheOf(alice.userId).getTeamsWithRoles()).teams),
              (QStringList{alicePersonal, workspace}));
    // The member cache is warmed after a good refresh.
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return test::waitForTask(cache.getTeamMembers(workspace)).size() == 1; }));
}

TEST_F(TeamsStateTest, RefreshesOnTheUsersOwnMemberEventsAndOnReconnect)
{
    signInAndFetch(alice);
    test::teamsWiringSpinUntil([] { return false; }, 50);
    const int before = mineRequests();

    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"user_id", bob.userId.toStdString()}, {"team_id", "t"}}});
    feed.publish(TeamEvent{QStringLiteral("team.invite"), Json{{"user_id", alice.userId.toStdString()}}});
    test::teamsWiringSpinUntil([] { return false; }, 100);
    EXPECT_EQ(mineRequests(), before);

    feed.publish(TeamEvent{QStringLiteral("team.member"), Json{{"user_id", alice.userId.toStdString()}, {"team_id", "t"}}});
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return mineRequests() == before + 1; }));
    feed.announceReconnect();
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return mineRequests() == before + 2; }));
}

TEST_F(TeamsStateTest, AnAnswerForAnAccountNoLongerSignedInIsDropped)
{
    signInAndFetch(bob);
    EXPECT_EQ(teamsStateIds(teams().state().teams), QStringList{bobWorkspace});

    // A refresh for Alice that is answered after the switch back to Bob is dropped.
    user().setUserId(alice.userId);
    auto late = teams().refreshTeams();
    user().setUserId(bob.userId);
    EXPECT_FALSE(test::waitForTask(std::move(late)));
    test::teamsWiringSpinUntil([] { return false; }, 100);
    EXPECT_EQ(teams().state().fetchedForUserId, bob.userId);
    EXPECT_EQ(teamsStateIds(teams().state().teams), QStringList{bobWorkspace});

    user().setUserId(std::nullopt);
    EXPECT_EQ(teams().state(), TeamsListState::signedOut());
}

// Warming the member cache after a refresh ends with the account: a sign-out
// while one team's members are on their way asks for no other team's.
TEST_F(TeamsStateTest, WarmingMembersStopsAtSignOut)
{
    for (const QString& team : {alicePersonal, workspace})
        backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/%1/members").arg(team),
                               devbackend::ScriptedAnswer{200, {}, QByteArray(R"({"members": []})"), 200, false, false, 1});
    const auto memberRequests = [&] {
        return backend->requestsTo(QStringLiteral("/api/v1/teams/%1/members").arg(alicePersonal)).size()
               + backend->requestsTo(QStringLiteral("/api/v1/teams/%1/members").arg(workspace)).size();
    };
    signInAndFetch(alice);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return memberRequests() == 1; }));
    user().setUserId(std::nullopt);
    test::teamsWiringSpinUntil([] { return false; }, 500);
    EXPECT_EQ(memberRequests(), 1);
}

TEST_F(TeamsStateTest, AModuleSwitchIsOptimisticAndARefusalRestoresTheList)
{
    backend->addTeamMember(bobWorkspace, alice.userId, QStringLiteral("member"));
    signInAndFetch(alice);
    test::waitForTask(teams().setModule(workspace, QStringLiteral("tasks"), true));
    auto moduleOf = [&](const QString& id) {
        for (const Team& team : teams().state().teams) {
            if (team.id == id)
                return team.modules;
        }
        return QStringList{QStringLiteral("missing")};
    };
    EXPECT_EQ(moduleOf(workspace), QStringList{QStringLiteral("tasks")});
    EXPECT_THROW(test::waitForTask(teams().setModule(bobWorkspace, QStringLiteral("docs"), true)), BackendApiException);
    EXPECT_TRUE(moduleOf(bobWorkspace).isEmpty());
}

class WorkspaceStateTest : public TeamsStateTest
{
protected:
    WorkspacePreferenceStore& synced() { return state->read(workspacePreferenceStoreProvider); }
    QString deviceMode(const QString& userId)
    {
        return Preferences::instance().getString(WorkspaceNotifier::storageKeyFor(userId)).value_or(QString());
    }
};

TEST_F(WorkspaceStateTest, SwitchingToThePersonalTeamStoresPersonalAndRepeatingChangesNothing)
{
    workspaceHolder();
    signInAndFetch(alice);
    EXPECT_EQ(state->read(personalTeamIdProvider).state(), alicePersonal);

    test::waitForTask(workspaceHolder().switchWorkspace(workspace));
    EXPECT_EQ(workspaceHolder().mode(), workspace);
    EXPECT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), workspace);
    EXPECT_TRUE(state->read(isActiveTeamAdminProvider).state());

    test::waitForTask(workspaceHolder().switchWorkspace(alicePersonal));
    EXPECT_EQ(workspaceHolder().mode(), QStringLiteral("personal"));
    EXPECT_EQ(synced().state().activeWorkspace, QStringLiteral("personal"));
    EXPECT_EQ(deviceMode(alice.userId), QStringLiteral("personal"));
    EXPECT_EQ(state->read(activeWorkspaceTeamIdProvider).state(), alicePersonal);

    const int versionBefore = version();
    const int writesBefore = synced().writes();
    test::waitForTask(workspaceHolder().switchWorkspace(alicePersonal));
    test::waitForTask(workspaceHolder().switchWorkspace(QStringLiteral("personal")));
    EXPECT_EQ(version(), versionBefore);
    EXPECT_EQ(synced().writes(), writesBefore);
    // The personal team id is remembered on the device.
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        return CachedPersonalTeamIdNotifier::readFor(Preferences::instance(), alice.userId) == alicePersonal;
    }));
}

TEST_F(WorkspaceStateTest, DeviceThenServerValueWinAtSignInUntilTheUserSwitches)
{
    backend->addTeamMember(bobWorkspace, alice.userId, QStringLiteral("member"));
    Preferences::instance().setString(WorkspaceNotifier::storageKeyFor(alice.userId), workspace);
    workspaceHolder();
    user().setUserId(alice.userId);
    // The device's mode applies at once, before the teams list is known.
    EXPECT_EQ(workspaceHolder().mode(), workspace);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched; }));
    EXPECT_EQ(workspaceHolder().mode(), workspace);

    // A value naming a workspace Alice cannot reach is never adopted.
    synced().load({alice.userId, true, true, QStringLiteral("elsewhere")});
    EXPECT_EQ(workspaceHolder().mode(), workspace);

    // Another sign-in: the server's reachable value replaces the device's.
    user().setUserId(std::nullopt);
    EXPECT_EQ(workspaceHolder().mode(), QStringLiteral("personal"));
    synced().load({});
    user().setUserId(alice.userId);
    EXPECT_EQ(workspaceHolder().mode(), workspace);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == alice.userId && teams().state().hasFetched; }));
    const int versionBefore = version();
    synced().load({alice.userId, true, true, bobWorkspace});
    EXPECT_EQ(workspaceHolder().mode(), bobWorkspace);
    EXPECT_EQ(version(), versionBefore + 1);
    EXPECT_EQ(deviceMode(alice.userId), bobWorkspace);
    EXPECT_TRUE(state->read(isActiveWorkspaceGuestProvider).state() == false);
    EXPECT_FALSE(state->read(isActiveTeamAdminProvider).state());

    // After a switch by the user nothing restored replaces it.
    test::waitForTask(workspaceHolder().switchWorkspace(workspace));
    synced().load({alice.userId, true, true, QStringLiteral("personal")});
    EXPECT_EQ(workspaceHolder().mode(), workspace);
}

// A voice conversation belongs to the workspace it began in: switching away stops it, keeping
// what was said; an idle one is left alone.
TEST_F(WorkspaceStateTest, SwitchingWorkspaceStopsAVoiceConversation)
{
    workspaceHolder();
    signInAndFetch(alice);
    VoiceLiveNotifier& voice = state->read(voiceLiveProvider);
    voice.onClientState(VoiceClientState::connected);
    voice.onFrame({VoiceFrameType::transcript, QStringLiteral("user"), QString(), QStringLiteral("plan the week")});
    ASSERT_EQ(voice.state().connState, VoiceConnState::listening);
    test::waitForTask(workspaceHolder().switchWorkspace(workspace));
    EXPECT_EQ(voice.state().connState, VoiceConnState::idle);
    EXPECT_EQ(voice.state().elapsedSec, 0);
    EXPECT_EQ(voice.state().turns.size(), 1);
}

// The window's synced preferences feed the choice: a first sign-in on a fresh device opens the
// workspace the server remembers, and a switch here is written back to the server.
TEST_F(WorkspaceStateTest, TheServersRememberedWorkspaceOpensAtSignInAndASwitchReachesTheServer)
{
    backend->store().setPreference(alice.userId, QStringLiteral("workspace.active"), Json(workspace.toStdString()), 1);
    SyncedPreferencesNotifier& preferences = state->read(syncedPreferencesProvider);
    bindWorkspacePreference(synced(), preferences);
    workspaceHolder();
    user().setUserId(alice.userId);
    preferences.load(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return workspaceHolder().mode() == workspace; }));
    EXPECT_EQ(deviceMode(alice.userId), workspace);

    test::waitForTask(workspaceHolder().switchWorkspace(alicePersonal));
    const auto stored = [&] {
        const Json values = backend->store().preferences(alice.userId);
        const auto it = values.find("workspace.active");
        if (it == values.end() || !(*it)["value"].is_string())
            return QString();
        return QString::fromStdString((*it)["value"].get<std::string>());
    };
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return stored() == QLatin1String("personal"); }, 5000));
}

// The first screen after a sign-in waits for the choice: it opens in the workspace the server
// remembers, never in the personal space for the moment the teams and the synced value take.
TEST_F(WorkspaceStateTest, AWaitForTheChoiceEndsInTheRememberedWorkspace)
{
    backend->store().setPreference(alice.userId, QStringLiteral("workspace.active"), Json(workspace.toStdString()), 1);
    SyncedPreferencesNotifier& preferences = state->read(syncedPreferencesProvider);
    bindWorkspacePreference(synced(), preferences);
    workspaceHolder();
    QObject screen;
    QStringList openedIn;
    user().setUserId(alice.userId);
    whenWorkspaceChosen(*state, Scheduler::instance(), &screen, [&] { openedIn.append(workspaceHolder().mode()); });
    EXPECT_FALSE(state->read(workspaceChosenProvider).state());
    EXPECT_TRUE(openedIn.isEmpty());
    preferences.load(alice.userId);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !openedIn.isEmpty(); }));
    EXPECT_EQ(openedIn, QStringList{workspace});

    // Chosen, a later wait runs at once; signed out, the next sign-in waits again.
    whenWorkspaceChosen(*state, Scheduler::instance(), &screen, [&] { openedIn.append(QStringLiteral("again")); });
    EXPECT_EQ(openedIn.size(), 2);
    user().setUserId(std::nullopt);
    EXPECT_FALSE(state->read(workspaceChosenProvider).state());
}

TEST_F(WorkspaceStateTest, FollowingARoomRespectsReachabilityAndThePersonalTeam)
{
    workspaceHolder();
    user().setUserId(alice.userId);
    // Before the list is fetched any room's workspace is followed.
    EXPECT_TRUE(workspaceHolder().followWorkspaceOf(QStringLiteral("unknown")));
    test::teamsWiringSpinUntil([&] { return workspaceHolder().mode() == QLatin1String("unknown"); });
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return teams().state().hasFetched; }));
    EXPECT_FALSE(workspaceHolder().followWorkspaceOf(bobWorkspace));
    EXPECT_TRUE(workspaceHolder().followWorkspaceOf(alicePersonal));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return workspaceHolder().mode() == QLatin1String("personal"); }));
    EXPECT_FALSE(workspaceHolder().followWorkspaceOf(std::nullopt));
}

TEST_F(WorkspaceStateTest, UnreadCountsAndTheRefreshAfterASwitch)
{
    auto& unread = state->read(workspaceUnreadProvider);
    EXPECT_EQ(WorkspaceUnreadNotifier::current(), &unread);
    unread.increment(QStringLiteral("personal"), QStringLiteral("personal"));
    unread.increment(QStringLiteral("w1"), QStringLiteral("personal"));
    unread.increment(QStringLiteral("w1"), QStringLiteral("personal"));
    unread.increment(QStringLiteral("w2"), QStringLiteral("personal"));
    EXPECT_EQ(unread.state(), (QMap<QString, int>{{QStringLiteral("w1"), 2}, {QStringLiteral("w2"), 1}}));

    int refreshed = 0;
    const auto remove = addWorkspaceRefresher([&](StateContainer&) { ++refreshed; });
    const auto failing = addWorkspaceRefresher([](StateContainer&) { throw std::runtime_error("offline"); });
    user().setUserId(alice.userId);
    test::waitForTask(workspaceHolder().switchWorkspace(QStringLiteral("w1")));
    const int afterSwitch = version();
    refreshWorkspaceScoped(*state);
    EXPECT_EQ(version(), afterSwitch + 1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(unread.state(), (QMap<QString, int>{{QStringLiteral("w2"), 1}}));
    remove();
    failing();

    // Sign-out returns to the own space without a version bump.
    user().setUserId(std::nullopt);
    EXPECT_EQ(workspaceHolder().mode(), QStringLiteral("personal"));
    EXPECT_EQ(version(), afterSwitch + 1);
}

TEST_F(WorkspaceStateTest, SubTeamsFollowTheActiveWorkspace)
{
    const qint64 now = 1714557600000000;
    backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("group-1"), QStringLiteral("Design"),
                                                       QStringLiteral("company"), workspace, alice.userId, now});
    backend->store().setTeamMember(QStringLiteral("group-1"), alice.userId, QStringLiteral("member"), now);
    const QString path = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/sub-teams");

    // Nobody signed in: no active workspace, an empty list and no request.
    auto& groups = state->read(subTeamsProvider);
    EXPECT_EQ(groups.state(), (SubTeamsState{false, {}, std::nullopt}));
    signInAndFetch(alice);
    test::waitForTask(workspaceHolder().switchWorkspace(workspace));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !groups.state().isLoading && !groups.state().teams.isEmpty(); }));
    EXPECT_EQ(teamsStateIds(groups.state().teams), QStringList{QStringLiteral("group-1")});
    EXPECT_EQ(backend->requestsTo(path).size(), 1);
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        return test::waitForTask(cacheOf(alice.userId).getSubTeams(workspace)).has_value();
    }));

    // A failed fetch keeps the cached list on show.
    test::waitForTask(workspaceHolder().switchWorkspace(QStringLiteral("personal")));
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json()));
    test::waitForTask(workspaceHolder().switchWorkspace(workspace));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return backend->requestsTo(path).size() == 2; }));
    test::teamsWiringSpinUntil([] { return false; }, 50);
    EXPECT_EQ(teamsStateIds(groups.state().teams), QStringList{QStringLiteral("group-1")});
    EXPECT_EQ(groups.state().error, std::nullopt);
}

} // namespace tolvik
