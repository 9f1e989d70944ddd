#include "core/routing/route_table.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/prefs_scripted_service.h"
#include "providers/preferences/prefs_unhooked_store.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/routing/router_state.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "core/chat/chat_scoping.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_secondary_sidebar.h"
#include "screens/settings/settings_section.h"
#include "utils/prefs/preferences.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

std::unique_ptr<SettingsScreen> settingsPageFor(StateContainer& state, const QString& location, QStringList* went)
{
    const std::optional<RouteMatch> match = RouteTable::app().match(location);
    EXPECT_TRUE(match.has_value()) << location.toStdString();
    if (!match)
        return nullptr;
    QWidget* page = buildSettingsPage(
        state, *match, [went](const QString& to) { went->append(to); }, [location] { return location; });
    auto* screen = qobject_cast<SettingsScreen*>(page);
    EXPECT_NE(screen, nullptr);
    if (!screen)
        delete page;
    return std::unique_ptr<SettingsScreen>(screen);
}

} // namespace

TEST(SettingsPage, TheRouteOpensItsSectionAndTheWindowsNavigationFollows)
{
    StateContainer state;
    QStringList went;
    NavigationNotifier& navigation = state.read(navigationProvider);

    // A section route claims its section in the window's navigation.
    auto agents = settingsPageFor(state, QStringLiteral("/settings/agents"), &went);
    ASSERT_TRUE(agents);
    EXPECT_EQ(navigation.state().activeFeature, QStringLiteral("settings"));
    EXPECT_EQ(navigation.state().activeSubFeature, QStringLiteral("agents"));
    agents.reset();

    // "/settings" opens where the navigation stands; choosing a section moves it.
    navigation.setActiveFeature(QStringLiteral("settings"), QStringLiteral("privacy"));
    auto plain = settingsPageFor(state, QStringLiteral("/settings"), &went);
    ASSERT_TRUE(plain);
    plain->resize(1100, 700);
    EXPECT_EQ(plain->desktopSection(), SettingsSection::privacy);
    plain->chooseSection(SettingsSection::account);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigation.state().activeSubFeature, QStringLiteral("account"));
}

TEST(SettingsPage, ThePersonalSpaceHasNoWorkspaceSectionsEvenForItsOwner)
{
    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    test::ScriptedPreferencesService service;
    service.answer = [&service](test::ScriptedPreferencesService::Call& call) { service.accept(call); };
    StateContainer root;
    // The owner administers the personal team; the workspace sections are still not theirs to show.
    StateContainer state(root, {isActiveTeamAdminProvider.overrideWithValue(true),
                                syncedPreferencesProvider.overrideWith([&](StateContainer&) {
                                    auto store = test::unhookedSyncedPreferences(service, mirror);
                                    store->load(QStringLiteral("owner"));
                                    return store;
                                })});
    ASSERT_EQ(state.read(workspaceProvider).mode(), QLatin1String(kPersonalWorkspace));
    QStringList went;
    auto page = settingsPageFor(state, QStringLiteral("/settings"), &went);
    ASSERT_TRUE(page);
    page->resize(1100, 700);
    page->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The section sidebar reads the same inputs as the page.
    EXPECT_FALSE(settingsRegistryInputs(state).runsActiveWorkspace);
    installSettingsSecondarySidebar(state, [] { return QStringLiteral("/settings"); }, [&went](const QString& to) {
        went.append(to);
    });
    SecondarySidebar sidebar(QStringLiteral("settings"), QStringLiteral("privacy"));
    EXPECT_FALSE(sidebar.showsPlaceholder());
    EXPECT_NE(sidebar.findChild<QWidget*>(QStringLiteral("settings-nav-privacy")), nullptr);
    EXPECT_EQ(sidebar.findChild<QWidget*>(QStringLiteral("settings-nav-workspaceGeneral")), nullptr);
    SecondarySidebar::uninstallForTesting(QStringLiteral("settings"));
}

TEST(SettingsPage, TheInstalledSidebarSetsTheSubFeatureAndGoesToSettingsOnlyFromElsewhere)
{
    StateContainer state;
    NavigationNotifier& navigation = state.read(navigationProvider);
    navigation.setActiveFeature(QStringLiteral("settings"), QStringLiteral("connectors"));
    struct Case
    {
        const char* location;
        bool goes;
    };
    const Case cases[] = {{"/settings", false}, {"/settings?x=1", false}, {"/settings/connectors", true},
                          {"/settings/workspace/danger", true}};
    for (const Case& c : cases) {
        QStringList went;
        const QString location = QString::fromLatin1(c.location);
        installSettingsSecondarySidebar(
            state, [location] { return location; }, [&went](const QString& to) { went.append(to); });
        SecondarySidebar sidebar(QStringLiteral("settings"), QStringLiteral("connectors"));
        auto* privacy = sidebar.findChild<AppInteraction*>(QStringLiteral("settings-nav-privacy"));
        ASSERT_NE(privacy, nullptr);
        privacy->activate();
        EXPECT_EQ(navigation.state().activeFeature, QStringLiteral("settings"));
        EXPECT_EQ(navigation.state().activeSubFeature, QStringLiteral("privacy")) << c.location;
        EXPECT_EQ(went, c.goes ? QStringList{QStringLiteral("/settings")} : QStringList{}) << c.location;
        navigation.setActiveFeature(QStringLiteral("settings"), QStringLiteral("connectors"));
    }
    SecondarySidebar::uninstallForTesting(QStringLiteral("settings"));
}

TEST(SettingsPage, TheSidebarSelectionFollowsTheRouteAndLeavesTheNavigationAlone)
{
    StateContainer state;
    NavigationNotifier& navigation = state.read(navigationProvider);
    RouterStateNotifier& route = state.read(routerStateProvider);
    navigation.setActiveFeature(QStringLiteral("settings"), QStringLiteral("aiModels"));
    const NavigationState before = navigation.state();
    QString location = QStringLiteral("/settings/chat-storage");
    installSettingsSecondarySidebar(state, [&location] { return location; }, [](const QString&) {});
    auto selected = [](const SecondarySidebar& sidebar) {
        QStringList names;
        for (auto* button : sidebar.findChildren<SidebarButton*>())
            if (button->config().selected)
                names.append(button->objectName());
        return names;
    };

    // Opened straight at a page of its own: that page's section, not the last sub-feature.
    SecondarySidebar sidebar(QStringLiteral("settings"), QStringLiteral("aiModels"));
    EXPECT_EQ(selected(sidebar), QStringList{QStringLiteral("settings-nav-chatStorage")});

    // The route moves on (back, a link, a go) with the same sub-feature: the selection follows it.
    struct Case
    {
        const char* location;
        const char* selected;
    };
    const Case cases[] = {{"/settings", "settings-nav-aiModels"},
                          {"/settings/connectors/github", "settings-nav-connectors"},
                          {"/settings/chat-storage", "settings-nav-chatStorage"},
                          {"/settings?tab=1", "settings-nav-aiModels"}};
    for (const Case& c : cases) {
        location = QString::fromLatin1(c.location);
        route.set(RouterState{location, QString(), QString()});
        EXPECT_EQ(selected(sidebar), QStringList{QString::fromLatin1(c.selected)}) << c.location;
        SecondarySidebar fresh(QStringLiteral("settings"), QStringLiteral("aiModels"));
        EXPECT_EQ(selected(fresh), QStringList{QString::fromLatin1(c.selected)}) << "built at " << c.location;
    }
    EXPECT_EQ(navigation.state(), before);
    SecondarySidebar::uninstallForTesting(QStringLiteral("settings"));
}

} // namespace tolvik
