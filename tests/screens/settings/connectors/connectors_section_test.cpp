#include "screens/settings/connectors/connectors_section.h"

#include "models/connectors/store_tool.h"
#include "core/routing/location_history.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"

#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

class ConnectorsSectionTest : public ::testing::Test, protected test::ConnectorsScreenFixture
{
protected:
    ConnectorsSection& open(int width = 900)
    {
        ConnectorsSection::Options options;
        options.services = services();
        options.mailBlock = [](StateContainer&) {
            auto* block = new QLabel(QStringLiteral("mail"));
            block->setObjectName(QStringLiteral("mail-stand-in"));
            return block;
        };
        section = new ConnectorsSection(*state, options, &window.window);
        resizeTo(width);
        section->show();
        return *section;
    }

    void resizeTo(int width)
    {
        window.window.resize(width, 700);
        section->resize(width, 700);
        test::drainEvents();
    }

    QStringList ids() const
    {
        QStringList shown;
        for (ConnectorRowTile* tile : section->list()->tiles())
            shown << tile->row().id;
        return shown;
    }

    ConnectorRowTile* tile(const QString& id) const
    {
        for (ConnectorRowTile* shown : section->list()->tiles()) {
            if (shown->row().id == id)
                return shown;
        }
        return nullptr;
    }

    ConnectorsSection* section = nullptr;
};

TEST_F(ConnectorsSectionTest, YoursSaysLoadingUntilTheFirstLoadThenWhatIsThere)
{
    Completer<void> firstLoad;
    oauth.listGate = firstLoad;
    ConnectorsSection& page = open();
    EXPECT_FALSE(connectors().state().loaded);
    EXPECT_EQ(page.list()->emptyText(), QStringLiteral("Loading your connectors…"));
    firstLoad.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    EXPECT_EQ(page.list()->emptyText(), QStringLiteral("Nothing connected yet. Discover lists everything you can connect."));
    EXPECT_FALSE(page.mailBlock()->isHidden());

    // Discover before the catalog arrives lists the providers that are offered.
    page.setTab(ConnectorsSection::Tab::discover);
    EXPECT_TRUE(page.mailBlock()->isHidden());
    EXPECT_EQ(ids().mid(0, 2), (QStringList{QStringLiteral("google"), QStringLiteral("github")}));
    EXPECT_FALSE(ids().contains(QStringLiteral("slack"))) << "its gate is closed";
}

TEST_F(ConnectorsSectionTest, SearchIgnoresSpacesAndSaysWhenNothingMatches)
{
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "octo")};
    mcp.servers = {[] {
        McpServer server;
        server.id = QStringLiteral("m1");
        server.teamId = QStringLiteral("t1");
        server.serverName = QStringLiteral("sentry");
        server.serverUrl = QStringLiteral("https://mcp.sentry.io/mcp");
        return server;
    }()};
    ConnectorsSection& page = open();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("github"), QStringLiteral("mcp:m1")}));
    page.setSearchText(QStringLiteral("   "));
    EXPECT_EQ(ids().size(), 2) << "spaces are no search";
    page.setSearchText(QStringLiteral(" SENTRY "));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("mcp:m1")});
    page.setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(page.list()->emptyText(), QStringLiteral("No connectors match your search."));
}

TEST_F(ConnectorsSectionTest, TheControlsRowKeepsItsGapsAndSharesOneMiddle)
{
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    auto* tabs = section->findChild<QWidget*>(QStringLiteral("connectors-tabs"));
    auto* search = section->findChild<QWidget*>(QStringLiteral("connectors-search"));
    auto* add = section->findChild<QWidget*>(QStringLiteral("connectors-add"));
    ASSERT_TRUE(tabs && search && add);
    // The field is held to its minimum width, wider than its hint.
    EXPECT_GE(search->width(), search->minimumWidth());
    EXPECT_GE(search->x() - (tabs->x() + tabs->width()), 8);
    EXPECT_GE(add->x() - (search->x() + search->width()), 8) << "Add must not sit on the search field";
    EXPECT_NEAR(search->geometry().center().y(), tabs->geometry().center().y(), 1);
    EXPECT_NEAR(add->geometry().center().y(), tabs->geometry().center().y(), 1);
}

TEST_F(ConnectorsSectionTest, NarrowWindowsDropTheHeaderAndTuckTheTypeUnderTheSubtitle)
{
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"))};
    ConnectorsSection& page = open(767);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    EXPECT_TRUE(page.isNarrow());
    EXPECT_EQ(page.list()->headerRow(), nullptr);
    ASSERT_NE(tile(QStringLiteral("github")), nullptr);
    EXPECT_TRUE(tile(QStringLiteral("github"))->typeUnderSubtitle());

    resizeTo(768);
    EXPECT_FALSE(page.isNarrow());
    ASSERT_NE(page.list()->headerRow(), nullptr);
    EXPECT_FALSE(tile(QStringLiteral("github"))->typeUnderSubtitle());
}

TEST_F(ConnectorsSectionTest, StatusCellsByRow)
{
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), nullptr, true),
                      test::screenAccount("s1", "slack", QStringLiteral("t1"), nullptr, true)};
    ConnectorsSection& page = open();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    EXPECT_EQ(tile(QStringLiteral("github"))->statusCell()->kind(), ConnectorStatusCell::Kind::reconnect);
    EXPECT_EQ(tile(QStringLiteral("slack"))->statusCell()->kind(), ConnectorStatusCell::Kind::needsAttention)
        << "a gated provider has no connect action";

    // A busy provider's button loads and ignores presses.
    state->read(connectingConnectorProvider).setState(QStringLiteral("github"));
    ConnectorStatusCell* busy = tile(QStringLiteral("github"))->statusCell();
    EXPECT_TRUE(busy->isBusy());
    EXPECT_TRUE(busy->button()->isLoading());
    state->read(connectingConnectorProvider).setState(std::nullopt);

    // A coming-soon tool reads "Soon" and still opens its store page.
    StoreTool soon = StoreTool::fromJson(Json{{"slug", "figma"}, {"name", "Figma"}, {"tagline", "Design"},
                                              {"coming_soon", true}});
    market.catalog = {soon};
    page.setTab(ConnectorsSection::Tab::discover);
    ASSERT_TRUE(test::pumpUntil([&] { return tile(QStringLiteral("tool:figma")) != nullptr; }));
    ConnectorRowTile* figma = tile(QStringLiteral("tool:figma"));
    EXPECT_EQ(figma->statusCell()->kind(), ConnectorStatusCell::Kind::soon);
    ASSERT_TRUE(figma->row().openTool);
    EXPECT_EQ(figma->row().openTool->slug, QStringLiteral("figma"));
    EXPECT_EQ(tile(QStringLiteral("google"))->statusCell()->kind(), ConnectorStatusCell::Kind::connect);
}

TEST_F(ConnectorsSectionTest, ARowOpensItsConnectorPage)
{
    LocationHistory::resetForTesting();
    RouterSources sources;
    sources.auth = [] {
        RedirectAuthSnapshot signedIn;
        signedIn.signedIn = true;
        return signedIn;
    };
    auto* router = makeWindowRouter(std::move(sources), state.get(), &window.window);
    router->resize(900, 700);
    QString opened;
    router->setPageBuilder(QStringLiteral("ConnectorDetailScreen"), [&opened](const RouteMatch& match) -> QWidget* {
        opened = match.param(QStringLiteral("connector"));
        return new QWidget;
    });
    ConnectorsSection::Options options;
    options.mailBlock = [](StateContainer&) -> QWidget* { return nullptr; };
    router->setPageBuilder(QStringLiteral("SettingsScreen"), [this, options](const RouteMatch&) -> QWidget* {
        section = new ConnectorsSection(*state, options);
        return section;
    });
    mcp.servers = {[] {
        McpServer server;
        server.id = QStringLiteral("a b");
        server.teamId = QStringLiteral("t1");
        server.serverName = QStringLiteral("docs");
        return server;
    }()};
    router->go(QStringLiteral("/settings"));
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    ASSERT_NE(tile(QStringLiteral("mcp:a b")), nullptr);
    tile(QStringLiteral("mcp:a b"))->activate();
    EXPECT_EQ(opened, QStringLiteral("mcp:a b")) << "the id comes back decoded";
    EXPECT_TRUE(router->canPop()) << "the page is pushed over the list";
    delete router;
    LocationHistory::resetForTesting();
}

} // namespace
} // namespace tolvik
