#include "core/routing/route_resolution.h"

namespace tolvik {

RedirectStep appRedirectStep(std::function<AppRedirectInputs()> inputs)
{
    return [inputs = std::move(inputs)](const QString& path, const QString& query) {
        return resolveAppRedirect(inputs ? inputs() : AppRedirectInputs{}, path, query);
    };
}

RouteResolution resolveRoute(const RouteTable& table, const RedirectStep& redirect, const QString& location)
{
    RouteResolution result;
    result.location = location.isEmpty() ? QStringLiteral("/") : location;
    for (;;) {
        const LocationParts parts = LocationParts::of(result.location);
        std::optional<QString> next = redirect ? redirect(parts.path, parts.query) : std::nullopt;
        std::optional<RouteMatch> match;
        if (!next) {
            match = table.match(result.location);
            if (match)
                next = routeLevelRedirect(*match);
        }
        if (!next || *next == result.location) {
            result.match = std::move(match);
            if (!result.match)
                result.error = QStringLiteral("No route for %1").arg(result.location);
            return result;
        }
        if (result.redirects.size() >= kRedirectLimit) {
            result.error = QStringLiteral("Too many redirects at %1").arg(result.location);
            return result;
        }
        result.redirects.append(*next);
        result.location = *next;
    }
}

} // namespace tolvik
