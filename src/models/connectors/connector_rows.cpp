#include "models/connectors/connector_rows.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

namespace {

const QString kConnectorSurfaceWeb = QStringLiteral("Web");
const QString kConnectorSurfaceDesktop = QStringLiteral("Desktop");

ConnectorRow providerConnectorRow(const ConnectorProvider& provider, const ConnectorSources& sources)
{
    const bool offered = provider.offeredWithout(sources.unavailableFeatures);
    int accounts = 0;
    bool allInvalid = true;
    for (const OAuthAccount& account : sources.accounts) {
        if (account.provider != provider.id)
            continue;
        ++accounts;
        allInvalid = allInvalid && account.invalidAt.has_value();
    }
    ConnectorRow row;
    row.id = provider.id;
    row.name = provider.name;
    row.subtitle = provider.description;
    row.visual = connectorVisualForProvider(provider.id);
    row.surface = kConnectorSurfaceWeb;
    row.origin = ConnectorOrigin::included;
    row.connected = accounts > 0;
    row.needsAttention = accounts > 0 && allInvalid;
    row.isAlpha = offered && provider.isAlpha();
    if (offered)
        row.action = ConnectProvider{provider.id};
    return row;
}

} // namespace

QList<ConnectorRow> yourConnectors(const ConnectorSources& sources)
{
    QList<ConnectorRow> rows;
    for (const ConnectorProvider& provider : connectorCatalog()) {
        ConnectorRow row = providerConnectorRow(provider, sources);
        if (row.connected)
            rows.append(std::move(row));
    }
    for (const McpServer& server : sources.mcpServers) {
        ConnectorRow row;
        row.id = QStringLiteral("mcp:") + server.id;
        row.name = server.serverName;
        row.subtitle = server.serverUrl;
        row.visual = ConnectorVisual::mcp;
        row.surface = kConnectorSurfaceWeb;
        row.origin = ConnectorOrigin::custom;
        row.connected = true;
        row.needsAttention = server.lastError.has_value();
        rows.append(std::move(row));
    }
    QStringList slugs; // in order of first occurrence
    QHash<QString, QList<const ToolConnection*>> groups;
    for (const ToolConnection& connection : sources.toolConnections) {
        if (!connection.toolSlug || connection.toolSlug->isEmpty())
            continue;
        if (!groups.contains(*connection.toolSlug))
            slugs.append(*connection.toolSlug);
        groups[*connection.toolSlug].append(&connection);
    }
    for (const QString& slug : slugs) {
        const QList<const ToolConnection*>& group = groups[slug];
        const ToolConnection& first = *group.first();
        ConnectorRow row;
        row.id = QStringLiteral("tool:") + slug;
        row.name = first.displayName;
        row.subtitle = QString::number(group.size()) + QStringLiteral(" connection") +
                       (group.size() >= 2 ? QStringLiteral("s") : QString());
        row.visual = ConnectorVisual::tool;
        row.surface = first.method == QLatin1String("cli") ? kConnectorSurfaceDesktop : kConnectorSurfaceWeb;
        row.origin = ConnectorOrigin::included;
        row.connected = true;
        row.needsAttention = std::none_of(group.begin(), group.end(),
                                          [](const ToolConnection* connection) { return connection->usable; });
        rows.append(std::move(row));
    }
    return rows;
}

QList<ConnectorRow> discoverConnectors(const ConnectorSources& sources, const QList<StoreTool>& storeTools)
{
    std::set<QString> covered = {QStringLiteral("whatsapp")};
    for (const ConnectorProvider& provider : connectorCatalog())
        covered.insert(provider.storeSlugs.begin(), provider.storeSlugs.end());
    for (const ToolConnection& connection : sources.toolConnections)
        if (connection.toolSlug)
            covered.insert(*connection.toolSlug);

    QList<ConnectorRow> rows;
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (!provider.offeredWithout(sources.unavailableFeatures))
            continue;
        ConnectorRow row = providerConnectorRow(provider, sources);
        if (!row.connected)
            rows.append(std::move(row));
    }
    for (const StoreTool& tool : storeTools) {
        if (covered.contains(tool.slug))
            continue;
        const bool cli = !tool.connectionMethods.isEmpty() && tool.connectionMethods.first().kind == QLatin1String("cli");
        const ConnectTool open{tool.slug, tool.name};
        ConnectorRow row;
        row.id = QStringLiteral("tool:") + tool.slug;
        row.name = tool.name;
        row.subtitle = tool.tagline;
        row.visual = ConnectorVisual::tool;
        row.surface = cli ? kConnectorSurfaceDesktop : kConnectorSurfaceWeb;
        row.origin = ConnectorOrigin::included;
        row.openTool = open;
        if (!tool.comingSoon && tool.integration != ToolIntegration::listing)
            row.action = open;
        rows.append(std::move(row));
    }
    return rows;
}

QList<ConnectorRow> searchConnectors(const QList<ConnectorRow>& rows, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return rows;
    QList<ConnectorRow> matches;
    for (const ConnectorRow& row : rows)
        if (row.name.toLower().contains(needle) || row.surface.toLower().contains(needle) ||
            row.subtitle.toLower().contains(needle))
            matches.append(row);
    return matches;
}

} // namespace tolvik
