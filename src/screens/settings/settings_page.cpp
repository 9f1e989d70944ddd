#include "screens/settings/settings_page.h"

#include "core/routing/route_table.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_rules.h"
#include "screens/settings/settings_screen.h"
#include "services/preferences/data_sharing_service.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>

#include <memory>

namespace tolvik {

QWidget* buildSettingsPage(StateContainer& state, const RouteMatch& match, std::function<void(const QString&)> go,
                           std::function<QString()> currentLocation)
{
    SettingsScreen::Options options;
    if (match.route && !match.route->detail.isEmpty())
        options.section = settingsSectionNamed(match.route->detail);

    NavigationNotifier& navigation = state.read(navigationProvider);
    options.activeFeature = navigation.state().activeFeature;
    options.activeSubFeature = navigation.state().activeSubFeature.value_or(QString());
    QPointer<NavigationNotifier> navigationGuard(&navigation);
    options.onNavigation = [navigationGuard](const QString& feature, const QString& subFeature) {
        if (navigationGuard)
            navigationGuard->setActiveFeature(feature, subFeature);
    };
    options.go = std::move(go);
    options.currentLocation = std::move(currentLocation);

    // The gates as they stand when the page opens; the router rebuilds the page on the next visit.
    StateContainer* container = &state;
    options.registry.featureAllowed = [container](const QString& feature) {
        return container->read(isFeatureVisibleProvider(feature)).state();
    };
    options.registry.alphaFeature = [container](const QString& feature) {
        return container->read(isAlphaFeatureProvider(feature)).state();
    };
    try {
        // The personal space is administered by its owner but has no workspace sections.
        const bool personal = state.read(workspaceProvider).state() == QLatin1String(kPersonalWorkspace);
        const bool admin = state.read(isActiveTeamAdminProvider).state();
        options.registry.runsActiveWorkspace = admin && !personal;
    } catch (const std::exception&) {
        options.registry.runsActiveWorkspace = false;
    }

    options.store = &state.read(syncedPreferencesProvider);
    options.sharing = &DataSharingService::instance();

    // Notes go to the snack bar of the window the screen ends up in.
    auto shown = std::make_shared<QPointer<QWidget>>();
    options.showNote = [shown](const QString& text) {
        if (!*shown)
            return;
        if (SnackBarHost* host = SnackBarHost::forWidget(*shown))
            host->show(SnackBarRequest{text, {}, {}, 4000});
    };
    auto* screen = new SettingsScreen(std::move(options));
    *shown = screen;
    return screen;
}

} // namespace tolvik
