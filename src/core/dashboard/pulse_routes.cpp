#include "core/dashboard/pulse_routes.h"

#include "core/links/uri_encoding.h"
#include "utils/paths/url_parts.h"

namespace tolvik {

QString pulseRoute(const QString& postId)
{
    if (postId.isEmpty())
        return QStringLiteral("/home/pulse");
    return QStringLiteral("/home/pulse/") + encodeRouteId(postId);
}

QString pulseRouteForFeedLink(const QString& location)
{
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    if (q < 0)
        return pulseRoute();
    const auto params = parseQueryString(QStringView(location).mid(q + 1));
    return pulseRoute(params ? params->value(QStringLiteral("post")) : QString());
}

} // namespace tolvik
