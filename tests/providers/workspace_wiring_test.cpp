#include "core/config/app_constants.h"
#include "core/features/app_feature.h"
#include "database/cache_test_support.h"
#include "database/chat/chat_database_helper.h"
#include "database/teams/team_cache_helper.h"
#include "models/chat/chat_room.h"
#include "models/teams/team_member.h"
#include "providers/chat/room_by_id_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/people/team_roles_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/workspace/teams_workspace_source.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "support/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace tolvik {

namespace {

bool wiringSpinUntil(const std::function<bool()>& done, int capMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < capMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

ChatRoom wiringRoom(const QString& id, std::optional<QString> teamId)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Room ") + id;
    room.type = ChatRoomType::group;
    room.createdBy = QStringLiteral("u1");
    room.createdAt = *parseIsoStrict(QStringLiteral("2026-01-01T00:00:00Z"));
    room.updatedAt = room.createdAt;
    room.teamId = std::move(teamId);
    return room;
}

TeamMember wiringMember(const QString& teamId, const QString& userId, const char* role)
{
    return TeamMember::fromJson(Json{{"id", QString(teamId + QLatin1Char(':') + userId).toStdString()},
                                     {"team_id", teamId.toStdString()},
                                     {"user_id", userId.toStdString()},
                                     {"role", role},
                                     {"joined_at", "2024-05-01T10:00:00Z"}});
}

} // namespace

// The teams feature, the chat cache and the team cache behind the window's
// state, over the in-process stand-in and SQLite files in a temporary folder.
class WorkspaceWiringTest : public test::CacheFolderTest
{
protected:
    void SetUp() override
    {
        url = backend.baseUrl().toString();
        AppConstants::setBackendUrl(url);
        HttpTransport::setTrustedHosts({url});
        Preferences::resetForTesting();
        SyncRegistry::instance().clearForTesting();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        personal = backend->createTeam(QStringLiteral("Alice's space"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        beta = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("admin"));
        TeamServiceOptions options;
        options.currentUserId = [this] { return user().userId(); };
        options.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(alice.accessToken);
        };
        service = std::make_unique<TeamService>(options);
        TeamService::setInstanceForTesting(service.get());
        BackendJsonClient::setAccessTokenSource([this] { return std::optional<QString>(alice.accessToken); });
        TeamCacheHelper::setInstanceForTesting(&cache);
        TeamEventFeed::setInstanceForTesting(&feed);
        const QString chatFile = chatDir.filePath(QStringLiteral("brisko_chat.db"));
        chatDb = std::make_unique<ChatDatabaseHelper>([chatFile] { return chatFile; });
        setRoomStoreForTesting(chatDb.get());
        installTeamsWorkspaceSource();
    }
    void TearDown() override
    {
        container.reset();
        uninstallTeamsWorkspaceSource();
        setRoomStoreForTesting(nullptr);
        test::waitForTask(cache.database());
        test::waitForTask(cache.close());
        BackendJsonClient::setAccessTokenSource({});
        TeamService::setInstanceForTesting(nullptr);
        TeamCacheHelper::setInstanceForTesting(nullptr);
        TeamEventFeed::setInstanceForTesting(nullptr);
        SyncRegistry::instance().clearForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    TeamsUserSource& user() { return container->read(teamsUserProvider); }
    TeamsListNotifier& teams() { return container->read(myTeamsProvider); }
    const WorkspaceSnapshot& snapshot() { return container->read(workspaceSourceProvider).state(); }
    bool goalsAvailable() { return container->read(featurePolicyDecisionProvider(AppFeature::goals)).state().available; }

    void signInAndFetch()
    {
        user().setUserId(alice.userId);
        ASSERT_TRUE(wiringSpinUntil([&] { return teams().state().fetchedForUserId == alice.userId; }));
    }

    const Team* teamIn(const QString& id)
    {
        for (const Team& team : teams().state().teams) {
            if (team.id == id)
                return &team;
        }
        return nullptr;
    }

    test::DevBackendFixture backend;
    QString url;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString personal;
    QString acme;
    QString beta;
    TeamCacheHelper cache;
    TeamEventFeed feed;
    QTemporaryDir chatDir;
    std::unique_ptr<ChatDatabaseHelper> chatDb;
    std::unique_ptr<TeamService> service;
    std::unique_ptr<StateContainer> container = std::make_unique<StateContainer>();
};

TEST_F(WorkspaceWiringTest, TheSnapshotFollowsSignInTheTeamsListAndTheActiveWorkspace)
{
    EXPECT_TRUE(dynamic_cast<TeamsWorkspaceSource*>(&container->read(workspaceSourceProvider)));
    EXPECT_EQ(snapshot(), WorkspaceSnapshot{});

    signInAndFetch();
    ASSERT_TRUE(wiringSpinUntil([&] { return snapshot().activeWorkspaceId == personal; }));
    const WorkspaceSnapshot& signedIn = snapshot();
    EXPECT_EQ(signedIn.userId, alice.userId);
    EXPECT_EQ(signedIn.teamsLoadedForUser, alice.userId);
    EXPECT_EQ(signedIn.teamsSyncedAt, teams().state().fetchedAt);
    ASSERT_EQ(signedIn.teams.size(), 3u);
    EXPECT_EQ(signedIn.teams[0].id, personal);
    EXPECT_TRUE(signedIn.teams[0].personal);
    EXPECT_FALSE(signedIn.teams[1].personal);

    // The active workspace is a team id, also for the personal space.
    test::waitForTask(container->read(workspaceProvider).switchWorkspace(acme));
    EXPECT_EQ(snapshot().activeWorkspaceId, acme);
    test::waitForTask(container->read(workspaceProvider).switchWorkspace(QStringLiteral("personal")));
    EXPECT_EQ(snapshot().activeWorkspaceId, personal);

    user().setUserId(std::nullopt);
    EXPECT_EQ(snapshot(), WorkspaceSnapshot{});
}

TEST_F(WorkspaceWiringTest, TheGatesSeeAModuleTurnedOffInTheActiveTeam)
{
    signInAndFetch();
    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), true));
    test::waitForTask(teams().setModule(beta, QStringLiteral("goals"), true));
    ASSERT_TRUE(teamIn(acme) && teamIn(acme)->modules.contains(QStringLiteral("goals")));
    // The personal space has no goals module.
    EXPECT_FALSE(goalsAvailable());

    test::waitForTask(container->read(workspaceProvider).switchWorkspace(acme));
    EXPECT_TRUE(goalsAvailable());

    // Off in the active team: the gate closes, although another team still has it.
    test::waitForTask(teams().setModule(acme, QStringLiteral("goals"), false));
    EXPECT_FALSE(goalsAvailable());
    // And it stays closed with the backend's own list.
    ASSERT_TRUE(test::waitForTask(teams().refreshTeams()));
    EXPECT_FALSE(goalsAvailable());
    EXPECT_TRUE(container->read(anyWorkspaceModulesProvider).state().contains(WorkspaceModule::goals));

    test::waitForTask(container->read(workspaceProvider).switchWorkspace(beta));
    EXPECT_TRUE(goalsAvailable());
}

TEST_F(WorkspaceWiringTest, AChannelCorrectionGoesIntoTheTeamsList)
{
    signInAndFetch();
    test::waitForTask(container->read(workspaceProvider).switchWorkspace(acme));
    container->read(workspaceSourceProvider).updateTeamBuildChannel(acme, QStringLiteral("beta"));
    ASSERT_NE(teamIn(acme), nullptr);
    EXPECT_EQ(teamIn(acme)->buildChannel, QStringLiteral("beta"));
    EXPECT_EQ(container->read(workspaceBuildChannelProvider).state(), BuildChannel::beta);
    // The cache keeps the correction for the next start.
    EXPECT_TRUE(wiringSpinUntil([&] {
        for (const Team& team : test::waitForTask(cache.getTeamsWithRoles(alice.userId)).teams) {
            if (team.id == acme)
                return team.buildChannel == QStringLiteral("beta");
        }
        return false;
    }));
}

TEST_F(WorkspaceWiringTest, ARoomIsReadFromTheChatCacheOfTheSignedInUser)
{
    test::waitForTask(chatDb->saveChatRooms({wiringRoom(QStringLiteral("r1"), acme), wiringRoom(QStringLiteral("r2"), {})}));
    RoomByIdNotifier& r1 = container->read(roomByIdProvider(QStringLiteral("r1")));
    RoomByIdNotifier& missing = container->read(roomByIdProvider(QStringLiteral("nope")));
    wiringSpinUntil([] { return false; }, 50);
    // Nobody signed in: nothing is read.
    EXPECT_EQ(r1.state(), std::nullopt);

    user().setUserId(alice.userId);
    ASSERT_TRUE(wiringSpinUntil([&] { return r1.state().has_value(); }));
    EXPECT_EQ(r1.state()->teamId, acme);
    EXPECT_EQ(missing.state(), std::nullopt);
    RoomByIdNotifier& r2 = container->read(roomByIdProvider(QStringLiteral("r2")));
    ASSERT_TRUE(wiringSpinUntil([&] { return r2.state().has_value(); }));
    EXPECT_EQ(r2.state()->teamId, std::nullopt);

    // A room stored later shows after a reload.
    test::waitForTask(chatDb->saveChatRooms({wiringRoom(QStringLiteral("r1"), beta)}));
    test::waitForTask(r1.reload());
    EXPECT_EQ(r1.state()->teamId, beta);

    // Signing out drops the room at once.
    user().setUserId(std::nullopt);
    EXPECT_EQ(r1.state(), std::nullopt);
}

TEST_F(WorkspaceWiringTest, TeamRolesComeFromTheTeamCacheAndFollowMemberEvents)
{
    // Acme's members are cached; Beta's are not.
    test::waitForTask(cache.saveTeamMembers(acme, {wiringMember(acme, alice.userId, "owner"),
                                                   wiringMember(acme, bob.userId, "admin")}));
    TeamRolesNotifier& acmeRoles = container->read(teamRolesProvider(acme));
    TeamRolesNotifier& betaRoles = container->read(teamRolesProvider(beta));
    EXPECT_EQ(acmeRoles.state(), std::nullopt);

    user().setUserId(alice.userId);
    ASSERT_TRUE(wiringSpinUntil([&] { return acmeRoles.state().has_value(); }));
    EXPECT_EQ(*acmeRoles.state(), (QList<TeamRoleEntry>{{alice.userId, QStringLiteral("owner")},
                                                       {bob.userId, QStringLiteral("admin")}}));
    // Not cached: fetched once and stored.
    ASSERT_TRUE(wiringSpinUntil([&] { return betaRoles.state().has_value(); }));
    EXPECT_EQ(*betaRoles.state(), (QList<TeamRoleEntry>{{alice.userId, QStringLiteral("owner")}}));
    EXPECT_EQ(test::waitForTask(cache.getTeamMembers(beta)).size(), 1);

    // A member event about the team fetches its members again.
    backend->addTeamMember(beta, bob.userId, QStringLiteral("member"));
    feed.publish(TeamEvent{QStringLiteral("team.member"),
                           Json{{"user_id", bob.userId.toStdString()}, {"team_id", beta.toStdString()}}});
    ASSERT_TRUE(wiringSpinUntil([&] { return betaRoles.state() && betaRoles.state()->size() == 2; }));
    EXPECT_EQ(betaRoles.state()->at(1), (TeamRoleEntry{bob.userId, QStringLiteral("member")}));

    user().setUserId(std::nullopt);
    EXPECT_EQ(acmeRoles.state(), std::nullopt);
    EXPECT_EQ(betaRoles.state(), std::nullopt);
}

} // namespace tolvik
