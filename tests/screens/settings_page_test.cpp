#include "core/routing/route_table.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/prefs_scripted_service.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_rules.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_screen.h"
#include "utils/prefs/preferences.h"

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
                                    SyncedPreferencesNotifier::Options options;
                                    options.service = &service;
                                    options.mirror = &mirror;
                                    options.flushOnQuit = false;
                                    options.listenInbox = [](const QString&, std::function<void(const Json&)>) {
                                        return std::function<void()>([] {});
                                    };
                                    options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
                                    auto store = std::make_unique<SyncedPreferencesNotifier>(std::move(options));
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
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("settings-nav-privacy")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings-nav-workspaceGeneral")), nullptr);
}

} // namespace tolvik
