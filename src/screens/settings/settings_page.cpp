#include "screens/settings/settings_page.h"

#include "screens/settings/ai/wendo_monitor_section.h"

#include "screens/settings/blocked_people_list.h"
#include "screens/settings/notifications_section.h"
#include "screens/settings/account_section.h"
#include "screens/settings/agents/connected_agents_section.h"
#include "screens/settings/connectors/connectors_section.h"
#include "screens/settings/danger_zone_section.h"
#include "screens/settings/embeds/embeds_settings_section.h"
#include "providers/embeds/embeds_notifier.h"
#include "widgets/embeds/embeds_section.h"
#include "screens/settings/workspace/server_section.h"

#include "core/routing/route_table.h"
#include "providers/admin/server_admin_notifiers.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/routing/router_state.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "core/chat/chat_scoping.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/transcript_words_section.h"
#include "screens/settings/settings_secondary_sidebar.h"
#include "screens/settings/workspace/workspace_modules_section.h"
#include "screens/settings/workspace/workspace_settings_section.h"
#include "screens/settings/chat_storage_settings_screen.h"
#include "screens/settings/computers_section.h"
#include "screens/settings/customize_section.h"
#include "screens/settings/ai/memory_section.h"
#include "screens/settings/phone_numbers_section.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/layout/secondary_sidebar.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace tolvik {

SettingsRegistryInputs settingsRegistryInputs(StateContainer& state)
{
    SettingsRegistryInputs inputs;
    QPointer<StateContainer> container(&state);
    inputs.featureAllowed = [container](const QString& feature) {
        return container && container->read(isFeatureVisibleProvider(feature)).state();
    };
    inputs.alphaFeature = [container](const QString& feature) {
        return container && container->read(isAlphaFeatureProvider(feature)).state();
    };
    try {
        // The personal space is administered by its owner but has no workspace sections.
        const bool personal = state.read(workspaceProvider).state() == QLatin1String(kPersonalWorkspace);
        const bool admin = state.read(isActiveTeamAdminProvider).state();
        inputs.runsActiveWorkspace = admin && !personal;
    } catch (const std::exception&) {
        inputs.runsActiveWorkspace = false;
    }
    inputs.serverAdmin = state.read(isServerAdminProvider).state();
    inputs.embedsVisible = state.read(embedsSectionVisibleProvider).state();
    return inputs;
}

void installSettingsSecondarySidebar(StateContainer& state, std::function<QString()> currentLocation,
                                     std::function<void(const QString&)> go)
{
    QPointer<StateContainer> container(&state);
    // The Server and monitor entries come and go with the user's standing.
    QObject::connect(&state.read(isServerAdminProvider), &StateNotifierBase::changed, &state,
                     [] { Q_EMIT SecondarySidebarInstalls::instance().changed(); });
    SecondarySidebar::install(
        QStringLiteral("settings"),
        [container, currentLocation, go](const std::optional<QString>& subFeature) -> QWidget* {
            if (!container)
                return nullptr;
            SettingsSecondarySidebar::Options options;
            options.subFeature = subFeature;
            options.registry = settingsRegistryInputs(*container);
            options.onChoose = [container, currentLocation, go](SettingsSection section) {
                if (!container)
                    return;
                container->read(navigationProvider)
                    .setActiveFeature(QStringLiteral("settings"), settingsSectionName(section));
                if (currentLocation && go && QUrl(currentLocation()).path() != QLatin1String("/settings"))
                    go(QStringLiteral("/settings"));
            };
            if (currentLocation)
                options.routeSection = SettingsSecondarySidebar::sectionOfLocation(currentLocation());
            auto* sidebar = new SettingsSecondarySidebar(std::move(options));
            // Pages of their own (chat storage, a connector) leave the navigation
            // as it was; the selection follows the route however it was reached.
            RouterStateNotifier& route = container->read(routerStateProvider);
            QObject::connect(&route, &StateNotifierBase::changed, sidebar, [sidebar, &route] {
                sidebar->setRouteSection(SettingsSecondarySidebar::sectionOfLocation(route.state().location));
            });
            return sidebar;
        });
}

namespace {

void installAccountSections(SettingsScreen::Options& options, StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    options.accountSection = [container]() -> QWidget* {
        return container ? new AccountSection(*container, AccountSection::Options()) : nullptr;
    };
    options.dangerZoneSection = [container, go = options.go]() -> QWidget* {
        if (!container)
            return nullptr;
        DangerZoneSection::Options danger;
        danger.go = go;
        return new DangerZoneSection(*container, std::move(danger));
    };
}

} // namespace

QWidget* buildSettingsPage(StateContainer& state, const RouteMatch& match, std::function<void(const QString&)> go,
                           std::function<QString()> currentLocation, SettingsSectionsBeside beside)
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
    options.registry = settingsRegistryInputs(state);

    options.store = &state.read(syncedPreferencesProvider);
    options.sharing = dataSharingSummariesOf(state);
    options.aiSettings = AiSettingsCalls::forWindow(state);
    QPointer<StateContainer> blockedState(&state);
    options.blockedPeople = [blockedState]() -> QWidget* {
        return blockedState ? new BlockedPeopleList(*blockedState) : nullptr;
    };

    // Notes go to the snack bar of the window the screen ends up in.
    auto shown = std::make_shared<QPointer<QWidget>>();
    options.showNote = [shown](const QString& text) {
        if (!*shown)
            return;
        if (SnackBarHost* host = SnackBarHost::forWidget(*shown))
            host->show(SnackBarRequest{text, {}, {}, 4000});
    };
    QPointer<StateContainer> serverState(&state);
    options.serverSection = [serverState](std::function<void()> openMonitor) -> QWidget* {
        return serverState ? new ServerSection(*serverState, std::move(openMonitor)) : nullptr;
    };
    QPointer<StateContainer> workspaceState(&state);
    options.workspaceSection = [workspaceState, go = options.go](WorkspaceSettingsPart part) -> QWidget* {
        if (!workspaceState)
            return nullptr;
        WorkspaceSettingsSection::Options workspace;
        workspace.go = go;
        return new WorkspaceSettingsSection(*workspaceState, part, std::move(workspace));
    };
    options.workspaceModulesSection = [workspaceState]() -> QWidget* {
        return workspaceState ? new WorkspaceModulesSection(*workspaceState) : nullptr;
    };
    installAccountSections(options, state);
    options.agentsSection = [workspaceState](std::optional<QString> agentId) -> QWidget* {
        return workspaceState ? new ConnectedAgentsSection(*workspaceState, ConnectedAgentsSection::Options{std::move(agentId)})
                              : nullptr;
    };
    options.wendoMonitorSection = [workspaceState]() -> QWidget* {
        // Nothing for anyone but a server administrator, even when opened anyway.
        if (!workspaceState || !workspaceState->read(isServerAdminProvider).state())
            return new QWidget();
        return new WendoMonitorSection(*workspaceState);
    };
    options.personalPages = [workspaceState, go = options.go,
                             beside = std::move(beside)](SettingsSection section) -> QWidget* {
        return workspaceState ? buildPersonalSettingsPage(*workspaceState, section, go, beside) : nullptr;
    };
    auto* screen = new SettingsScreen(std::move(options));
    *shown = screen;
    QPointer<SettingsScreen> shownScreen(screen);
    QObject::connect(&state.read(isServerAdminProvider), &StateNotifierBase::changed, screen, [shownScreen, serverState] {
        if (shownScreen && serverState)
            shownScreen->setRegistry(settingsRegistryInputs(*serverState));
    });
    // The section sidebar sets the sub-feature; the screen shows what it chose.
    QObject::connect(&navigation, &StateNotifierBase::changed, screen, [screen, navigationGuard] {
        if (!navigationGuard)
            return;
        const NavigationState now = navigationGuard->state();
        screen->followNavigation(now.activeFeature, now.activeSubFeature.value_or(QString()));
    });
    return screen;
}

QWidget* buildPersonalSettingsPage(StateContainer& state, SettingsSection section,
                                   std::function<void(const QString&)> go, const SettingsSectionsBeside& beside)
{
    switch (section) {
    case SettingsSection::connectors:
        return new ConnectorsSection(state);
    case SettingsSection::customize:
        return new CustomizeSection(state);
    case SettingsSection::phoneNumbers:
        return new PhoneNumbersSection(state, PhoneNumbersSection::Options{});
    case SettingsSection::memory:
        return new MemorySection(state, std::move(go));
    case SettingsSection::chatStorage:
        return new ChatStorageSettingsScreen(state, ChatStorageSettingsScreen::Options{});
    case SettingsSection::notifications:
        return new NotificationsSection(state);
    case SettingsSection::computers:
        return new ComputersSection(state, std::move(go));
    case SettingsSection::embeds:
        return embedsSettingsSection(state);
    case SettingsSection::transcriptWords:
        return new TranscriptWordsSection(state);
    case SettingsSection::scheduling:
        return beside.scheduling ? beside.scheduling(state) : nullptr;
    case SettingsSection::timeTracker:
        return beside.timeTracker ? beside.timeTracker(state) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace tolvik
