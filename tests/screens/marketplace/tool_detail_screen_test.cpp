#include "models/wallet/currency_theme.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"

#include "core/layout/breakpoints.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/ui/snack_window.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json teamOnly(qint64 amount = 5)
{
    return Json::array({Json{{"scope", "team"}, {"amount", amount}, {"currency", "credits"}}});
}

class ToolDetailScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        market.tools.insert(QStringLiteral("sentry"), test::marketplaceTool(QStringLiteral("sentry")));
    }

    // The page inside a navigator in a shown window, over the given workspace and role.
    ToolDetailScreen& open(std::optional<QString> teamId, bool admin, const QString& slug = QStringLiteral("sentry"))
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(teamId));
        overrides.push_back(isActiveTeamAdminProvider.overrideWithValue(admin));
        overrides.push_back(workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>& team) {
            return OptionalTextNotifier::create(c, [team](Watch&) {
                return team ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
            });
        }));
        overrides.push_back(toolDetailProvider.overrideWith([this, teamId](StateContainer&, const QString& key) {
            ToolDetailNotifier::Deps deps;
            deps.userId = QStringLiteral("u1");
            deps.teamId = teamId;
            deps.service = &market;
            return std::make_unique<ToolDetailNotifier>(key, std::move(deps));
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        navigator = new Navigator(&window.window);
        navigator->resize(window.window.size());
        navigator->show();
        auto* screen = new ToolDetailScreen(*scope, slug, QStringLiteral("Opened name"), std::nullopt);
        navigator->setRoot(screen);
        EXPECT_TRUE(test::pumpUntil([&] {
            return screen->findChild<QWidget*>(QStringLiteral("toolInstallActions")) != nullptr
                && !screen->findChild<AppButton*>(QStringLiteral("toolInstallLoading"));
        }));
        return *screen;
    }

    template <typename T = AppButton>
    T* find(QWidget& screen, const char* name)
    {
        return screen.findChild<T*>(QString::fromLatin1(name));
    }

    test::ScriptedMarketplace market;
    test::SnackWindow window;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    Navigator* navigator = nullptr;
};

TEST_F(ToolDetailScreenTest, OnlyATeamOfferSelectsTheTeamWithoutChips)
{
    market.tools.insert(QStringLiteral("sentry"), test::marketplaceTool(QStringLiteral("sentry"), QStringLiteral("monitoring"), teamOnly()));
    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    EXPECT_EQ(screen.selectedScope(), ToolScope::team);
    EXPECT_FALSE(find(screen, "toolScopeUser"));
    EXPECT_FALSE(find(screen, "toolScopeTeam"));
    AppButton* add = find(screen, "toolAdd");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->interactionEnabled());
    EXPECT_EQ(find<QLabel>(screen, "toolFact_For an individual")->text(), QStringLiteral("Not available"));
    EXPECT_EQ(find<QLabel>(screen, "toolFact_For a team")->text(), QStringLiteral("5 credits"));
}

TEST_F(ToolDetailScreenTest, AMemberWhoIsNotAnAdminIsLockedOutOfTheTeamStack)
{
    ToolDetailScreen& screen = open(QStringLiteral("acme"), false);
    ASSERT_TRUE(find(screen, "toolScopeTeam"));
    EXPECT_EQ(find(screen, "toolScopeTeam")->property("selected").toBool(), false);
    EXPECT_TRUE(find(screen, "toolAdd")->interactionEnabled()) << "for themselves they can add it";
    EXPECT_FALSE(find<QLabel>(screen, "toolLockedLine"));

    find(screen, "toolScopeTeam")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return find<QLabel>(screen, "toolLockedLine") != nullptr; }));
    EXPECT_EQ(find<QLabel>(screen, "toolLockedLine")->text(),
              QStringLiteral("Only a team owner or admin can change Acme's stack."));
    EXPECT_FALSE(find(screen, "toolAdd")->interactionEnabled());
    EXPECT_TRUE(market.installs.isEmpty());
}

TEST_F(ToolDetailScreenTest, WithoutAWorkspaceTheTeamChoiceIsOff)
{
    ToolDetailScreen& screen = open(std::nullopt, true);
    EXPECT_FALSE(find(screen, "toolScopeTeam")->interactionEnabled());
    EXPECT_EQ(find(screen, "toolScopeTeam")->label(), QStringLiteral("For my team"));
    EXPECT_EQ(find(screen, "toolAdd")->label(), QStringLiteral("Add to your stack"));
}

TEST_F(ToolDetailScreenTest, AChargedInstallSaysWhatItCost)
{
    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    find(screen, "toolScopeTeam")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return find(screen, "toolAdd") && screen.selectedScope() == ToolScope::team; }));
    EXPECT_EQ(find(screen, "toolAdd")->label(), QStringLiteral("Add to Acme (5 Credits)"));
    market.charge = ToolCharge{5, QStringLiteral("credits")};
    find(screen, "toolAdd")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Sentry added, 5 ") + CurrencyTheme::name(QStringLiteral("credits"))
                                                + QStringLiteral(" charged"));
    ASSERT_TRUE(test::pumpUntil([&] { return find(screen, "toolRemove") && find(screen, "toolRemove")->interactionEnabled(); }));
    EXPECT_TRUE(find<QLabel>(screen, "toolInstalled"));

    // A refusal shows the backend's words.
    window.snacks->clear();
    find(screen, "toolScopeUser")->activate();
    market.refuse = BackendApiException(402, QStringLiteral("insufficient_funds"), QStringLiteral("Not enough credits"));
    ASSERT_TRUE(test::pumpUntil([&] { return find(screen, "toolAdd") != nullptr; }));
    find(screen, "toolAdd")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Not enough credits"));
}

// Adding by the keyboard builds the page again; the focus stays with the install card, so Tab
// goes on from there instead of from the window's first stop.
TEST_F(ToolDetailScreenTest, AddingByTheKeyboardKeepsTheFocusInTheInstallCard)
{
    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    window.window.activateWindow();
    QApplication::setActiveWindow(&window.window);
    AppButton* add = find(screen, "toolAdd");
    ASSERT_TRUE(add);
    add->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(test::pumpUntil([&] { return find(screen, "toolRemove") && find(screen, "toolRemove")->interactionEnabled(); }));
    QApplication::processEvents();
    QWidget* card = find<QWidget>(screen, "toolInstallCard");
    ASSERT_TRUE(card);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(card->isAncestorOf(focus)) << "the focus went to " << focus->objectName().toStdString() << " ("
                                           << focus->metaObject()->className() << ")";
    EXPECT_TRUE(focus->isVisible());
}

TEST_F(ToolDetailScreenTest, LoadFailuresAndTheTitle)
{
    market.toolMissing = true;
    std::vector<ProviderOverride> overrides;
    overrides.push_back(toolDetailProvider.overrideWith([this](StateContainer&, const QString& key) {
        ToolDetailNotifier::Deps deps;
        deps.service = &market;
        return std::make_unique<ToolDetailNotifier>(key, std::move(deps));
    }));
    StateContainer local(root, std::move(overrides));
    ToolDetailScreen screen(local, QStringLiteral("ghost"), QStringLiteral("Ghost tool"), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return find<QLabel>(screen, "toolDetailMessage") != nullptr; }));
    EXPECT_EQ(find<QLabel>(screen, "toolDetailMessage")->text(), QStringLiteral("This tool is not in the catalog."));
    EXPECT_EQ(find<QLabel>(screen, "toolDetailTitle")->text(), QStringLiteral("Ghost tool"));
}

TEST_F(ToolDetailScreenTest, LinksOpenTheToolTheyName)
{
    const std::optional<ToolRouteTarget> target
        = ToolDetailScreen::routeTarget(QStringLiteral("https://tolvik.app/tools/sentry?return_room=room-7"));
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, (ToolRouteTarget{QStringLiteral("sentry"), QStringLiteral("room-7")}));
    EXPECT_EQ(ToolDetailScreen::routeTarget(QStringLiteral("tolvik://tools/datadog"))->returnRoom, std::nullopt);
    EXPECT_FALSE(ToolDetailScreen::routeTarget(QStringLiteral("https://tolvik.app")));
    EXPECT_FALSE(ToolDetailScreen::routeTarget(QStringLiteral("https://tolvik.app/")));

    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    EXPECT_FALSE(ToolDetailScreen::openRoute(&screen, *scope, QStringLiteral("https://tolvik.app/")));
    EXPECT_EQ(navigator->depth(), 1) << "an empty path opens nothing";
    EXPECT_TRUE(ToolDetailScreen::openRoute(&screen, *scope, QStringLiteral("https://tolvik.app/tools/sentry?return_room=room-7")));
    ASSERT_EQ(navigator->depth(), 2);
    ToolDetailScreen* opened = dynamic_cast<ToolDetailScreen*>(navigator->topWidget());
    for (QWidget* child : navigator->topWidget()->findChildren<QWidget*>())
        if (!opened)
            opened = dynamic_cast<ToolDetailScreen*>(child);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->slug(), QStringLiteral("sentry"));
    EXPECT_EQ(opened->returnRoom(), QStringLiteral("room-7"));
}

// On a wide window the cards keep to a centred column, as the connectors pages do, so a fact's
// caption and its value stay within reach of each other; on a narrow one the column fills it.
TEST_F(ToolDetailScreenTest, TheCardsKeepToACentredColumnOnAWideWindow)
{
    for (const int width : {1400, 400}) {
        SCOPED_TRACE(width);
        window.window.resize(width, 800);
        ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
        auto* area = find<QScrollArea>(screen, "toolDetailScroll");
        ASSERT_NE(area, nullptr);
        QApplication::processEvents();
        const int viewport = area->viewport()->width();
        for (const char* name : {"toolAboutCard", "toolInstallCard"}) {
            QWidget* card = find<QWidget>(screen, name);
            ASSERT_NE(card, nullptr) << name;
            const QRect box(card->mapTo(area->widget(), QPoint(0, 0)), card->size());
            EXPECT_LE(box.width(), 672) << name;
            EXPECT_GE(box.left(), 16) << name;
            EXPECT_LE(box.right(), viewport - 16) << name;
            EXPECT_LE(std::abs(box.left() - (viewport - 1 - box.right())), 2) << name << " is centred";
            if (width < 672 + 32)
                EXPECT_GE(box.width(), viewport - 32 - 1) << name << " fills a narrow window";
        }
        navigator->deleteLater();
        QApplication::processEvents();
    }
}

// At a phone's width nothing on the page runs past the window: the links wrap and the other
// tools of the category keep to the column, whatever the lengths of their names.
TEST_F(ToolDetailScreenTest, ThePageKeepsToANarrowWindow)
{
    StoreTool sentry = test::marketplaceTool(QStringLiteral("sentry"));
    sentry.tagline = QStringLiteral("Error tracking that helps developers fix what matters");
    sentry.provides = {QStringLiteral("error_tracking")};
    sentry.websiteUrl = QStringLiteral("https://sentry.example");
    sentry.docsUrl = QStringLiteral("https://docs.sentry.example");
    market.tools.insert(QStringLiteral("sentry"), sentry);
    market.categories.insert(QStringLiteral("monitoring"), QStringLiteral("Monitoring"));
    market.catalog = {sentry};
    for (const char* slug : {"datadog", "honeycomb"}) {
        StoreTool other = test::marketplaceTool(QString::fromLatin1(slug));
        other.tagline = QStringLiteral("Cloud monitoring for every service, host, container and serverless function");
        market.catalog.append(other);
    }
    window.window.resize(400, 800);
    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    ASSERT_TRUE(test::pumpUntil([&] { return find<QWidget>(screen, "toolRelated") && find<QWidget>(screen, "toolLinks"); }));
    auto* area = find<QScrollArea>(screen, "toolDetailScroll");
    ASSERT_NE(area, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    const int right = area->viewport()->width();
    for (const char* name : {"toolAutomation", "toolWebsite", "toolDocs", "toolRelated_datadog", "toolTagline",
                             "toolFact_Category"}) {
        QWidget* shown = find<QWidget>(screen, name);
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_LE(shown->mapTo(area->widget(), QPoint(shown->width(), 0)).x(), right) << name;
    }
}

// The phone's bottom bar floats over the page's bottom: scrolled to its end, the page's last row (the
// category's other tools) ends the pages' clearance above its bottom, clear of the bar. Before, the
// last tool's row stayed under the bar however far the page was scrolled.
TEST_F(ToolDetailScreenTest, ThePagesLastRowScrollsClearOfTheBottomBar)
{
    StoreTool sentry = test::marketplaceTool(QStringLiteral("sentry"));
    sentry.provides = {QStringLiteral("error_tracking")};
    market.tools.insert(QStringLiteral("sentry"), sentry);
    market.categories.insert(QStringLiteral("monitoring"), QStringLiteral("Monitoring"));
    market.catalog = {sentry};
    for (const char* slug : {"datadog", "grafana"})
        market.catalog.append(test::marketplaceTool(QString::fromLatin1(slug)));
    window.window.resize(400, 480);
    ToolDetailScreen& screen = open(QStringLiteral("acme"), true);
    ASSERT_TRUE(test::pumpUntil([&] { return find<QWidget>(screen, "toolRelated_grafana") != nullptr; }));
    auto* area = find<QScrollArea>(screen, "toolDetailScroll");
    ASSERT_NE(area, nullptr);
    QApplication::processEvents();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the page is longer than the window";
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QWidget* last = find<QWidget>(screen, "toolRelated_grafana");
    const int lastBottom = last->mapTo(area->viewport(), QPoint(0, last->height())).y();
    EXPECT_LE(lastBottom, area->viewport()->height() - floatingComposerClearance(400))
        << "the last row ends " << area->viewport()->height() - lastBottom << " above the page's bottom";
}

} // namespace
} // namespace tolvik
