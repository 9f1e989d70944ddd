#pragma once

#include <QString>

namespace tolvik {

// "/settings/connectors/<encoded connector id>".
QString connectorRoute(const QString& connectorId);

// The connector id of an MCP server: "mcp:<server id>".
QString mcpConnectorId(const QString& serverId);

} // namespace tolvik
