#include "api_context.h"
#include "core/features/feature_policy.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/marketplace/marketplace_service.h"
#include "services/gateway/inbox_events.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

const Provider<ValueNotifier<std::optional<QString>>> connectorsTestWorkspace{
    "connectorsTestWorkspace", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};
const Provider<ValueNotifier<bool>> connectorsTestDrive{
    "connectorsTestDrive", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

// "me" administers Acme, whose Slack and Linear workspaces are connected at the stand-in.
class ConnectorsNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Sales"), acme, me.userId, {me.userId});
        // The group vendor teams are filed into.
        backend->store().insertTeam(
            devbackend::TeamRecord{QStringLiteral("g1"), QStringLiteral("Platform"), QStringLiteral("company"), acme, me.userId, 0});
        devbackend::standInConnectVendorWorkspace(backend->store(), acme, QStringLiteral("slack"));
        devbackend::standInConnectVendorWorkspace(backend->store(), acme, QStringLiteral("linear"));
        switchTo(acme);
    }

    // Owner changes load at once; let that settle before counting requests.
    void switchTo(std::optional<QString> team)
    {
        notifier.setOwner(me.userId, std::move(team));
        ASSERT_TRUE(test::pumpUntil([this] { return notifier.state().loaded; }));
    }

    static QString vendorPath(const char* vendor, const QString& suffix = {})
    {
        return QStringLiteral("/api/v1/oauth/workspace/") + QString::fromLatin1(vendor) + suffix;
    }

    std::optional<QString> roomOf(const char* channelId) const
    {
        for (const WorkspaceVendorChannel& channel : notifier.state().workspaceChannels.value(QStringLiteral("slack")).channels) {
            if (channel.id == QLatin1String(channelId))
                return channel.roomId;
        }
        return QStringLiteral("missing");
    }

    std::optional<WorkspaceVendorTeam> linearTeam(const char* id) const
    {
        for (const WorkspaceVendorTeam& team : notifier.state().workspaceTeams.value(QStringLiteral("linear")).teams) {
            if (team.id == QLatin1String(id))
                return team;
        }
        return std::nullopt;
    }

    template <typename T>
    static std::optional<BackendApiException> refusalOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const BackendApiException& refusal) {
            return refusal;
        }
        return std::nullopt;
    }

    void refuseNext(const QByteArray& method, const QString& path)
    {
        backend->overrideRoute(method, path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    }

    QString acme, room;
    // The account's clients, as the window's session gives them.
    OAuthConnectionsService oauth{[this] {
        OAuthConnectionsService::Deps deps;
        deps.tokens = [this] { return token; };
        return deps;
    }()};
    McpService mcp{BackendJsonClient([this] { return token; })};
    MarketplaceService marketplace{BackendJsonClient([this] { return token; })};
    ConnectorsNotifier notifier{nullptr, ConnectorsNotifier::Services{&oauth, &mcp, &marketplace}};
};

TEST_F(ConnectorsNotifierTest, ConnectionTeamsAndChannelsOfTheActiveWorkspace)
{
    EXPECT_TRUE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
    const WorkspaceConnection slack = notifier.state().workspaceConnections.value(QStringLiteral("slack"));
    EXPECT_TRUE(slack.connected);
    EXPECT_EQ(slack.parts, (QStringList{QStringLiteral("sync"), QStringLiteral("channels")}));
    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    EXPECT_EQ(notifier.state().workspaceChannels.value(QStringLiteral("slack")).channels.size(), 2);
    test::waitForTask(notifier.loadWorkspaceTeams(QStringLiteral("linear")));
    EXPECT_TRUE(linearTeam("lin-eng"));
    EXPECT_EQ(backend->requestsTo(vendorPath("slack")).last().query, QStringLiteral("team_id=") + acme);

    // A workspace switch while the answer is on its way keeps it out.
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json{{"vendor", "notion"}, {"team_id", acme.toStdString()}, {"connected", true}});
    slow.delayMs = 50;
    backend->overrideRoute("GET", vendorPath("notion"), slow);
    QCoro::Task<bool> loading = notifier.loadWorkspaceConnection(QStringLiteral("notion"));
    notifier.setOwner(me.userId, QStringLiteral("other"));
    EXPECT_TRUE(test::waitForTask(std::move(loading))) << "read, but too late to show";
    EXPECT_FALSE(notifier.state().workspaceConnections.contains(QStringLiteral("notion")));

    // No workspace, nothing asked; a refusal answers false, never an error.
    switchTo(std::nullopt);
    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    test::waitForTask(notifier.loadWorkspaceTeams(QStringLiteral("linear")));
    EXPECT_TRUE(backend->requestsTo(vendorPath("slack")).isEmpty());
    EXPECT_TRUE(backend->requestsTo(vendorPath("linear", QStringLiteral("/teams"))).isEmpty());
    try {
        test::waitForTask(notifier.syncWorkspace(QStringLiteral("slack")));
        ADD_FAILURE() << "expected a refusal";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "No workspace is active");
    }
    switchTo(QStringLiteral("not-mine"));
    EXPECT_FALSE(test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack"))));
}

TEST_F(ConnectorsNotifierTest, MirroringMovesTheRoomsChannelAndPutsBothBackWhenRefused)
{
    const std::optional<BackendApiException> unlisted =
        refusalOf(notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C-general"), room));
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->message(), QStringLiteral("This channel is not listed here."));
    EXPECT_TRUE(backend->requestsTo(vendorPath("slack", QStringLiteral("/channels/C-general"))).isEmpty());

    test::waitForTask(notifier.loadWorkspaceChannels(QStringLiteral("slack")));
    EXPECT_EQ(test::waitForTask(notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C-general"), room)),
              QStringLiteral("#general now mirrors into this room."));
    EXPECT_EQ(Json::parse(backend->requestsTo(vendorPath("slack", QStringLiteral("/channels/C-general"))).last().body.toStdString()),
              Json({{"room_id", room.toStdString()}}));

    // #random into the room #general mirrors: #general leaves it at once, and
    // both come back when the backend refuses.
    refuseNext("PUT", vendorPath("slack", QStringLiteral("/channels/C-random")));
    QCoro::Task<QString> refused = notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C-random"), room);
    EXPECT_EQ(roomOf("C-random"), room);
    EXPECT_EQ(roomOf("C-general"), std::nullopt);
    EXPECT_TRUE(refusalOf(std::move(refused)));
    EXPECT_EQ(roomOf("C-random"), std::nullopt);
    EXPECT_EQ(roomOf("C-general"), room);

    test::waitForTask(notifier.mirrorWorkspaceChannel(QStringLiteral("slack"), QStringLiteral("C-random"), room));
    EXPECT_EQ(roomOf("C-random"), room);
    EXPECT_EQ(roomOf("C-general"), std::nullopt);

    EXPECT_EQ(test::waitForTask(notifier.stopMirroringRoom(room)), QStringLiteral("#random no longer mirrors into this room."));
    EXPECT_EQ(roomOf("C-random"), std::nullopt);
    const std::optional<BackendApiException> none = refusalOf(notifier.stopMirroringRoom(room));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code(), QStringLiteral("not_found"));
    EXPECT_EQ(none->message(), QStringLiteral("Slack no longer lists the channel this room mirrors."));
}

TEST_F(ConnectorsNotifierTest, FilingAndTheHomeShowAtOnceAndComeBackWhenRefused)
{
    const std::optional<BackendApiException> noTeams = refusalOf(notifier.setWorkspaceHome(QStringLiteral("linear"), std::nullopt));
    ASSERT_TRUE(noTeams);
    EXPECT_EQ(noTeams->message(), QStringLiteral("This workspace's teams are not listed here."));
    test::waitForTask(notifier.loadWorkspaceTeams(QStringLiteral("linear")));
    const std::optional<BackendApiException> unlisted =
        refusalOf(notifier.fileWorkspaceTeam(QStringLiteral("linear"), QStringLiteral("lin-gone"), QStringLiteral("g1")));
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->message(), QStringLiteral("This team is not listed here."));
    EXPECT_FALSE(unlisted->status());
    EXPECT_TRUE(backend->requestsTo(vendorPath("linear", QStringLiteral("/teams/lin-gone"))).isEmpty());

    refuseNext("PUT", vendorPath("linear", QStringLiteral("/teams/lin-eng")));
    QCoro::Task<QString> refused = notifier.fileWorkspaceTeam(QStringLiteral("linear"), QStringLiteral("lin-eng"), QStringLiteral("g1"));
    EXPECT_EQ(linearTeam("lin-eng")->groupId, QStringLiteral("g1"));
    EXPECT_TRUE(refusalOf(std::move(refused)));
    EXPECT_EQ(linearTeam("lin-eng")->groupId, std::nullopt);
    EXPECT_EQ(test::waitForTask(notifier.fileWorkspaceTeam(QStringLiteral("linear"), QStringLiteral("lin-eng"), QStringLiteral("g1"))),
              QStringLiteral("Team filed"));
    EXPECT_EQ(linearTeam("lin-eng")->groupId, QStringLiteral("g1"));

    EXPECT_EQ(test::waitForTask(notifier.setWorkspaceHome(QStringLiteral("linear"), QStringLiteral("lin-ops"))),
              QStringLiteral("Home set"));
    EXPECT_TRUE(linearTeam("lin-ops")->home);
    refuseNext("PUT", vendorPath("linear", QStringLiteral("/home")));
    QCoro::Task<QString> clearing = notifier.setWorkspaceHome(QStringLiteral("linear"), std::nullopt);
    EXPECT_FALSE(linearTeam("lin-ops")->home) << "cleared at once";
    EXPECT_TRUE(refusalOf(std::move(clearing)));
    EXPECT_TRUE(linearTeam("lin-ops")->home) << "the previous home is back";
    EXPECT_FALSE(linearTeam("lin-eng")->home);

    const Json cached = *parseJson(QByteArrayView(
        Preferences::instance().getString(QStringLiteral("connectors_workspace_") + me.userId + QLatin1Char('_') + acme)->toUtf8()));
    EXPECT_EQ(cached["workspace_teams"][0]["vendor"], "linear");
}

TEST_F(ConnectorsNotifierTest, DisconnectingKeepsThePartsAndSyncAnswersTheBackendsSentence)
{
    test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("linear")));
    EXPECT_EQ(test::waitForTask(notifier.syncWorkspace(QStringLiteral("linear"))), QStringLiteral("Syncing Linear"));
    test::waitForTask(notifier.disconnectWorkspace(QStringLiteral("linear")));
    const WorkspaceConnection linear = notifier.state().workspaceConnections.value(QStringLiteral("linear"));
    EXPECT_FALSE(linear.connected);
    EXPECT_FALSE(linear.accountLabel);
    EXPECT_FALSE(linear.connectedAt);
    EXPECT_EQ(linear.parts, (QStringList{QStringLiteral("sync"), QStringLiteral("teams"), QStringLiteral("home")}));
    EXPECT_EQ(backend->requestsTo(vendorPath("linear"), "DELETE").size(), 1);

    // Refused: nothing changes.
    test::waitForTask(notifier.loadWorkspaceConnection(QStringLiteral("slack")));
    refuseNext("DELETE", vendorPath("slack"));
    EXPECT_TRUE(refusalOf(notifier.disconnectWorkspace(QStringLiteral("slack"))));
    EXPECT_TRUE(notifier.state().workspaceConnections.value(QStringLiteral("slack")).connected);
}

TEST_F(ConnectorsNotifierTest, AnAbandonedWorkspaceSignInAnswersFalseAndReadsNothingMore)
{
    test::FakeClock clock;
    int opened = 0;
    OAuthConnectionsService::Deps deps;
    deps.openUrl = [&opened](const QUrl&) {
        ++opened;
        return true; // the user never finishes
    };
    deps.integrations = [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
    deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    deps.tokens = [this] { return token; };
    OAuthConnectionsService oauth(deps);
    ConnectorsNotifier connectors(nullptr, ConnectorsNotifier::Services{&oauth, nullptr, nullptr, nullptr});
    connectors.setOwner(me.userId, acme);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.state().loaded; }));
    backend->clearRequestLog();

    QCoro::Task<bool> connecting = connectors.connectWorkspace(QStringLiteral("linear"));
    ASSERT_TRUE(test::pumpUntil([&] { return opened == 1; }));
    clock.advanceMs(OAuthConnectionsService::kWaitLimitMs);
    EXPECT_FALSE(test::waitForTask(std::move(connecting)));
    EXPECT_EQ(backend->requestsTo(vendorPath("linear"), "GET").size(), 1) << "only the state before the sign-in";
    EXPECT_FALSE(connectors.state().workspaceConnections.contains(QStringLiteral("linear")));
}

TEST_F(ConnectorsNotifierTest, TheProviderFollowsTheSignedInUserAndTheActiveWorkspace)
{
    StateContainer root;
    root.read(workspaceSourceProvider).setSnapshot(WorkspaceSnapshot{me.userId});
    StateContainer scope(
        root, {activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(connectorsTestWorkspace); }),
               featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                   return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                       return w.watch(connectorsTestDrive) ? FeaturePolicyDecision::open()
                                                           : FeaturePolicyDecision::closedByRelease();
                   });
               }),
               oauthConnectionsServiceProvider.overrideWith([this](StateContainer&) {
                   return std::make_unique<AccountServiceNotifier<OAuthConnectionsService>>(&oauth);
               }),
               mcpServiceProvider.overrideWith(
                   [this](StateContainer&) { return std::make_unique<AccountServiceNotifier<McpService>>(&mcp); }),
               marketplaceServiceProvider.overrideWith([this](StateContainer&) {
                   return std::make_unique<AccountServiceNotifier<MarketplaceService>>(&marketplace);
               }),
               connectorsProvider.inScope(), googleAppsProvider.inScope()});
    ConnectorsNotifier& connectors = scope.read(connectorsProvider);
    EXPECT_EQ(connectors.userId(), me.userId);
    EXPECT_EQ(connectors.workspaceId(), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.state().loaded; }));

    scope.read(connectorsTestWorkspace).setState(acme);
    test::drainEvents();
    EXPECT_EQ(&scope.read(connectorsProvider), &connectors) << "one holder that starts over";
    EXPECT_EQ(connectors.workspaceId(), acme);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.state().loaded; }));
    EXPECT_TRUE(test::waitForTask(connectors.loadWorkspaceConnection(QStringLiteral("slack"))));

    root.read(workspaceSourceProvider).setSnapshot(WorkspaceSnapshot{});
    test::drainEvents();
    EXPECT_EQ(connectors.userId(), std::nullopt);
    EXPECT_EQ(connectors.state(), ConnectorsState{});

    EXPECT_EQ(scope.read(googleAppsProvider).state(), (QStringList{QStringLiteral("gmail"), QStringLiteral("calendar")}));
    scope.read(connectorsTestDrive).setState(true);
    EXPECT_EQ(scope.read(googleAppsProvider).state(),
              (QStringList{QStringLiteral("gmail"), QStringLiteral("calendar"), QStringLiteral("drive")}));
}

} // namespace

} // namespace tolvik
