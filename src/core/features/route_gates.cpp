#include "core/features/route_gates.h"

#include <utility>

namespace tolvik {

namespace {

struct RouteGateRow
{
    const char* location;
    AppFeature feature;
};

// Order matters: the first closed gate words the notice.
constexpr RouteGateRow kRouteGateTable[] = {
    {"/team", AppFeature::community},
    {"/community", AppFeature::community},
    {"/home", AppFeature::dashboard},
    {"/explore", AppFeature::dashboard},
    {"/mission-control", AppFeature::dashboard},
    {"/tasks/templates", AppFeature::gamification},
    {"/goals", AppFeature::goals},
    {"/calendar", AppFeature::calendar},
    {"/tasks/goals", AppFeature::goals},
    {"/tasks/boards", AppFeature::phase3Work},
    {"/wallet", AppFeature::wallet},
    {"/wallet/time", AppFeature::gamification},
    {"/wallet/award", AppFeature::gamification},
    {"/wallet/team", AppFeature::gamification},
};

std::optional<std::pair<AppFeature, FeaturePolicyDecision>> routeGatesFirstClosed(const QString& location,
                                                                                   const FeaturePolicyContext& context)
{
    for (AppFeature gate : routeGatesOf(location)) {
        const FeaturePolicyDecision decision = resolveFeaturePolicy(gate, context);
        if (!decision.available)
            return std::make_pair(gate, decision);
    }
    return std::nullopt;
}

} // namespace

std::vector<AppFeature> routeGatesOf(const QString& location)
{
    std::vector<AppFeature> gates;
    for (const RouteGateRow& row : kRouteGateTable) {
        const QLatin1String rowLocation(row.location);
        if (location == rowLocation || location.startsWith(rowLocation + QLatin1Char('/')))
            gates.push_back(row.feature);
    }
    return gates;
}

bool isGatedRoute(const QString& location)
{
    return !routeGatesOf(location).empty();
}

bool isRouteOpen(const QString& location, const FeaturePolicyContext& context)
{
    return !routeGatesFirstClosed(location, context);
}

std::optional<QString> blockedRouteRedirect(const QString& location, const FeaturePolicyContext& context, bool settled)
{
    if (!settled || !routeGatesFirstClosed(location, context))
        return std::nullopt;
    return QStringLiteral("/tasks");
}

std::optional<QString> blockedRouteNotice(const QString& location, const FeaturePolicyContext& context)
{
    const auto closed = routeGatesFirstClosed(location, context);
    if (!closed)
        return std::nullopt;
    const auto& [feature, decision] = *closed;
    if (decision.reason == FeaturePolicyReason::moduleDisabled) {
        const std::optional<WorkspaceModule> module = requiredModuleOf(feature);
        const QString label = module ? workspaceModuleLabel(*module) : QString();
        if (moduleScopeOf(feature) == ModuleScope::anyWorkspace)
            return label + QStringLiteral(" is not switched on in any of your workspaces.");
        return label + QStringLiteral(" is switched off for this workspace.");
    }
    return QStringLiteral("This feature isn't available on this Build Channel.");
}

} // namespace tolvik
