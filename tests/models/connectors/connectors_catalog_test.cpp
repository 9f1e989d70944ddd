#include "core/connectors/connector_catalog.h"
#include "core/connectors/connector_routes.h"
#include "core/features/feature_policy.h"
#include "models/connectors/connector_rows.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

OAuthAccount catalogAccount(const char* provider, bool invalid)
{
    OAuthAccount account;
    account.id = QString::fromLatin1(provider) + QStringLiteral(":1");
    account.provider = QString::fromLatin1(provider);
    if (invalid)
        account.invalidAt = QStringLiteral("2024-01-01T00:00:00Z");
    return account;
}

ToolConnection catalogConnection(const char* slug, const char* method, bool usable, const char* name = "Tool")
{
    ToolConnection connection;
    connection.displayName = QString::fromLatin1(name);
    connection.method = QString::fromLatin1(method);
    connection.usable = usable;
    if (slug)
        connection.toolSlug = QString::fromLatin1(slug);
    return connection;
}

StoreTool catalogTool(const char* slug, ToolIntegration integration = ToolIntegration::connector,
                      const char* methodKind = nullptr, bool comingSoon = false)
{
    StoreTool tool;
    tool.slug = QString::fromLatin1(slug);
    tool.name = tool.slug.toUpper();
    tool.tagline = QStringLiteral("About ") + tool.slug;
    tool.integration = integration;
    tool.comingSoon = comingSoon;
    if (methodKind) {
        ConnectionMethod method;
        method.kind = QString::fromLatin1(methodKind);
        tool.connectionMethods.append(method);
    }
    return tool;
}

QStringList catalogIds(const QList<ConnectorRow>& rows)
{
    QStringList ids;
    for (const ConnectorRow& row : rows)
        ids << row.id;
    return ids;
}

TEST(ConnectorCatalog, NothingConnectedGivesEmptyYoursAndTheOfferedProvidersToDiscover)
{
    const ConnectorSources none;
    EXPECT_TRUE(yourConnectors(none).isEmpty());
    const QList<ConnectorRow> discover = discoverConnectors(none, {});
    EXPECT_EQ(catalogIds(discover), (QStringList{"google", "github", "slack", "linear", "notion_mcp"}));
    const ConnectorRow& slack = discover[2];
    EXPECT_EQ(slack.subtitle, QStringLiteral("Team messaging and channels"));
    EXPECT_EQ(slack.visual, ConnectorVisual::slack);
    EXPECT_EQ(slack.surface, QStringLiteral("Web"));
    EXPECT_EQ(slack.isAlpha, isAlphaFeature(AppFeature::vendorConnectors));
    EXPECT_EQ(slack.action, ConnectAction(ConnectProvider{"slack"}));
    EXPECT_EQ(discover[4].visual, ConnectorVisual::notion);
    EXPECT_FALSE(discover[0].isAlpha);

    ConnectorSources hidden;
    hidden.unavailableFeatures = {AppFeature::vendorConnectors};
    EXPECT_EQ(catalogIds(discoverConnectors(hidden, {})), (QStringList{"google", "github"}));
}

TEST(ConnectorCatalog, AttentionOnlyWhenEveryAccountIsInvalid)
{
    ConnectorSources sources;
    sources.accounts = {catalogAccount("google", true), catalogAccount("google", true)};
    QList<ConnectorRow> yours = yourConnectors(sources);
    ASSERT_EQ(catalogIds(yours), QStringList{"google"});
    EXPECT_TRUE(yours[0].connected);
    EXPECT_TRUE(yours[0].needsAttention);
    EXPECT_FALSE(catalogIds(discoverConnectors(sources, {})).contains(QStringLiteral("google")));

    sources.accounts = {catalogAccount("google", false), catalogAccount("google", true)};
    yours = yourConnectors(sources);
    EXPECT_TRUE(yours[0].connected);
    EXPECT_FALSE(yours[0].needsAttention);
}

TEST(ConnectorCatalog, HiddenProviderStaysInYoursWithoutActionOrAlphaTag)
{
    ConnectorSources sources;
    sources.accounts = {catalogAccount("linear", false)};
    sources.unavailableFeatures = {AppFeature::vendorConnectors};
    const QList<ConnectorRow> yours = yourConnectors(sources);
    ASSERT_EQ(catalogIds(yours), QStringList{"linear"});
    EXPECT_FALSE(yours[0].action);
    EXPECT_FALSE(yours[0].isAlpha);
    EXPECT_FALSE(catalogIds(discoverConnectors(sources, {})).contains(QStringLiteral("linear")));
}

TEST(ConnectorCatalog, YoursListsServersThenToolGroupsInFirstSeenOrder)
{
    ConnectorSources sources;
    McpServer broken;
    broken.id = QStringLiteral("9");
    broken.serverName = QStringLiteral("Docs");
    broken.serverUrl = QStringLiteral("https://docs.example");
    broken.lastError = QStringLiteral("timeout");
    sources.mcpServers = {broken};
    sources.toolConnections = {catalogConnection("sentry", "cli", false, "Sentry CLI"),
                               catalogConnection("posthog", "api", true, "PostHog"),
                               catalogConnection("sentry", "api", false),
                               catalogConnection(nullptr, "api", true),
                               catalogConnection("", "api", true),
                               catalogConnection("sentry", "api", false)};
    const QList<ConnectorRow> yours = yourConnectors(sources);
    ASSERT_EQ(catalogIds(yours), (QStringList{"mcp:9", "tool:sentry", "tool:posthog"}));

    EXPECT_EQ(yours[0].name, QStringLiteral("Docs"));
    EXPECT_EQ(yours[0].subtitle, QStringLiteral("https://docs.example"));
    EXPECT_EQ(yours[0].origin, ConnectorOrigin::custom);
    EXPECT_EQ(yours[0].visual, ConnectorVisual::mcp);
    EXPECT_TRUE(yours[0].needsAttention);

    EXPECT_EQ(yours[1].name, QStringLiteral("Sentry CLI"));
    EXPECT_EQ(yours[1].subtitle, QStringLiteral("3 connections"));
    EXPECT_EQ(yours[1].surface, QStringLiteral("Desktop"));
    EXPECT_TRUE(yours[1].needsAttention);
    EXPECT_FALSE(yours[1].action);

    EXPECT_EQ(yours[2].subtitle, QStringLiteral("1 connection"));
    EXPECT_EQ(yours[2].surface, QStringLiteral("Web"));
    EXPECT_FALSE(yours[2].needsAttention);
}

TEST(ConnectorCatalog, DiscoverSkipsCoveredToolsAndOffersTheRestByIntegration)
{
    ConnectorSources sources;
    sources.toolConnections = {catalogConnection("sentry", "api", true)};
    const QList<StoreTool> store = {catalogTool("gmail"),
                                    catalogTool("whatsapp"),
                                    catalogTool("sentry"),
                                    catalogTool("datadog", ToolIntegration::connector, "cli"),
                                    catalogTool("jira", ToolIntegration::listing),
                                    catalogTool("figma", ToolIntegration::native, "http", true),
                                    catalogTool("stripe", ToolIntegration::native)};
    const QList<ConnectorRow> discover = discoverConnectors(sources, store);
    ASSERT_EQ(catalogIds(discover).mid(5), (QStringList{"tool:datadog", "tool:jira", "tool:figma", "tool:stripe"}));

    const ConnectorRow& datadog = discover[5];
    EXPECT_EQ(datadog.surface, QStringLiteral("Desktop"));
    EXPECT_EQ(datadog.subtitle, QStringLiteral("About datadog"));
    EXPECT_EQ(datadog.openTool, (ConnectTool{"datadog", "DATADOG"}));
    EXPECT_EQ(datadog.action, ConnectAction(ConnectTool{"datadog", "DATADOG"}));
    EXPECT_FALSE(datadog.connected);

    EXPECT_FALSE(discover[6].action); // a listing
    EXPECT_TRUE(discover[6].openTool);
    EXPECT_FALSE(discover[7].action); // coming soon
    EXPECT_EQ(discover[8].surface, QStringLiteral("Web"));
    EXPECT_TRUE(discover[8].action);
}

TEST(ConnectorCatalog, SearchTrimsLowersAndMatchesNameSurfaceOrSubtitle)
{
    ConnectorSources sources;
    const QList<StoreTool> store = {catalogTool("datadog", ToolIntegration::connector, "cli")};
    const QList<ConnectorRow> rows = discoverConnectors(sources, store);
    EXPECT_EQ(catalogIds(searchConnectors(rows, QStringLiteral("  GIT  "))), QStringList{"github"});
    EXPECT_EQ(catalogIds(searchConnectors(rows, QStringLiteral("web"))),
              (QStringList{"google", "github", "slack", "linear", "notion_mcp"}));
    EXPECT_EQ(catalogIds(searchConnectors(rows, QStringLiteral("calendar"))), QStringList{"google"});
    EXPECT_EQ(searchConnectors(rows, QStringLiteral("   ")), rows);
    EXPECT_TRUE(searchConnectors(rows, QStringLiteral("zzz")).isEmpty());
}

TEST(ConnectorCatalog, ConnectorIdsParseAndRoute)
{
    struct Case
    {
        const char* id;
        std::optional<ConnectorRef> ref;
    };
    const Case cases[] = {
        {"whatsapp", WhatsAppConnectorRef{}},
        {"mcp:", std::nullopt},
        {"mcp:7", McpConnectorRef{"7"}},
        {"tool:", std::nullopt},
        {"tool:x", ToolConnectorRef{"x"}},
        {"notion", std::nullopt},
        {"notion_mcp", ProviderConnectorRef{connectorCatalog()[4]}},
        {"Google", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parseConnectorId(QString::fromLatin1(c.id)), c.ref);
    }
    EXPECT_EQ(connectorRoute(QStringLiteral("mcp:a b")), QStringLiteral("/settings/connectors/mcp%3Aa%20b"));
    EXPECT_EQ(mcpConnectorId(QStringLiteral("17")), QStringLiteral("mcp:17"));
    EXPECT_EQ(parseConnectorId(mcpConnectorId(QStringLiteral("a/b"))), std::optional<ConnectorRef>(McpConnectorRef{"a/b"}));
}

TEST(ConnectorCatalog, ProviderVisualsAndGates)
{
    EXPECT_EQ(connectorVisualForProvider(QStringLiteral("whatsapp")), ConnectorVisual::whatsapp);
    EXPECT_EQ(connectorVisualForProvider(QStringLiteral("notion")), ConnectorVisual::tool);
    const ConnectorProvider& google = connectorCatalog()[0];
    EXPECT_TRUE(google.offeredWithout({AppFeature::vendorConnectors}));
    EXPECT_FALSE(connectorCatalog()[2].offeredWithout({AppFeature::vendorConnectors}));
    EXPECT_TRUE(connectorCatalog()[2].offeredWithout({AppFeature::marketplace}));
    EXPECT_FALSE(connectorCatalog()[3].multiAccount);
    EXPECT_EQ(connectorCatalog()[4].workspaceVendor, QStringLiteral("notion"));
}

} // namespace
} // namespace tolvik
