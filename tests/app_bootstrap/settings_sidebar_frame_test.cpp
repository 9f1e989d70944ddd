#include "app_bootstrap/window/app_shell_frame.h"

#include "core/routing/route_table.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/prefs_scripted_service.h"
#include "providers/preferences/prefs_unhooked_store.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "screens/settings/privacy_section.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_secondary_sidebar.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/layout/window_column.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace tolvik {
namespace {

// The app's frame with the real settings page on a signed-in window state.
class SettingsSidebarFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        service.answer = [this](test::ScriptedPreferencesService::Call& call) { service.accept(call); };
        mirror = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{syncedPreferencesProvider.overrideWith([this](StateContainer&) {
                auto store = test::unhookedSyncedPreferences(service, *mirror);
                store->load(QStringLiteral("u1"));
                return store;
            })});
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1280, 800);
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("settings")); };
        router = makeWindowRouter(std::move(sources), state.get());
        QPointer<RouterView> guard(router);
        StateContainer* windowState = state.get();
        router->setPageBuilder(QStringLiteral("SettingsScreen"), [windowState, guard](const RouteMatch& match) {
            return buildSettingsPage(
                *windowState, match,
                [guard](const QString& to) {
                    if (guard)
                        guard->go(to);
                },
                [guard] { return guard ? guard->currentLocation() : QString(); });
        });
        frame = new AppShellFrame(router, *state, window.get());
        frame->resize(window->size());
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        SecondarySidebar::uninstallForTesting(QStringLiteral("settings"));
        LocationHistory::resetForTesting();
    }

    void settle()
    {
        clock.advanceMs(FourPanelLayout::kSidebarAnimationMs + 50);
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    SettingsSecondarySidebar* columnSidebar() const
    {
        for (auto* sidebar : frame->layout4()->sidebarColumn()->findChildren<SettingsSecondarySidebar*>())
            if (sidebar->isVisibleTo(window.get()))
                return sidebar;
        return nullptr;
    }

    SettingsScreen* screen() const
    {
        for (auto* screen : router->findChildren<SettingsScreen*>())
            if (screen->isVisibleTo(window.get()))
                return screen;
        return nullptr;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    test::ScriptedPreferencesService service;
    std::unique_ptr<Preferences> mirror;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    AppShellFrame* frame = nullptr;
};

TEST_F(SettingsSidebarFrameTest, TheColumnShowsTheSectionListAndChoosingMovesTheScreen)
{
    router->go(QStringLiteral("/settings/connectors"));
    settle();
    ASSERT_TRUE(frame->showsLayout());
    NavigationNotifier& navigation = state->read(navigationProvider);
    EXPECT_EQ(navigation.state().activeFeature, QStringLiteral("settings"));
    EXPECT_TRUE(frame->layout4()->hasSidebarColumn());

    SettingsSecondarySidebar* sidebar = columnSidebar();
    ASSERT_NE(sidebar, nullptr) << "the feature column holds the section list";
    EXPECT_EQ(sidebar->currentSection(), SettingsSection::connectors);
    auto* connectors = sidebar->findChild<SidebarButton*>(QStringLiteral("settings-nav-connectors"));
    ASSERT_NE(connectors, nullptr);
    EXPECT_TRUE(connectors->config().selected);

    // The screen shows only the title, the scope tag and the section: no list of its own.
    SettingsScreen* shown = screen();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isWide()) << "narrower than 768 itself, but in a wide window";
    EXPECT_TRUE(shown->findChildren<SidebarButton*>().isEmpty());
    EXPECT_EQ(shown->findChild<QWidget*>(QStringLiteral("settings-sidebar")), nullptr);
    EXPECT_NE(shown->findChild<QWidget*>(QStringLiteral("settings-title")), nullptr);
    EXPECT_NE(shown->findChild<QWidget*>(QStringLiteral("settings-scope-tag")), nullptr);

    // Choosing Privacy in the column: the sub-feature, the location and the screen follow.
    auto* privacy = sidebar->findChild<SidebarButton*>(QStringLiteral("settings-nav-privacy"));
    ASSERT_NE(privacy, nullptr);
    QTest::mouseClick(privacy, Qt::LeftButton);
    settle();
    EXPECT_EQ(navigation.state().activeSubFeature, QStringLiteral("privacy"));
    EXPECT_EQ(QUrl(router->currentLocation()).path(), QStringLiteral("/settings"));
    shown = screen();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->desktopSection(), SettingsSection::privacy);
    EXPECT_NE(shown->findChild<PrivacySection*>(), nullptr);
    sidebar = columnSidebar();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->currentSection(), SettingsSection::privacy);
    EXPECT_TRUE(sidebar->findChild<SidebarButton*>(QStringLiteral("settings-nav-privacy"))->config().selected);

    // At "/settings" already, choosing stays there and the same screen follows.
    QPointer<SettingsScreen> same(shown);
    sidebar->findChild<SidebarButton*>(QStringLiteral("settings-nav-account"))->activate();
    settle();
    EXPECT_EQ(navigation.state().activeSubFeature, QStringLiteral("account"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/settings"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->desktopSection(), SettingsSection::account);
    EXPECT_EQ(same->findChild<PrivacySection*>(), nullptr);
}

TEST_F(SettingsSidebarFrameTest, TheToggleHidesTheColumnAndOtherFeaturesDoNotShowTheList)
{
    router->go(QStringLiteral("/settings"));
    settle();
    ASSERT_NE(columnSidebar(), nullptr);
    NavigationNotifier& navigation = state->read(navigationProvider);
    EXPECT_GE(frame->layout4()->sidebarColumn()->width(), 240) << "the feature sidebar's width";
    navigation.setSecondarySidebarVisible(false);
    settle();
    EXPECT_FALSE(frame->layout4()->sidebarColumn()->isVisible());

    navigation.setSecondarySidebarVisible(true);
    settle();
    EXPECT_NE(columnSidebar(), nullptr);
    // Another feature with a column of its own: the settings list is not in it.
    navigation.setActiveFeature(QStringLiteral("calendar"));
    settle();
    EXPECT_EQ(columnSidebar(), nullptr);
}

} // namespace
} // namespace tolvik
