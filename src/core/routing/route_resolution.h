#pragma once

#include "core/routing/app_redirect.h"
#include "core/routing/route_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// Where a navigation ends after the app's redirect and the route-level
// redirects, each run again on the location it produced.
struct RouteResolution
{
    QString location;               // the final location
    std::optional<RouteMatch> match; // nothing: no route fits (or the redirects loop)
    QStringList redirects;          // each location a redirect produced, in order
    QString error;                  // why there is no match; empty on success
};

inline constexpr int kRedirectLimit = 5;

// The app-wide redirect step: (path, query) to a new location or nothing.
using RedirectStep = std::function<std::optional<QString>(const QString& path, const QString& query)>;

// resolveAppRedirect over inputs that are read afresh at every run.
RedirectStep appRedirectStep(std::function<AppRedirectInputs()> inputs);

RouteResolution resolveRoute(const RouteTable& table, const RedirectStep& redirect, const QString& location);

} // namespace tolvik
