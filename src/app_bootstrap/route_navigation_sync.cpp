#include "app_bootstrap/route_navigation_sync.h"

#include "core/features/app_feature.h"
#include "core/features/route_gates.h"
#include "core/layout/navigation_items.h"
#include "core/routing/app_redirect.h"
#include "core/routing/route_table.h"
#include "core/theme/theme_pack.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace tolvik {

namespace {

using RouteNavigationSyncRow = std::pair<QString, QString>; // route, feature key

// The sections' own routes: the rail's rows and its settings row first, then
// the route a stored section opens for the keys the rail lacks ("more_apps").
// A route already claimed keeps its first section ("marketplace" opens
// "/settings", which is the settings row's).
const std::vector<RouteNavigationSyncRow>& routeNavigationSyncRows()
{
    static const std::vector<RouteNavigationSyncRow> rows = [] {
        std::vector<RouteNavigationSyncRow> list;
        auto claimed = [&list](const QString& route) {
            for (const auto& row : list) {
                if (row.first == route)
                    return true;
            }
            return false;
        };
        for (const NavigationItem& item : railNavigationItems(NavLabels{}))
            list.emplace_back(item.route, item.feature);
        list.emplace_back(QStringLiteral("/settings"), QStringLiteral("settings"));
        for (const char* key : {"dashboard", "chats", "tasks", "calendar", "documents", "goals", "ai_assistant",
                                "marketplace", "wallet", "community", "more_apps", "settings"}) {
            const QString feature = QString::fromLatin1(key);
            const QString route = activeFeatureLocation(feature);
            if (!claimed(route))
                list.emplace_back(route, feature);
        }
        return list;
    }();
    return rows;
}

bool routeNavigationSyncUnder(const QString& path, const QString& route)
{
    return path == route || path.startsWith(route + QLatin1Char('/'));
}

} // namespace

std::optional<QString> navigationFeatureForLocation(const QString& location)
{
    const QString path = LocationParts::of(location).path;
    if (path.isEmpty())
        return std::nullopt;
    for (const auto& [route, feature] : routeNavigationSyncRows()) {
        if (routeNavigationSyncUnder(path, route))
            return feature;
    }
    // Pages a section's gate covers outside its own route ("/explore" is the
    // dashboard's, "/community" the community's).
    for (AppFeature gate : routeGatesOf(path)) {
        const QString feature = appFeatureWire(gate);
        if (isRestorableFeature(feature))
            return feature;
    }
    return std::nullopt;
}

void followRouterLocation(RouterView& router, StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    auto follow = [container](const QString& location) {
        const std::optional<QString> feature = navigationFeatureForLocation(location);
        if (!container || !feature)
            return;
        NavigationNotifier& navigation = container->read(navigationProvider);
        if (navigation.state().activeFeature == *feature)
            return;
        navigation.setActiveFeature(*feature, NavigationNotifier::getDefaultSubFeature(*feature));
    };
    QObject::connect(&router, &RouterView::locationChanged, &router, follow);
    follow(router.currentLocation());
}

} // namespace tolvik
