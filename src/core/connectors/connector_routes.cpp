#include "core/connectors/connector_routes.h"

#include "utils/paths/url_parts.h"

namespace tolvik {

QString connectorRoute(const QString& connectorId)
{
    return QStringLiteral("/settings/connectors/") + encodeRouteId(connectorId);
}

} // namespace tolvik

namespace tolvik {

QString mcpConnectorId(const QString& serverId)
{
    return QStringLiteral("mcp:") + serverId;
}

} // namespace tolvik
