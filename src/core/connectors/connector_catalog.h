#pragma once

#include "core/features/app_feature.h"

#include <QList>
#include <set>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tolvik {

// A built-in provider of the connectors list.
struct ConnectorProvider
{
    QString id;
    QString name;
    QString description;
    QStringList storeSlugs; // the marketplace tools this provider stands for
    bool multiAccount = false;
    std::optional<AppFeature> feature; // gates the provider
    std::optional<QString> workspaceVendor;

    // Gated by a feature whose lowest channel is alpha.
    bool isAlpha() const;
    // Not gated, or its feature is not among the unavailable ones.
    bool offeredWithout(const std::set<AppFeature>& unavailable) const;
    bool operator==(const ConnectorProvider&) const = default;
};

// The five built-in providers, in list order.
const QList<ConnectorProvider>& connectorCatalog();

// The icon of a connector row.
enum class ConnectorVisual { google, github, slack, linear, notion, whatsapp, tool, mcp };

ConnectorVisual connectorVisualForProvider(const QString& providerId);

struct ProviderConnectorRef
{
    ConnectorProvider provider;
    bool operator==(const ProviderConnectorRef&) const = default;
};
struct ToolConnectorRef
{
    QString slug;
    bool operator==(const ToolConnectorRef&) const = default;
};
struct McpConnectorRef
{
    QString serverId;
    bool operator==(const McpConnectorRef&) const = default;
};
struct WhatsAppConnectorRef
{
    bool operator==(const WhatsAppConnectorRef&) const = default;
};

// The parsed form of a connector id.
using ConnectorRef = std::variant<ProviderConnectorRef, ToolConnectorRef, McpConnectorRef, WhatsAppConnectorRef>;

// "whatsapp", "mcp:<id>", "tool:<slug>" or a catalog provider id; none otherwise.
std::optional<ConnectorRef> parseConnectorId(const QString& connectorId);

} // namespace tolvik
