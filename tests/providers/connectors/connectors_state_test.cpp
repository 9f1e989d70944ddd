#include "providers/connectors/connectors_notifier.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_connectors.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

OAuthAccount stateTestAccount(const char* id, const char* provider, std::optional<QString> team = std::nullopt)
{
    OAuthAccount account;
    account.id = QString::fromLatin1(id);
    account.provider = QString::fromLatin1(provider);
    account.teamId = std::move(team);
    return account;
}

GoogleConnectionItem stateTestGoogle(const char* email)
{
    GoogleConnectionItem item;
    item.googleEmail = QString::fromLatin1(email);
    return item;
}

McpServer stateTestServer(const char* id, const char* name)
{
    McpServer server;
    server.id = QString::fromLatin1(id);
    server.teamId = QStringLiteral("t1");
    server.serverName = QString::fromLatin1(name);
    return server;
}

QStringList accountIds(const ConnectorsState& state)
{
    QStringList ids;
    for (const OAuthAccount& account : state.accounts)
        ids << account.id;
    return ids;
}

class ConnectorsStateTest : public ::testing::Test
{
protected:
    ConnectorsStateTest()
    {
        google->state.gmailConnected = true;
        google->state.connections = {stateTestGoogle("a@x.io")};
        oauth.accounts = {stateTestAccount("slack1", "slack", QStringLiteral("t1"))};
        mcp.servers = {stateTestServer("m1", "One")};
    }

    void make()
    {
        googleHolder = std::make_unique<GoogleConnectionNotifier>(google);
        connectors = std::make_unique<ConnectorsNotifier>(
            googleHolder.get(), ConnectorsNotifier::Services{&oauth, &mcp, &market, &prefs});
    }

    void openFor(std::optional<QString> user, std::optional<QString> workspace)
    {
        if (!connectors)
            make();
        connectors->setOwner(std::move(user), std::move(workspace));
        test::drainEvents();
    }

    const ConnectorsState& state() const { return connectors->state(); }

    std::optional<Json> cached(const QString& key) const
    {
        const std::optional<QString> text = prefs.getString(key);
        return text ? parseJson(QByteArrayView(text->toUtf8())) : std::nullopt;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::ScriptedOAuthConnections oauth;
    test::ScriptedMcp mcp;
    test::ScriptedMarketplace market;
    std::shared_ptr<test::ScriptedGoogle> google = std::make_shared<test::ScriptedGoogle>();
    std::unique_ptr<GoogleConnectionNotifier> googleHolder;
    std::unique_ptr<ConnectorsNotifier> connectors;
};

TEST_F(ConnectorsStateTest, SignedOutAsksNothingAndSignedInLoadsEveryPartAndCachesIt)
{
    openFor(std::nullopt, QStringLiteral("t1"));
    EXPECT_FALSE(state().loaded);
    EXPECT_TRUE(oauth.calls.isEmpty());
    EXPECT_TRUE(mcp.calls.isEmpty());
    EXPECT_TRUE(market.connectionReads.isEmpty());

    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    EXPECT_TRUE(state().loaded);
    EXPECT_FALSE(state().failed);
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("slack1")}));
    EXPECT_EQ(state().accounts[0].accountLabel, QStringLiteral("a@x.io"));
    EXPECT_EQ(oauth.calls, (QStringList{QStringLiteral("check"), QStringLiteral("list")}));
    EXPECT_EQ(mcp.calls, QStringList{QStringLiteral("list t1")});
    EXPECT_EQ(market.connectionReads, (QList<std::optional<QString>>{QStringLiteral("t1")}));

    const std::optional<Json> workspace = cached(QStringLiteral("connectors_workspace_u1_t1"));
    ASSERT_TRUE(workspace && workspace->is_object());
    QStringList members;
    for (auto it = workspace->begin(); it != workspace->end(); ++it)
        members << QString::fromStdString(it.key());
    EXPECT_EQ(members, (QStringList{QStringLiteral("mcp"), QStringLiteral("tools"), QStringLiteral("workspace_connections"),
                                    QStringLiteral("workspace_teams"), QStringLiteral("workspace_channels")}));
    EXPECT_EQ((*cached(QStringLiteral("connectors_accounts_u1")))[1],
              Json({{"id", "slack1"}, {"provider", "slack"}, {"account_label", nullptr}, {"team_id", "t1"}, {"invalid_at", nullptr}}));
    EXPECT_EQ((*cached(QStringLiteral("connectors_google_u1")))[0]["google_email"], "a@x.io");

    // A new holder for the same pair shows the cache before its load answers.
    auto gate = Completer<void>();
    oauth.listGate = gate;
    connectors.reset();
    make();
    connectors->setOwner(QStringLiteral("u1"), QStringLiteral("t1"));
    EXPECT_FALSE(state().loaded);
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("slack1")}));
    EXPECT_EQ(state().mcp.size(), 1);
    gate.complete();
    test::drainEvents();
    EXPECT_TRUE(state().loaded);
}

TEST_F(ConnectorsStateTest, WithoutAWorkspaceNoServersAreAskedForAndToolsGoWithoutTeam)
{
    openFor(QStringLiteral("u1"), std::nullopt);
    EXPECT_TRUE(state().loaded);
    EXPECT_TRUE(mcp.calls.isEmpty());
    EXPECT_TRUE(state().mcp.isEmpty());
    EXPECT_EQ(market.connectionReads, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(cached(QStringLiteral("connectors_accounts_u1")));
    EXPECT_FALSE(prefs.getString(QStringLiteral("connectors_workspace_u1_")));
}

TEST_F(ConnectorsStateTest, AFailedPartKeepsWhatWasShownAndMarksTheLoad)
{
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));

    // Accounts fail, Google answers: the new Google accounts, then the previous others.
    oauth.listFails = true;
    google->state.connections = {stateTestGoogle("b@x.io")};
    googleHolder->invalidate();
    test::waitForTask(connectors->load());
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:b@x.io"), QStringLiteral("slack1")}));
    EXPECT_TRUE(state().failed);

    // Google fails, accounts answer: the previous Google accounts, then the new list.
    oauth.listFails = false;
    oauth.accounts = {stateTestAccount("linear1", "linear")};
    google->state = GoogleConnectionState::failed(QStringLiteral("down"));
    googleHolder->invalidate();
    test::waitForTask(connectors->load());
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:b@x.io"), QStringLiteral("linear1")}));
    ASSERT_EQ(state().google.size(), 1);
    EXPECT_EQ(state().google[0].googleEmail, QStringLiteral("b@x.io"));
    EXPECT_TRUE(state().failed);

    // The servers fail: the old list stays.
    mcp.listFails = true;
    mcp.servers.clear();
    test::waitForTask(connectors->load());
    EXPECT_EQ(state().mcp.size(), 1);
    EXPECT_TRUE(state().failed);

    mcp.listFails = false;
    google->state.error.reset();
    google->state.connections = {stateTestGoogle("b@x.io")};
    googleHolder->invalidate();
    test::waitForTask(connectors->load());
    EXPECT_FALSE(state().failed);
    EXPECT_TRUE(state().mcp.isEmpty());
}

TEST_F(ConnectorsStateTest, AnswersForAnEarlierWorkspaceOrAnOlderLoadAreDropped)
{
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    prefs.remove(QStringLiteral("connectors_workspace_u1_t1"));

    // A switch while t1's load runs: its answers are neither shown nor cached.
    auto slow = Completer<void>();
    oauth.listGate = slow;
    oauth.accounts = {stateTestAccount("for-t1", "slack")};
    QCoro::Task<void> t1Load = connectors->load();
    oauth.accounts = {stateTestAccount("for-t2", "slack")};
    connectors->setOwner(QStringLiteral("u1"), QStringLiteral("t2"));
    test::drainEvents();
    slow.complete();
    test::waitForTask(std::move(t1Load));
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("for-t2")}));
    EXPECT_FALSE(prefs.getString(QStringLiteral("connectors_workspace_u1_t1")));

    // A load that began before a disconnect ends after the load the disconnect
    // started: the removed account does not come back.
    oauth.accounts = {stateTestAccount("slack1", "slack"), stateTestAccount("linear1", "linear")};
    test::waitForTask(connectors->load());
    auto older = Completer<void>();
    oauth.listGate = older;
    QCoro::Task<void> olderLoad = connectors->load();
    test::waitForTask(connectors->disconnectAccount(stateTestAccount("slack1", "slack")));
    test::drainEvents();
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("linear1")}));
    older.complete();
    test::waitForTask(std::move(olderLoad));
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("linear1")}));
}

TEST_F(ConnectorsStateTest, AnotherUserNeverSeesThePreviousUsersGoogleAccounts)
{
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    ASSERT_EQ(state().google.size(), 1);
    google->state.connections = {stateTestGoogle("second@x.io")};
    openFor(QStringLiteral("u2"), QStringLiteral("t1"));
    ASSERT_EQ(state().google.size(), 1);
    EXPECT_EQ(state().google[0].googleEmail, QStringLiteral("second@x.io"));
    EXPECT_EQ(accountIds(state()).first(), QStringLiteral("google:second@x.io"));
    EXPECT_EQ((*cached(QStringLiteral("connectors_google_u2")))[0]["google_email"], "second@x.io");
}

TEST_F(ConnectorsStateTest, TheCacheShowsOnlyThisWorkspacesConnectionsAndSurvivesDamage)
{
    prefs.setString(QStringLiteral("connectors_workspace_u1_t1"),
                    QString::fromStdString(Json{{"workspace_connections",
                                                 Json::array({Json{{"vendor", "slack"}, {"team_id", "t1"}, {"connected", true}},
                                                              Json{{"vendor", "linear"}, {"team_id", "t9"}, {"connected", true}}})},
                                                {"mcp", Json::array({stateTestServer("m7", "Cached").toJson(), 5})}}
                                               .dump()));
    auto gate = Completer<void>();
    oauth.listGate = gate;
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    EXPECT_EQ(state().workspaceConnections.keys(), QStringList{QStringLiteral("slack")});
    ASSERT_EQ(state().mcp.size(), 1);
    EXPECT_EQ(state().mcp[0].id, QStringLiteral("m7"));
    gate.complete();
    test::drainEvents();

    // A record that does not read abandons the cache; the load still runs.
    connectors.reset();
    prefs.setString(QStringLiteral("connectors_accounts_u1"), QStringLiteral(R"([{"id": 4}])"));
    prefs.setString(QStringLiteral("connectors_workspace_u1_t1"), QStringLiteral("not json"));
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    EXPECT_TRUE(state().loaded);
    EXPECT_TRUE(state().workspaceConnections.isEmpty());
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("slack1")}));
}

TEST_F(ConnectorsStateTest, SwitchingAGoogleAppOffShowsAtOnceAndOnWaitsForTheBackend)
{
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    auto gate = Completer<void>();
    google->appsGate = gate;
    QCoro::Task<QStringList> off = connectors->setGoogleApp(QStringLiteral("a@x.io"), QStringLiteral("gmail"), false);
    EXPECT_FALSE(state().google[0].gmailEnabled) << "shown at once";
    gate.complete();
    EXPECT_THROW(test::waitForTask(std::move(off)), BackendApiException);
    EXPECT_TRUE(state().google[0].gmailEnabled) << "back on after the refusal";

    google->appsAnswer = GoogleAppsChange{true, true, true, QStringLiteral("t1"), {QStringLiteral("drive")}};
    auto onGate = Completer<void>();
    google->appsGate = onGate;
    QCoro::Task<QStringList> on = connectors->setGoogleApp(QStringLiteral("a@x.io"), QStringLiteral("drive"), true);
    EXPECT_FALSE(state().google[0].driveEnabled) << "nothing shown before the answer";
    onGate.complete();
    EXPECT_EQ(test::waitForTask(std::move(on)), QStringList{QStringLiteral("drive")});
    EXPECT_TRUE(state().google[0].driveEnabled);
    EXPECT_EQ(state().google[0].teamId, QStringLiteral("t1"));
    EXPECT_EQ(state().accounts[0].teamId, QStringLiteral("t1")) << "the derived account follows";
    EXPECT_EQ(google->calls.last(), QStringLiteral("apps a@x.io drive=on"));
    EXPECT_EQ((*cached(QStringLiteral("connectors_google_u1")))[0]["drive_enabled"], true);
}

TEST_F(ConnectorsStateTest, AccountCommands)
{
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));

    // Moved here, the backend answers the personal space: no team.
    oauth.movedTo.reset();
    test::waitForTask(connectors->moveAccount(stateTestAccount("slack1", "slack", QStringLiteral("t1")), true));
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("move slack1 imports slack to t1")));
    EXPECT_EQ(state().accounts[1].id, QStringLiteral("slack1"));
    EXPECT_EQ(state().accounts[1].teamId, std::nullopt);

    // A Google account moves by its address, never with imports; the load
    // after it waits for Google's fresh answer instead of the one from before.
    oauth.movedTo = QStringLiteral("t1");
    google->state.connections[0].teamId = QStringLiteral("t1");
    test::waitForTask(connectors->moveAccount(ConnectorsNotifier::googleAccountOf(stateTestGoogle("a@x.io")), true));
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("move a@x.io google to t1")));
    test::drainEvents();
    EXPECT_EQ(state().google[0].teamId, QStringLiteral("t1"));
    EXPECT_EQ(state().accounts[0].teamId, QStringLiteral("t1"));

    // A refused disconnect keeps the account.
    oauth.refuseWrites = true;
    EXPECT_THROW(test::waitForTask(connectors->disconnectAccount(state().accounts[1])), BackendApiException);
    EXPECT_EQ(accountIds(state()), (QStringList{QStringLiteral("google:a@x.io"), QStringLiteral("slack1")}));

    // Google: disconnected through Google's service, whose connection is read again.
    const int reads = google->reads;
    google->state.connections.clear();
    test::waitForTask(connectors->disconnectAccount(state().accounts[0]));
    test::drainEvents();
    EXPECT_EQ(google->calls.last(), QStringLiteral("disconnect a@x.io"));
    EXPECT_GT(google->reads, reads);
    EXPECT_EQ(accountIds(state()), QStringList{QStringLiteral("slack1")});

    // A connect asks for this workspace and the chosen address, then reads Google again.
    EXPECT_TRUE(test::waitForTask(connectors->connectGoogle({QStringLiteral("gmail")}, QStringLiteral("b@x.io"))));
    EXPECT_EQ(google->calls.last(), QStringLiteral("connect gmail t1 b@x.io"));
    google->connectAnswer = false;
    EXPECT_FALSE(test::waitForTask(connectors->connectGoogle({QStringLiteral("gmail")})));
}

TEST_F(ConnectorsStateTest, ServersToolsAndTheCatalog)
{
    mcp.servers = {stateTestServer("m1", "One"), stateTestServer("m2", "Two")};
    market.connections = {ToolConnection::fromJson(Json{{"id", "c1"}, {"display_name", "Sentry"}})};
    openFor(QStringLiteral("u1"), QStringLiteral("t1"));
    connectors->placeMcp(stateTestServer("m1", "Renamed"));
    ASSERT_EQ(state().mcp.size(), 2);
    EXPECT_EQ(state().mcp[0].id, QStringLiteral("m2"));
    EXPECT_EQ(state().mcp[1].serverName, QStringLiteral("Renamed"));
    test::waitForTask(connectors->disconnectMcp(state().mcp[1]));
    EXPECT_EQ(mcp.calls.last(), QStringLiteral("disconnect m1"));
    ASSERT_EQ(state().mcp.size(), 1);
    test::waitForTask(connectors->deleteToolConnection(QStringLiteral("c1")));
    EXPECT_TRUE(state().tools.isEmpty());
    EXPECT_EQ((*cached(QStringLiteral("connectors_workspace_u1_t1")))["tools"], Json::array());

    // No catalog anywhere: an empty one, not a loading state.
    market.catalogFails = true;
    test::waitForTask(connectors->loadCatalog());
    ASSERT_TRUE(state().catalog);
    EXPECT_TRUE(state().catalog->isEmpty());
    EXPECT_TRUE(state().catalogFailed) << "an empty catalog from a failure is told apart";
    EXPECT_FALSE(state().catalogNoAnswer);
    // Read again with no answer at all: still nothing, now known as offline.
    market.catalogFails = false;
    market.catalogUnreachable = true;
    test::waitForTask(connectors->loadCatalog());
    EXPECT_TRUE(state().catalogFailed && state().catalogNoAnswer);
    market.catalogUnreachable = false;

    market.catalogFails = false;
    market.catalog = {test::marketplaceTool(QStringLiteral("sentry"))};
    test::waitForTask(connectors->loadCatalog());
    ASSERT_EQ(state().catalog->size(), 1);
    EXPECT_FALSE(state().catalogFailed || state().catalogNoAnswer);
    EXPECT_EQ((*cached(QStringLiteral("connectors_catalog")))[0]["slug"], "sentry");

    // Another holder shows the cached catalog when the read fails.
    connectors.reset();
    market.catalogFails = true;
    openFor(QStringLiteral("u2"), std::nullopt);
    test::waitForTask(connectors->loadCatalog());
    ASSERT_TRUE(state().catalog);
    ASSERT_EQ(state().catalog->size(), 1);
    EXPECT_EQ(state().catalog->at(0).slug, QStringLiteral("sentry"));
    EXPECT_FALSE(state().catalogFailed) << "the cached catalog is shown as it was";
}

TEST(ConnectionWorkspaceTest, NamesAndWhetherAWorkspaceIsHere)
{
    ConnectionWorkspace none;
    EXPECT_EQ(none.nameOf(std::nullopt), QStringLiteral("Personal"));
    EXPECT_TRUE(none.isHere(QStringLiteral("t9")));

    ConnectionWorkspace here{QStringLiteral("t1"), QStringLiteral("p1"), {{QStringLiteral("t1"), QStringLiteral("Acme")}}};
    struct Case
    {
        std::optional<QString> id;
        QString name;
        bool here;
    };
    const std::vector<Case> cases{{QStringLiteral("t1"), QStringLiteral("Acme"), true},
                                  {std::nullopt, QStringLiteral("Personal"), false},
                                  {QStringLiteral("p1"), QStringLiteral("Personal"), false},
                                  {QStringLiteral("t9"), QStringLiteral("another workspace"), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(here.nameOf(c.id), c.name) << c.id.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(here.isHere(c.id), c.here) << c.id.value_or(QStringLiteral("none")).toStdString();
    }
    EXPECT_EQ(here.name(), QStringLiteral("Acme"));
}

} // namespace
} // namespace tolvik
