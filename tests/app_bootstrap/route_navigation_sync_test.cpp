#include "app_bootstrap/route_navigation_sync.h"

#include "app_bootstrap/tolvik_app.h"

#include "providers/navigation/navigation_notifier.h"
#include "providers/routing/location_history.h"
#include "providers/state/state_container.h"
#include "support/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/rail/rail_nav_item.h"
#include "widgets/rail/workspace_switcher_source.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

TEST(NavigationFeatureForLocation, MapsEverySectionsPagesToItsKey)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"/home", QString("dashboard")},
        {"/home/pulse/e1", QString("dashboard")},
        {"/explore", QString("dashboard")},
        {"/mission-control", QString("dashboard")},
        {"/tasks", QString("tasks")},
        {"/tasks/t-1?tab=activity", QString("tasks")},
        {"/tasks/goals", QString("tasks")}, // the tasks area's own goals view
        {"/goals/g1", QString("goals")},
        {"/calendar", QString("calendar")},
        {"/chats/r1#m5", QString("chats")},
        {"/documents", QString("documents")},
        {"/team/people", QString("community")},
        {"/community", QString("community")},
        {"/wallet/time", QString("wallet")},
        {"/more-apps/gmail", QString("more_apps")},
        {"/settings", QString("settings")},
        {"/settings/connectors/github", QString("settings")},
        {"/settingsx", std::nullopt}, // a prefix of a segment is not the section
        {"/profile", std::nullopt},
        {"/player/u1", std::nullopt},
        {"/auth", std::nullopt},
        {"/meet/abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [location, feature] : cases)
        EXPECT_EQ(navigationFeatureForLocation(QString::fromLatin1(location)), feature) << location;
}

class RouteNavigationSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{navigationProvider.overrideWith([this](StateContainer&) {
                ActiveFeatureStore store;
                store.load = [] { return std::optional<QString>(); };
                store.save = [this](const QString& feature) { saved << feature; };
                return std::make_unique<NavigationNotifier>(store);
            })});
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("chats")); };
        router = new RouterView(std::move(sources), state.get(), window.get());
        router->setGeometry(48, 0, 1152, 800);
        new OverlayHost(window.get());
        PrimaryRailEnv env;
        env.state = state.get();
        env.switcher = &switcher;
        env.navigate = [this](const QString& location) { router->go(location); };
        rail = new CollapsedPrimarySidebar(env, window.get());
        rail->setGeometry(0, 0, 48, 800);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        state.reset();
        LocationHistory::resetForTesting();
    }

    const NavigationState& nav() { return state->read(navigationProvider).state(); }
    bool selected(const char* key) { return rail->item(QString::fromLatin1(key))->selected(); }

    test::FakeClock clock;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    FixtureWorkspaceSwitcherSource switcher;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    CollapsedPrimarySidebar* rail = nullptr;
    QStringList saved;
};

TEST_F(RouteNavigationSyncTest, TheRailFollowsThePageShownNotTheLastSectionChosen)
{
    followRouterLocation(*router, *state);
    router->go(QStringLiteral("/settings"));
    EXPECT_EQ(nav().activeFeature, "settings");
    EXPECT_TRUE(selected("rail_settings"));

    router->go(QStringLiteral("/tasks"));
    EXPECT_EQ(nav().activeFeature, "tasks");
    EXPECT_TRUE(selected("rail_tasks"));
    EXPECT_FALSE(selected("rail_settings"));

    // A link into a chat, and a page of no section, which keeps the last one.
    router->go(QStringLiteral("/chats/r1"));
    EXPECT_TRUE(selected("rail_chats"));
    router->go(QStringLiteral("/profile"));
    EXPECT_EQ(nav().activeFeature, "chats");
    EXPECT_EQ(saved, (QStringList{"settings", "tasks", "chats"}));

    // A rail tap changes the section once, not twice.
    rail->item(QStringLiteral("rail_tasks"))->activate();
    EXPECT_EQ(router->currentLocation(), "/tasks");
    EXPECT_EQ(saved, (QStringList{"settings", "tasks", "chats", "tasks"}));
}

TEST_F(RouteNavigationSyncTest, FollowsTheStartLocationAndRedirects)
{
    router->go(QStringLiteral("/documents"));
    followRouterLocation(*router, *state); // the location already shown counts
    EXPECT_EQ(nav().activeFeature, "documents");

    router->go(QStringLiteral("/")); // the bare root opens the last section
    EXPECT_EQ(router->currentLocation(), "/chats");
    EXPECT_EQ(nav().activeFeature, "chats");
    EXPECT_TRUE(selected("rail_chats"));

    // The dashboard gets its default sub-section, as from the rail.
    router->go(QStringLiteral("/home"));
    EXPECT_EQ(nav(), (NavigationState{"dashboard", QString("explore"), true}));
}

TEST_F(RouteNavigationSyncTest, TheSameSectionKeepsItsSubSectionAndSidebar)
{
    followRouterLocation(*router, *state);
    state->read(navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("notifications"));
    state->read(navigationProvider).setSecondarySidebarVisible(false);
    saved.clear();
    router->go(QStringLiteral("/settings/connectors"));
    EXPECT_EQ(nav(), (NavigationState{"settings", QString("notifications"), false}));
    EXPECT_TRUE(saved.isEmpty());
}

// The root view wires it: its router moves the window's navigation state (the
// rail reads it, as the tests above show) and the saved section.
TEST_F(RouteNavigationSyncTest, TheRootViewsRouterMovesTheNavigationState)
{
    TolvikApp::Options options;
    options.updateGate = false;
    options.routerSources = [] {
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("chats")); };
        return sources;
    };
    options.criticalStart = []() -> QCoro::Task<void> { co_return; };
    options.deferredStart = []() -> QCoro::Task<void> { co_return; };
    TolvikApp app(*state, options);
    app.resize(1200, 800);
    app.show();
    QTRY_COMPARE_WITH_TIMEOUT(app.phase(), TolvikApp::Phase::Ready, 2000);

    app.router()->go(QStringLiteral("/")); // the start location: the last section
    EXPECT_EQ(nav().activeFeature, "chats");
    app.router()->go(QStringLiteral("/settings"));
    EXPECT_EQ(nav().activeFeature, "settings");
    app.router()->go(QStringLiteral("/tasks"));
    EXPECT_EQ(nav().activeFeature, "tasks");
    EXPECT_EQ(saved, (QStringList{"chats", "settings", "tasks"}));
}

} // namespace
} // namespace tolvik
