#include "screens/settings/connectors/connectors_section.h"

#include "models/connectors/store_tool.h"
#include "core/routing/location_history.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_search_field.h"

#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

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

    // The window shown and active, so the keyboard's focus goes where the keys send it.
    void activate()
    {
        window.window.show();
        window.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
    }

    static QList<StoreTool> numberedTools(int count)
    {
        QList<StoreTool> tools;
        for (int i = 1; i <= count; ++i)
            tools << StoreTool::fromJson(Json{{"slug", QStringLiteral("t%1").arg(i).toStdString()},
                                              {"name", QStringLiteral("Tool %1").arg(i).toStdString()},
                                              {"tagline", "A tool"},
                                              {"integration", "connector"}});
        return tools;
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
    page.setTab(ConnectorsSection::Tab::yours);
    test::drainEvents();
    EXPECT_TRUE(page.mailBlock()->isVisible()) << "back on Yours the block under the list shows again";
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

TEST_F(ConnectorsSectionTest, AThousandToolsScrollInAListThatBuildsOnlyTheRowsOnShow)
{
    market.catalog = numberedTools(1000);
    ConnectorsSection& page = open();
    page.setTab(ConnectorsSection::Tab::discover);
    ASSERT_TRUE(test::pumpUntil([&] { return page.shownRows().size() >= 1000; }));
    test::drainEvents();
    KeyedList* rows = page.list()->view();
    ASSERT_NE(rows, nullptr);
    EXPECT_LT(rows->createdRowCount(), 100) << "only the rows on show and a margin are built";
    EXPECT_GT(rows->contentHeight(), rows->viewport()->height()) << "the list scrolls";
    rows->scrollToKey(rows->keyAt(rows->count() - 1));
    test::drainEvents();
    ConnectorRowTile* last = page.list()->tileFor(QStringLiteral("tool:t1000"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_LT(rows->createdRowCount(), 100) << "rows scrolled away are used again";
}

TEST_F(ConnectorsSectionTest, EveryRowIsAsTallAsTheOthersAndLongNamesStayInTheirColumn)
{
    market.catalog = {StoreTool::fromJson(Json{{"slug", "bare"}, {"name", "Bare"}}),
                      StoreTool::fromJson(Json{{"slug", "long"},
                                               {"name", std::string(200, 'W')},
                                               {"tagline", std::string(300, 'w')},
                                               {"coming_soon", true}}),
                      StoreTool::fromJson(Json{{"slug", "plain"}, {"name", "Plain"}, {"tagline", "A tool"}})};
    ConnectorsSection& page = open(1100);
    page.setTab(ConnectorsSection::Tab::discover);
    for (const int width : {1100, 400}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        ASSERT_TRUE(test::pumpUntil([&] { return page.list()->tileFor(QStringLiteral("tool:plain")) != nullptr; }));
        test::drainEvents();
        ConnectorRowTile* bare = page.list()->tileFor(QStringLiteral("tool:bare"));
        ConnectorRowTile* longer = page.list()->tileFor(QStringLiteral("tool:long"));
        ConnectorRowTile* plain = page.list()->tileFor(QStringLiteral("tool:plain"));
        ASSERT_TRUE(bare && longer && plain);
        EXPECT_EQ(bare->height(), plain->height()) << "a row with no tagline keeps the tagline's line";
        EXPECT_EQ(longer->height(), plain->height()) << "a long name is cut, not wrapped";
        // The title's line ends before the next column begins.
        const auto box = [longer](QWidget* part) { return QRect(part->mapTo(longer, QPoint(0, 0)), part->size()); };
        const QRect title = box(longer->titleLine());
        const QRect subtitle = box(longer->subtitleLine());
        const QRect status = box(longer->statusCell());
        EXPECT_LE(title.right(), status.left());
        EXPECT_LE(subtitle.right(), status.left());
        if (!longer->typeUnderSubtitle())
            EXPECT_LE(title.right(), box(longer->typeLine()).left());
        EXPECT_LE(status.right(), longer->width());
        // Titles share one line across rows, whatever their taglines.
        EXPECT_EQ(box(longer->titleLine()).top(), QRect(bare->titleLine()->mapTo(bare, QPoint(0, 0)), QSize()).top());
    }
}

TEST_F(ConnectorsSectionTest, TheAlphaTagFollowsTheNameAndALongNameIsCutBeforeIt)
{
    const auto alpha = [](const char* id, QString name) {
        ConnectorRow row;
        row.id = QString::fromLatin1(id);
        row.name = std::move(name);
        row.subtitle = QStringLiteral("Team messaging");
        row.surface = QStringLiteral("Web");
        row.isAlpha = true;
        return row;
    };
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        ConnectorsList list(672);
        ConnectorsList::Inputs inputs;
        inputs.rows = {alpha("short", QStringLiteral("Slack")), alpha("long", QString(200, QLatin1Char('W')))};
        inputs.narrow = narrow;
        list.setInputs(inputs);
        list.resize(narrow ? 400 : 900, 400);
        list.show();
        test::drainEvents();
        const auto box = [](QWidget* part, QWidget* in) { return QRect(part->mapTo(in, QPoint(0, 0)), part->size()); };
        ConnectorRowTile* shortRow = list.tileFor(QStringLiteral("short"));
        ConnectorRowTile* longRow = list.tileFor(QStringLiteral("long"));
        ASSERT_TRUE(shortRow && longRow);
        const QRect title = box(shortRow->titleLine(), shortRow);
        const QRect tag = box(shortRow->alphaTag(), shortRow);
        EXPECT_LE(title.width(), shortRow->titleLine()->sizeHint().width()) << "no room left empty after the name";
        EXPECT_GE(tag.left(), title.right());
        EXPECT_LE(tag.left() - title.right(), 12) << "the tag sits by the name";
        // A long name gives way: it ends before its tag, and the tag before the next column.
        const QRect longTitle = box(longRow->titleLine(), longRow);
        const QRect longTag = box(longRow->alphaTag(), longRow);
        EXPECT_LE(longTitle.right(), longTag.left());
        EXPECT_TRUE(longRow->alphaTag()->isVisible());
        EXPECT_LE(longTag.right(), box(longRow->statusCell(), longRow).left());
        if (!narrow)
            EXPECT_LE(longTag.right(), box(longRow->typeLine(), longRow).left());
    }
}

TEST_F(ConnectorsSectionTest, TheKeyboardWalksTheRowsOpensThemAndComesBackToTheSearch)
{
    mcp.servers = {[] {
        McpServer server;
        server.id = QStringLiteral("m1");
        server.teamId = QStringLiteral("t1");
        server.serverName = QStringLiteral("sentry");
        return server;
    }()};
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"), "octo")};
    ConnectorsSection& page = open();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded && page.shownRows().size() == 2; }));
    QList<ConnectorRow> opened;
    QObject::connect(page.list(), &ConnectorsList::openRequested, &window.window,
            [&opened](const ConnectorRow& row) { opened << row; });
    activate();
    QLineEdit* search = page.searchField()->editor();
    search->setFocus(Qt::TabFocusReason);

    // Down from the search reaches the first row, with the keyboard's ring.
    QTest::keyClick(search, Qt::Key_Down);
    ConnectorRowTile* first = page.list()->tileFor(QStringLiteral("github"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(first->state().focused) << "the row shows the focus ring";
    QTest::keyClick(first, Qt::Key_Down);
    ConnectorRowTile* second = page.list()->tileFor(QStringLiteral("mcp:m1"));
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second) << "the last row keeps the focus";

    // Enter and Space open the row.
    QTest::keyClick(second, Qt::Key_Return);
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].id, QStringLiteral("mcp:m1"));

    // Up from the first row, and Escape on any, go back to the search.
    QTest::keyClick(second, Qt::Key_Up);
    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), search);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), search);

    // Escape in the search clears what was typed.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    EXPECT_TRUE(page.shownRows().isEmpty());
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(page.searchText().isEmpty());
    EXPECT_EQ(page.shownRows().size(), 2);
}

TEST_F(ConnectorsSectionTest, TabWalksTheRowsInTheirOrderAfterScrollingAndKeepsTheFocusWhileARowTurnsBusy)
{
    market.catalog = numberedTools(300);
    ConnectorsSection& page = open();
    page.setTab(ConnectorsSection::Tab::discover);
    ASSERT_TRUE(test::pumpUntil([&] { return page.shownRows().size() >= 300; }));
    activate();
    test::drainEvents();
    // Far down, the rows on show are widgets first made for other keys.
    KeyedList* rows = page.list()->view();
    const int at = int(page.shownRows().size()) / 2;
    ASSERT_TRUE(page.list()->focusRow(at));
    test::drainEvents();
    auto* tile = dynamic_cast<ConnectorRowTile*>(QApplication::focusWidget());
    ASSERT_NE(tile, nullptr);
    const QString start = tile->row().id;
    ASSERT_NE(tile->statusCell()->button(), nullptr);
    QTest::keyClick(tile, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tile->statusCell()->button()) << "Tab goes to the row's button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* next = dynamic_cast<ConnectorRowTile*>(QApplication::focusWidget());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->row().id, page.shownRows().at(at + 1).id) << "then to the next row of the list";
    QTest::keyClick(next, Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), tile);
    EXPECT_EQ(tile->row().id, start);
    EXPECT_TRUE(rows->rowRect(rows->keyForRow(tile->parentWidget())).intersects(rows->viewport()->rect()));

    // A row turning busy keeps its focused button: the list binds it again in place.
    page.setTab(ConnectorsSection::Tab::discover);
    test::drainEvents();
    rows->scrollToKey(rows->keyAt(0));
    test::drainEvents();
    ConnectorRowTile* google = page.list()->tileFor(QStringLiteral("github"));
    ASSERT_NE(google, nullptr);
    AppButton* button = google->statusCell()->button();
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    state->read(connectingConnectorProvider).setState(QStringLiteral("github"));
    test::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(button->isLoading());
    state->read(connectingConnectorProvider).setState(std::nullopt);
}

TEST_F(ConnectorsSectionTest, ACatalogThatCouldNotBeReadSaysSoInsteadOfCallingEverythingConnected)
{
    // Every provider offered is connected, so only the catalog could add rows.
    oauth.accounts = {test::screenAccount("g1", "github", QStringLiteral("t1"))};
    market.catalogFails = true;
    ConnectorsSection& page = open();
    ASSERT_TRUE(test::pumpUntil([&] { return connectors().state().loaded; }));
    page.setTab(ConnectorsSection::Tab::discover);
    ASSERT_TRUE(test::pumpUntil([&] { return page.list()->noticeRow() != nullptr; }));
    for (const ConnectorRow& row : page.shownRows())
        EXPECT_FALSE(row.id.startsWith(QLatin1String("tool:")));
    EXPECT_EQ(page.notice(), ConnectorsList::Notice::failed);
    EXPECT_NE(page.emptyText(), QStringLiteral("Everything Tolvik can connect is already connected."));
    EXPECT_EQ(page.list()->view()->indexOf(QStringLiteral("empty")), -1);

    // No answer at all reads as offline; the notice's Retry reads again and it goes once the catalog came.
    market.catalogFails = false;
    market.catalogUnreachable = true;
    auto* retry = page.list()->noticeRow()->findChild<AppButton*>(QStringLiteral("connectors-retry"));
    ASSERT_NE(retry, nullptr);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return page.notice() == ConnectorsList::Notice::offline; }));
    market.catalogUnreachable = false;
    market.catalog = numberedTools(2);
    const int reads = market.catalogReads;
    page.list()->findChild<AppButton*>(QStringLiteral("connectors-retry"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return page.list()->noticeRow() == nullptr; }));
    EXPECT_EQ(market.catalogReads, reads + 1);
    EXPECT_NE(page.list()->tileFor(QStringLiteral("tool:t1")), nullptr);
}

} // namespace
} // namespace tolvik
