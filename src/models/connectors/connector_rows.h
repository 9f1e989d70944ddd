#pragma once

#include "core/connectors/connector_catalog.h"
#include "models/connectors/connector_accounts.h"
#include "models/connectors/store_tool.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <variant>

namespace tolvik {

// Where a connector comes from: "Included" (the product's) or "Custom" (an MCP server).
enum class ConnectorOrigin { included, custom };

struct ConnectProvider
{
    QString providerId; // start the OAuth connection of a catalog provider
    bool operator==(const ConnectProvider&) const = default;
};
struct ConnectTool
{
    QString slug; // open the connection of a marketplace tool
    QString name;
    bool operator==(const ConnectTool&) const = default;
};
struct ConnectWhatsApp
{
    bool operator==(const ConnectWhatsApp&) const = default;
};

// What a row's connect button starts.
using ConnectAction = std::variant<ConnectProvider, ConnectTool, ConnectWhatsApp>;

// One entry of the connectors list.
struct ConnectorRow
{
    QString id; // connector id
    QString name;
    QString subtitle; // empty: no second line
    ConnectorVisual visual = ConnectorVisual::tool;
    QString surface; // "Web" or "Desktop"
    ConnectorOrigin origin = ConnectorOrigin::included;
    bool connected = false;
    bool needsAttention = false;
    bool isAlpha = false;
    std::optional<ConnectAction> action;  // none hides the connect button
    std::optional<ConnectTool> openTool; // tapping opens the marketplace page instead
    bool operator==(const ConnectorRow&) const = default;
};

// What the rows are built from.
struct ConnectorSources
{
    QList<OAuthAccount> accounts;
    QList<McpServer> mcpServers;
    QList<ToolConnection> toolConnections;
    std::set<AppFeature> unavailableFeatures; // catalog gates the policy hides
};

// The "Yours" tab: connected providers, MCP servers, then tools by slug.
QList<ConnectorRow> yourConnectors(const ConnectorSources& sources);
// The "Discover" tab: offered unconnected providers, then uncovered catalog tools.
QList<ConnectorRow> discoverConnectors(const ConnectorSources& sources, const QList<StoreTool>& storeTools);
// Rows whose name, surface or subtitle contains the trimmed, lower-cased query.
QList<ConnectorRow> searchConnectors(const QList<ConnectorRow>& rows, const QString& query);

} // namespace tolvik
