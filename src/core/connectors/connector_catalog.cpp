#include "core/connectors/connector_catalog.h"

#include "core/features/feature_policy.h"

namespace tolvik {

bool ConnectorProvider::isAlpha() const
{
    return feature && isAlphaFeature(*feature);
}

bool ConnectorProvider::offeredWithout(const std::set<AppFeature>& unavailable) const
{
    return !feature || !unavailable.contains(*feature);
}

const QList<ConnectorProvider>& connectorCatalog()
{
    static const QList<ConnectorProvider> catalog = {
        {QStringLiteral("google"), QStringLiteral("Google"), QStringLiteral("Gmail, Calendar, and Contacts"),
         {QStringLiteral("gmail"), QStringLiteral("google-calendar"), QStringLiteral("google-contacts"),
          QStringLiteral("google")},
         true, std::nullopt, std::nullopt},
        {QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("Repositories, issues, and code"),
         {QStringLiteral("github")}, true, std::nullopt, std::nullopt},
        {QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("Team messaging and channels"),
         {QStringLiteral("slack")}, true, AppFeature::vendorConnectors, QStringLiteral("slack")},
        {QStringLiteral("linear"), QStringLiteral("Linear"), QStringLiteral("Issue tracking and project management"),
         {QStringLiteral("linear")}, false, AppFeature::vendorConnectors, QStringLiteral("linear")},
        {QStringLiteral("notion_mcp"), QStringLiteral("Notion"), QStringLiteral("Notes, docs, and knowledge base"),
         {QStringLiteral("notion")}, false, AppFeature::vendorConnectors, QStringLiteral("notion")},
    };
    return catalog;
}

ConnectorVisual connectorVisualForProvider(const QString& providerId)
{
    if (providerId == QLatin1String("google"))
        return ConnectorVisual::google;
    if (providerId == QLatin1String("github"))
        return ConnectorVisual::github;
    if (providerId == QLatin1String("slack"))
        return ConnectorVisual::slack;
    if (providerId == QLatin1String("linear"))
        return ConnectorVisual::linear;
    if (providerId == QLatin1String("notion_mcp"))
        return ConnectorVisual::notion;
    if (providerId == QLatin1String("whatsapp"))
        return ConnectorVisual::whatsapp;
    return ConnectorVisual::tool;
}

std::optional<ConnectorRef> parseConnectorId(const QString& connectorId)
{
    if (connectorId == QLatin1String("whatsapp"))
        return WhatsAppConnectorRef{};
    const QLatin1String mcpPrefix("mcp:");
    if (connectorId.startsWith(mcpPrefix) && connectorId.size() > mcpPrefix.size())
        return McpConnectorRef{connectorId.mid(mcpPrefix.size())};
    const QLatin1String toolPrefix("tool:");
    if (connectorId.startsWith(toolPrefix) && connectorId.size() > toolPrefix.size())
        return ToolConnectorRef{connectorId.mid(toolPrefix.size())};
    for (const ConnectorProvider& provider : connectorCatalog())
        if (provider.id == connectorId)
            return ProviderConnectorRef{provider};
    return std::nullopt;
}

} // namespace tolvik
