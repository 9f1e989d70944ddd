#include "screens/settings/connectors/connector_detail_screen.h"

#include "services/connectors/whatsapp_api_service.h"
#include "screens/settings/connectors/connected_elsewhere.h"
#include "screens/settings/connectors/github_import_panel.h"
#include "screens/settings/connectors/workspace_connection_card.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/ui/connectors_screen_fixture.h"
#include "support/ui/stray_windows.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace tolvik {
namespace {

McpServer detailServer(const char* id, int tools, std::optional<QString> lastError = std::nullopt)
{
    McpServer server;
    server.id = QString::fromLatin1(id);
    server.teamId = QStringLiteral("t1");
    server.serverName = QStringLiteral("sentry");
    server.serverUrl = QStringLiteral("https://mcp.sentry.io/mcp");
    server.toolCount = tools;
    server.lastError = std::move(lastError);
    return server;
}

class ConnectorDetailScreenTest : public ::testing::Test, protected test::ConnectorsScreenFixture
{
protected:
    ConnectorDetailScreen& open(const QString& id, int width = 900)
    {
        window.window.resize(width, 700);
        ConnectorDetailScreen::Options options;
        options.services = services();
        options.toolReads = ConnectorToolPermissions::readsOver(tools);
        options.toolCache = &prefs;
        options.hostWhatsAppSync = false;
        options.back = [this] { ++backs; };
        delete page;
        page = new ConnectorDetailScreen(*state, id, options, &window.window);
        page->resize(width, 700);
        page->show();
        test::drainEvents();
        return *page;
    }

    PanelRoute* question() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    QString questionText() const
    {
        auto* label = question()->findChild<QLabel*>(QStringLiteral("adaptivePanelMessage"));
        return label ? label->text() : QString();
    }
    void confirm() const
    {
        auto* accept = question()->findChild<AppButton*>(QStringLiteral("confirmAccept"));
        ASSERT_NE(accept, nullptr);
        Q_EMIT accept->tapped();
    }
    QStringList accountIds()
    {
        QStringList ids;
        for (const OAuthAccount& account : connectors().state().accounts)
            ids << account.id;
        return ids;
    }

    ConnectorDetailScreen* page = nullptr;
    int backs = 0;
};

TEST_F(ConnectorDetailScreenTest, IdsOfNoKindShowTheMissingPage)
{
    loadConnectors();
    for (const char* id : {"mcp:", "tool:", "notion", "", "GitHub"}) {
        ConnectorDetailScreen& shown = open(QString::fromLatin1(id));
        EXPECT_EQ(shown.title(), QStringLiteral("Connector")) << id;
        EXPECT_EQ(shown.description(), QStringLiteral("This connector does not exist.")) << id;
        EXPECT_TRUE(shown.actionLabels().isEmpty());
        EXPECT_TRUE(shown.sectionTitles().isEmpty());
    }
    EXPECT_EQ(open(QStringLiteral("notion_mcp")).title(), QStringLiteral("Notion"));
}

TEST_F(ConnectorDetailScreenTest, OneGitHubAccountIsDisconnectedFromThePageButton)
{
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "octo")};
    loadConnectors();
    ConnectorDetailScreen& shown = open(QStringLiteral("github"));
    EXPECT_EQ(shown.actionLabels(), (QStringList{QStringLiteral("Disconnect"), QStringLiteral("Add another account")}));
    ASSERT_EQ(shown.accountRows().size(), 1);
    EXPECT_EQ(shown.accountRows()[0]->disconnectButton(), nullptr) << "one account: the page's button serves";
    EXPECT_EQ(shown.sectionTitles(), (QStringList{QStringLiteral("Accounts"), QStringLiteral("GitHub for this workspace"),
                                                  QStringLiteral("Tool permissions"), QStringLiteral("GitHub import")}));
    EXPECT_NE(shown.toolPermissions(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tools.asked.contains(QStringLiteral("github")); }));
    const qsizetype toolReads = tools.asked.size();
    QWidget* block = shown.toolPermissions();
    state->read(connectingConnectorProvider).setState(QStringLiteral("slack")); // any rebuild
    EXPECT_EQ(shown.toolPermissions(), block) << "rebuilds keep the tool block";
    EXPECT_EQ(tools.asked.size(), toolReads) << "and do not fetch again";
    state->read(connectingConnectorProvider).setState(std::nullopt);

    const QPointer<GitHubImportPanel> import = shown.findChild<GitHubImportPanel*>();
    ASSERT_TRUE(import);

    Q_EMIT shown.action(QStringLiteral("Disconnect"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionText(), QStringLiteral("Wendo stops using this GitHub account."));
    confirm();
    ASSERT_TRUE(snackSays(QStringLiteral("GitHub disconnected")));
    EXPECT_TRUE(accountIds().isEmpty());
    EXPECT_EQ(shown.actionLabels(), QStringList{QStringLiteral("Connect")}) << "the page stays and offers a connect";

    // The dropped import block goes with the page even before its deferred delete
    // runs: left alone it would answer gateway openings from the state it outlived.
    delete page;
    page = nullptr;
    EXPECT_TRUE(import.isNull());
}

TEST_F(ConnectorDetailScreenTest, SeveralAccountsEachHaveAButtonAndAFailureStopsTheRest)
{
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "one"),
                      test::screenAccount("g2", "github", QStringLiteral("t1"), "two"),
                      test::screenAccount("g3", "github", std::nullopt, "three")};
    oauth.refuseDisconnect = {QStringLiteral("g2")};
    loadConnectors();
    ConnectorDetailScreen& shown = open(QStringLiteral("github"));
    ASSERT_EQ(shown.accountRows().size(), 2) << "the personal account belongs elsewhere";
    EXPECT_NE(shown.elsewhereRow(QStringLiteral("g3")), nullptr);
    for (ConnectorAccountRow* row : shown.accountRows())
        EXPECT_NE(row->disconnectButton(), nullptr);

    Q_EMIT shown.action(QStringLiteral("Disconnect"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionText(), QStringLiteral("All 2 GitHub accounts are disconnected, and Wendo stops using them."));
    question()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return question() == nullptr; }));

    // A row's own button asks about that account alone; a refusal says so and keeps it.
    Q_EMIT shown.accountRows()[1]->disconnectButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionText(), QStringLiteral("Wendo stops using this account."));
    confirm();
    EXPECT_TRUE(snackSays(QStringLiteral("Failed to disconnect: Provider refused")));
    EXPECT_EQ(accountIds().size(), 3);
    window.snacks->dismissCurrent();

    // Three accounts in turn, the second refused: the second and third stay.
    oauth.calls.clear();
    test::waitForTask(shown.disconnectAll(connectors().state().accounts, QStringLiteral("GitHub")));
    EXPECT_TRUE(snackSays(QStringLiteral("Failed to disconnect: Provider refused")));
    EXPECT_EQ(accountIds(), (QStringList{QStringLiteral("g2"), QStringLiteral("g3")}));
    EXPECT_EQ(oauth.calls.filter(QStringLiteral("disconnect")),
              (QStringList{QStringLiteral("disconnect g1"), QStringLiteral("disconnect g2")}));
}

TEST_F(ConnectorDetailScreenTest, AccountsElsewhereMoveHereWithTheirKind)
{
    oauth.accounts = {test::screenAccount("l1", "linear", QStringLiteral("t2"), "Plans"),
                      test::screenAccount("g1", "github", QStringLiteral("t2"), "octo")};
    loadConnectors();
    ConnectorDetailScreen& linear = open(QStringLiteral("linear"));
    EXPECT_TRUE(linear.actionLabels().isEmpty()) << "Linear allows one account, held elsewhere";
    ConnectedElsewhere* plain = linear.elsewhereRow(QStringLiteral("l1"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->inputs().kind, MoveKind::plain);
    EXPECT_EQ(plain->inputs().there, QStringLiteral("Beta"));
    EXPECT_EQ(plain->inputs().here, QStringLiteral("Acme"));

    ConnectorDetailScreen& github = open(QStringLiteral("github"));
    EXPECT_EQ(github.actionLabels(), QStringList{QStringLiteral("Connect")}) << "GitHub allows several";
    ConnectedElsewhere* imports = github.elsewhereRow(QStringLiteral("g1"));
    ASSERT_NE(imports, nullptr);
    EXPECT_EQ(imports->inputs().kind, MoveKind::imports);
    EXPECT_EQ(imports->inputs().importsNote, QStringLiteral("Imported repositories are imported again in Acme"));
    EXPECT_EQ(connectorImportsMove(QStringLiteral("notion_mcp"), QStringLiteral("Acme")),
              QStringLiteral("Imported pages move to Acme"));

    // Moving it here lists it among this workspace's accounts.
    test::waitForTask(imports->move(false));
    EXPECT_EQ(github.accountRows().size(), 1);
    EXPECT_EQ(github.elsewhereRow(QStringLiteral("g1")), nullptr);

    // Offline: no moves, no connects.
    oauth.accounts.append(test::screenAccount("g2", "github", QStringLiteral("t2"), "other"));
    test::waitForTask(connectors().load());
    setOnline(false);
    EXPECT_FALSE(github.elsewhereRow(QStringLiteral("g2"))->moveButton()->isInteractive());
    EXPECT_FALSE(github.action(QStringLiteral("Disconnect"))->isInteractive());
}

TEST_F(ConnectorDetailScreenTest, GatesStoppedAccountsAndLoading)
{
    // Slack's gate is closed on this channel: no connect and no alpha tag, but accounts still go.
    oauth.accounts = {test::screenAccount("s1", "slack", QStringLiteral("t1"), "team")};
    loadConnectors();
    ConnectorDetailScreen& slack = open(QStringLiteral("slack"));
    EXPECT_FALSE(slack.hasAlphaTag());
    EXPECT_EQ(slack.actionLabels(), QStringList{QStringLiteral("Disconnect")});
    EXPECT_TRUE(slack.description().endsWith(connectorOwnAccountNote(QStringLiteral("Slack"))));

    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "octo", true)};
    test::waitForTask(connectors().load());
    ConnectorDetailScreen& stopped = open(QStringLiteral("github"));
    EXPECT_EQ(stopped.description(), QStringLiteral("GitHub stopped accepting this connection"));
    EXPECT_TRUE(stopped.descriptionIsError());
    EXPECT_EQ(stopped.actionLabels(), QStringList{QStringLiteral("Reconnect")});
    EXPECT_EQ(stopped.accountRows()[0]->statusText(), QStringLiteral("Stopped accepting this connection — reconnect it"));
}

WorkspaceConnectionCard* workspaceCard(const ConnectorDetailScreen& page)
{
    return dynamic_cast<WorkspaceConnectionCard*>(page.findChild<QWidget*>(QStringLiteral("workspace-connection-card")));
}

TEST_F(ConnectorDetailScreenTest, VendorPagesHoldTheWorkspaceCardAcrossRebuilds)
{
    openFeature(AppFeature::vendorConnectors);
    loadConnectors();
    for (const char* id : {"slack", "linear", "notion_mcp"}) {
        SCOPED_TRACE(id);
        ConnectorDetailScreen& shown = open(QString::fromLatin1(id));
        auto* card = workspaceCard(shown);
        ASSERT_NE(card, nullptr);
        QPointer<WorkspaceConnectionSection> section(card->section());
        ASSERT_FALSE(section.isNull());
        EXPECT_TRUE(shown.sectionTitles().contains(section->headerTitle()));
        // A page rebuild keeps the section and what it knows.
        ASSERT_TRUE(test::pumpUntil([&] { return !section->isRefreshing(); }));
        setOnline(false);
        test::drainEvents();
        EXPECT_EQ(workspaceCard(shown), card);
        EXPECT_EQ(card->section(), section.data());
        EXPECT_FALSE(section->isRefreshing());
        setOnline(true);
    }
    EXPECT_EQ(workspaceCard(open(QStringLiteral("github"))), nullptr);
    EXPECT_EQ(workspaceCard(open(QStringLiteral("google"))), nullptr);
}

// Blocks and rows are built before the page places them, and kept ones are taken
// out on each rebuild: none may come up as a window of its own meanwhile (it
// would take the focus), and each shows again once placed.
TEST_F(ConnectorDetailScreenTest, BlocksAndRowsShowOnlyOncePlacedAcrossRebuilds)
{
    openFeature(AppFeature::vendorConnectors);
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "octo"),
                      test::screenAccount("g2", "github", QStringLiteral("t2"), "other"),
                      test::screenAccount("n1", "notion_mcp", QStringLiteral("t1"), "pages"),
                      test::screenAccount("s1", "slack", QStringLiteral("t1"), "team")};
    loadConnectors();
    test::StrayWindows strays{&window.window};
    for (const char* id : {"github", "notion_mcp", "slack", "google"}) {
        SCOPED_TRACE(id);
        ConnectorDetailScreen& shown = open(QString::fromLatin1(id));
        setOnline(false); // a rebuild takes the kept blocks out and places them again
        test::drainEvents();
        setOnline(true);
        test::drainEvents();
        EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
        if (QWidget* tools = shown.toolPermissions())
            EXPECT_TRUE(tools->isVisible());
        for (ConnectorAccountRow* row : shown.accountRows())
            EXPECT_TRUE(row->isVisible());
    }
    ConnectorDetailScreen& github = open(QStringLiteral("github"));
    ASSERT_NE(github.elsewhereRow(QStringLiteral("g2")), nullptr);
    EXPECT_TRUE(github.elsewhereRow(QStringLiteral("g2"))->isVisible());
    ASSERT_NE(github.toolPermissions(), nullptr);
    EXPECT_TRUE(github.findChild<GitHubImportPanel*>()->isVisible());
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
}

TEST_F(ConnectorDetailScreenTest, BeforeTheFirstLoadAccountsReadLoading)
{
    Completer<void> gate;
    oauth.listGate = gate;
    ConnectorDetailScreen& shown = open(QStringLiteral("github"));
    EXPECT_EQ(shown.sectionTitles(),
              (QStringList{QStringLiteral("Accounts"), QStringLiteral("GitHub for this workspace")}));
    ConnectorDetailScreen& server = open(QStringLiteral("mcp:m1"));
    EXPECT_EQ(server.description(), QStringLiteral("Loading…"));
    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    EXPECT_EQ(server.description(), QStringLiteral("This server is not connected in this workspace."));
}

TEST_F(ConnectorDetailScreenTest, McpToolAndWhatsAppPages)
{
    mcp.servers = {detailServer("m1", 1), detailServer("m2", 3, QStringLiteral("The server did not answer"))};
    ToolConnection tool;
    tool.id = QStringLiteral("c1");
    tool.displayName = QStringLiteral("Figma (design)");
    tool.status = QStringLiteral("healthy");
    tool.toolSlug = QStringLiteral("figma");
    market.connections = {tool};
    loadConnectors();

    ConnectorDetailScreen& one = open(QStringLiteral("mcp:m1"));
    EXPECT_EQ(one.title(), QStringLiteral("sentry"));
    EXPECT_EQ(one.description(), QStringLiteral("Custom MCP server · 1 tool"));
    EXPECT_EQ(one.sectionTitles(), (QStringList{QStringLiteral("Server URL"), QStringLiteral("Tool permissions")}));
    auto* copy = one.findChild<QWidget*>(QStringLiteral("connector-detail-copy-url"));
    ASSERT_NE(copy, nullptr);
    Q_EMIT static_cast<AppInteraction*>(copy)->tapped();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://mcp.sentry.io/mcp"));
    EXPECT_TRUE(snackSays(QStringLiteral("Server URL copied")));
    ConnectorDetailScreen& broken = open(QStringLiteral("mcp:m2"));
    EXPECT_EQ(broken.description(), QStringLiteral("The server did not answer"));
    EXPECT_TRUE(broken.descriptionIsError());

    // Disconnecting the server leaves the page.
    Q_EMIT broken.action(QStringLiteral("Disconnect"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return backs == 1; }));
    EXPECT_EQ(connectors().state().mcp.size(), 1);

    ConnectorDetailScreen& figma = open(QStringLiteral("tool:figma"));
    EXPECT_EQ(figma.title(), QStringLiteral("Figma (design)"));
    EXPECT_EQ(figma.description(), QStringLiteral("1 connection in this workspace"));
    EXPECT_EQ(figma.sectionTitles(), QStringList{QStringLiteral("Connections")});
    test::waitForTask(figma.removeToolConnection(QStringLiteral("c1")));
    EXPECT_FALSE(figma.removingConnection());
    EXPECT_EQ(figma.description(), QStringLiteral("0 connections in this workspace")) << "removed without asking";
    EXPECT_TRUE(figma.sectionTitles().isEmpty());
    ConnectorDetailScreen& none = open(QStringLiteral("tool:linear-cli"));
    EXPECT_EQ(none.title(), QStringLiteral("linear-cli"));
    EXPECT_EQ(none.description(), QStringLiteral("0 connections in this workspace"));
    EXPECT_TRUE(none.sectionTitles().isEmpty());
    EXPECT_EQ(none.actionLabels(), QStringList{QStringLiteral("Tool page")});

    ConnectorDetailScreen& unpaired = open(QStringLiteral("whatsapp"));
    EXPECT_EQ(unpaired.description(), QStringLiteral("Pair your WhatsApp number to use it in Tolvik"));
    EXPECT_EQ(unpaired.actionLabels(), QStringList{QStringLiteral("Connect")});
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    ASSERT_TRUE(test::pumpUntil([&] { return unpaired.description() == QStringLiteral("Active session"); }));
    EXPECT_EQ(unpaired.actionLabels(), QStringList{QStringLiteral("Disconnect")});

    // This system has no bridge: the logout fails, says why, and the page unlocks.
    Q_EMIT unpaired.action(QStringLiteral("Disconnect"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionText(), QStringLiteral("Your WhatsApp chats will remain in your inbox, but new messages will stop "
                                             "syncing. You can reconnect anytime."));
    confirm();
    EXPECT_TRUE(snackSays(QStringLiteral("Failed to disconnect: ") + WhatsAppUnavailableError::text()));
    ASSERT_TRUE(test::pumpUntil([&] { return !unpaired.isLoggingOut(); }));
    EXPECT_EQ(unpaired.actionLabels(), QStringList{QStringLiteral("Disconnect")});
}

TEST_F(ConnectorDetailScreenTest, NarrowWindowsHaveNoListButtonInTheContent)
{
    loadConnectors();
    EXPECT_TRUE(open(QStringLiteral("github"), 900).showsListButton());
    EXPECT_FALSE(open(QStringLiteral("github"), 767).showsListButton());
}

} // namespace
} // namespace tolvik
