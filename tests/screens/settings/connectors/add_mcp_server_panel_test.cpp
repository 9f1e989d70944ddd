#include "dev_backend.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "services/connectors/mcp_service.h"
#include "utils/json/json.h"
#include "screens/settings/connectors/add_mcp_server_panel.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/panels/panel_route.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QLineEdit>

namespace tolvik {
namespace {

class AddMcpServerPanelTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    AddMcpServerPanelTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        LocationHistory::resetForTesting();
        RouterSources sources;
        sources.auth = [] {
            RedirectAuthSnapshot signedIn;
            signedIn.signedIn = true;
            return signedIn;
        };
        router = makeWindowRouter(std::move(sources), &state, &window.window);
        router->resize(900, 600);
        router->setPageBuilder(QStringLiteral("ConnectorDetailScreen"), [this](const RouteMatch& match) -> QWidget* {
            openedConnector = match.param(QStringLiteral("connector"));
            return new QWidget;
        });
        page = new QWidget(router);
        router->go(QStringLiteral("/settings"));
    }
    ~AddMcpServerPanelTest() override { LocationHistory::resetForTesting(); }

    AddMcpServerPanel::Options options()
    {
        AddMcpServerPanel::Options given;
        given.workspaceId = [this] { return workspace; };
        given.serverNames = [this] { return names; };
        given.place = [this](const McpServer& server) { placed.append(server); };
        given.connect = mcpServerConnectThrough(mcp);
        return given;
    }

    AddMcpServerPanel* panel() const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window)) {
            if (auto* open = dynamic_cast<AddMcpServerPanel*>(route->content()))
                return open;
        }
        return nullptr;
    }

    AddMcpServerPanel& opened()
    {
        adding = showAddMcpServerPanel(page, options());
        EXPECT_TRUE(test::pumpUntil([&] { return panel() != nullptr; }));
        return *panel();
    }

    QList<devbackend::HttpRequest> connects() { return backend->requestsTo(QStringLiteral("/api/v1/mcp/connect"), "POST"); }

    QString team;
    std::optional<QString> workspace;
    QStringList names;
    QList<McpServer> placed;
    McpService mcp{BackendJsonClient([this] { return token; })};
    StateContainer state;
    test::SnackWindow window;
    RouterView* router = nullptr;
    QWidget* page = nullptr;
    QString openedConnector;
    std::optional<QCoro::Task<std::optional<McpServer>>> adding;
};

TEST_F(AddMcpServerPanelTest, TheNameFollowsTheAddressUntilTypedAndKeepsItsRule)
{
    workspace = team;
    AddMcpServerPanel& shown = opened();
    EXPECT_FALSE(shown.addButton()->isInteractive());
    shown.urlField()->setText(QStringLiteral("https://mcp.sentry.io/mcp"));
    EXPECT_EQ(shown.nameField()->text(), QStringLiteral("sentry"));
    EXPECT_TRUE(shown.addButton()->isInteractive());
    shown.urlField()->setText(QStringLiteral("http://mcp.sentry.io/mcp"));
    EXPECT_FALSE(shown.addButton()->isInteractive()) << "plain http is never added";
    shown.urlField()->setText(QStringLiteral("https://10.0.0.7/mcp"));
    EXPECT_EQ(shown.nameField()->text(), QString());

    // Typed: lower-cased at once, and the address no longer fills it.
    shown.nameField()->setText(QStringLiteral("Sentry"));
    EXPECT_EQ(shown.nameField()->text(), QStringLiteral("sentry"));
    shown.urlField()->setText(QStringLiteral("https://mcp.linear.app/mcp"));
    EXPECT_EQ(shown.nameField()->text(), QStringLiteral("sentry"));
    shown.nameField()->setText(QString());
    shown.urlField()->setText(QStringLiteral("https://mcp.notion.so/mcp"));
    EXPECT_EQ(shown.nameField()->text(), QString()) << "an emptied name stays the user's";

    for (const QString& bad : QStringList{QStringLiteral("s"), QStringLiteral("1abc"), QStringLiteral("-abc"), QStringLiteral("my tools"),
                               QString(QStringLiteral("a") + QString(61, QLatin1Char('b')))}) {
        shown.nameField()->setText(bad);
        EXPECT_FALSE(shown.addButton()->isInteractive()) << bad.toStdString();
    }
    shown.nameField()->setText(QStringLiteral("a") + QString(60, QLatin1Char('b')));
    EXPECT_TRUE(shown.addButton()->isInteractive());
    Q_EMIT shown.cancelButton()->tapped();
    EXPECT_EQ(test::waitForTask(std::move(*adding)), std::nullopt);
}

TEST_F(AddMcpServerPanelTest, KeyAndHeaderLimitsAdvancedPartAndKeyHelp)
{
    workspace = team;
    names = {QStringLiteral("sentry")};
    AddMcpServerPanel& shown = opened();
    shown.keyField()->setText(QString(5000, QLatin1Char('k')));
    EXPECT_EQ(shown.keyField()->text().size(), 4096);
    shown.headerField()->setText(QString(50, QLatin1Char('H')));
    EXPECT_EQ(shown.headerField()->text().size(), 41);

    shown.keyField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(shown.advanced()->isHidden()) << "a key of spaces is no key";
    shown.keyField()->setText(QStringLiteral("sk-1"));
    EXPECT_FALSE(shown.advanced()->isHidden());

    EXPECT_EQ(shown.keyHelpText(), QStringLiteral("Only for a server that takes a fixed key. It is sent only to this server."));
    shown.nameField()->setText(QStringLiteral("sentry"));
    EXPECT_EQ(shown.keyHelpText(),
              QStringLiteral("Adding sentry again replaces its key. Enter it again if the server needs one."));
    Q_EMIT shown.cancelButton()->tapped();
    test::waitForTask(std::move(*adding));
}

TEST_F(AddMcpServerPanelTest, NoWorkspaceYetSendsNothing)
{
    AddMcpServerPanel& shown = opened();
    shown.urlField()->setText(QStringLiteral("https://mcp.sentry.io/mcp"));
    test::waitForTask(shown.submit());
    EXPECT_EQ(shown.error(), QStringLiteral("Workspace still loading — try again in a moment."));
    EXPECT_TRUE(connects().isEmpty());
    Q_EMIT shown.cancelButton()->tapped();
    test::waitForTask(std::move(*adding));
}

TEST_F(AddMcpServerPanelTest, ARefusalEmptiesTheKeyAndSaysWhy)
{
    workspace = team;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/mcp/connect"),
                           devbackend::ScriptedAnswer::json(422, Json{{"error", {{"code", "unreachable"},
                                                                                 {"message", "The server did not answer"}}}}));
    AddMcpServerPanel& shown = opened();
    shown.urlField()->setText(QStringLiteral("https://mcp.sentry.io/mcp"));
    shown.keyField()->setText(QStringLiteral("sk-secret"));
    shown.headerField()->setText(QStringLiteral("X-Key"));
    test::waitForTask(shown.submit());
    EXPECT_EQ(shown.error(), QStringLiteral("The server did not answer"));
    EXPECT_TRUE(shown.keyField()->text().isEmpty());
    EXPECT_EQ(shown.headerField()->text(), QStringLiteral("X-Key"));
    EXPECT_TRUE(shown.addButton()->isInteractive());
    EXPECT_TRUE(placed.isEmpty());
    EXPECT_NE(panel(), nullptr);
    Q_EMIT shown.cancelButton()->tapped();
    test::waitForTask(std::move(*adding));
}

TEST_F(AddMcpServerPanelTest, SuccessPlacesTheServerSaysSoAndOpensItsPage)
{
    workspace = team;
    AddMcpServerPanel& shown = opened();
    shown.urlField()->setText(QStringLiteral("  https://mcp.sentry.io/mcp "));
    shown.keyField()->setText(QStringLiteral("  sk-1  "));
    shown.headerField()->setText(QStringLiteral("X-Api-Key"));
    Q_EMIT shown.addButton()->tapped();
    const std::optional<McpServer> added = test::waitForTask(std::move(*adding));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->serverName, QStringLiteral("sentry"));
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0].id, added->id);
    const Json sent = parseJson(QByteArrayView(connects().last().body)).value_or(Json());
    EXPECT_EQ(sent.value("server_url", ""), "https://mcp.sentry.io/mcp");
    EXPECT_EQ(sent.value("api_key", ""), "sk-1");
    EXPECT_EQ(sent.value("api_key_header", ""), "X-Api-Key");
    EXPECT_EQ(sent.value("team_id", ""), team.toStdString());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Connected sentry"));
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(openedConnector, QStringLiteral("mcp:") + added->id) << "the server's page is pushed";
    EXPECT_TRUE(router->canPop());
}

} // namespace
} // namespace tolvik
