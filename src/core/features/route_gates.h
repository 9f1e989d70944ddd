#pragma once

#include "core/features/feature_policy.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// The routes features gate. A location is gated by every row whose location
// equals it or is a prefix of it followed by "/"; query strings are not part
// of the location.

// The gating features of a location, in table order.
std::vector<AppFeature> routeGatesOf(const QString& location);
bool isGatedRoute(const QString& location);
// Whether every gate of the location is open in this context.
bool isRouteOpen(const QString& location, const FeaturePolicyContext& context);
// "/tasks" when the gates have settled and one of them is closed; else none.
// "/tasks" is never gated, so the redirect cannot loop.
std::optional<QString> blockedRouteRedirect(const QString& location, const FeaturePolicyContext& context, bool settled);
// The notice for the first closed gate, or none when all are open.
std::optional<QString> blockedRouteNotice(const QString& location, const FeaturePolicyContext& context);

} // namespace tolvik
