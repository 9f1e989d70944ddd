#include "models/common/record_json.h"
#include "models/connectors/connector_accounts.h"
#include "models/connectors/connector_tool.h"
#include "models/connectors/store_tool.h"
#include "models/connectors/tool_permission_writes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json connectorsJson(const char* text)
{
    return Json::parse(text);
}

TEST(ConnectorRecords, McpServerPrintsNumbersTruncatesCountAndLeavesMissingTextsEmpty)
{
    const McpServer server = McpServer::fromJson(connectorsJson(R"({"id": 17, "tool_count": 2.9})"));
    EXPECT_EQ(server.id, QStringLiteral("17"));
    EXPECT_EQ(server.toolCount, 2);
    EXPECT_TRUE(server.serverName.isEmpty());
    EXPECT_TRUE(server.serverUrl.isEmpty());
    EXPECT_TRUE(server.teamId.isEmpty());
    EXPECT_FALSE(server.lastError);

    EXPECT_EQ(McpServer::fromJson(connectorsJson(R"({"tool_count": -3.9})")).toolCount, -3);
    EXPECT_THROW(McpServer::fromJson(connectorsJson(R"({"tool_count": "3"})")), RecordFormatError);
    EXPECT_THROW(McpServer::fromJson(connectorsJson(R"({"last_error": false})")), RecordFormatError);
}

TEST(ConnectorRecords, OptionalTextsOfAnotherTypeFailTheWholeParse)
{
    EXPECT_THROW(OAuthAccount::fromJson(connectorsJson(R"({"id": "a", "account_label": 5})")), RecordFormatError);
    EXPECT_THROW(OAuthAccount::fromJson(connectorsJson(R"({"id": "a", "team_id": {}})")), RecordFormatError);
    EXPECT_THROW(OAuthAccount::fromJson(connectorsJson("[]")), RecordFormatError);
    const OAuthAccount account =
        OAuthAccount::fromJson(connectorsJson(R"({"id": "google:7", "provider": "google", "account_label": null})"));
    EXPECT_FALSE(account.accountLabel);
    EXPECT_TRUE(account.isGoogle());
    EXPECT_FALSE(OAuthAccount::fromJson(connectorsJson(R"({"id": "github:google:7"})")).isGoogle());
}

TEST(ConnectorRecords, FlagsAreSetOnlyByTheLiteralTrue)
{
    const WorkspaceConnection connection =
        WorkspaceConnection::fromJson(connectorsJson(R"({"connected": 1, "needs_reconnect": "true"})"));
    EXPECT_FALSE(connection.connected);
    EXPECT_FALSE(connection.needsReconnect);
    EXPECT_TRUE(WorkspaceConnection::fromJson(connectorsJson(R"({"connected": true})")).connected);

    const WorkspaceVendorTeams teams =
        WorkspaceVendorTeams::fromJson(connectorsJson(R"({"teams": [{"id": "a", "home": "true"}]})"));
    ASSERT_EQ(teams.teams.size(), 1);
    EXPECT_FALSE(teams.teams[0].home);
}

TEST(ConnectorRecords, PartsPrintEveryElementAndRefuseANonList)
{
    const WorkspaceConnection connection =
        WorkspaceConnection::fromJson(connectorsJson(R"({"vendor": "slack", "parts": ["a", 3, null]})"));
    EXPECT_EQ(connection.parts, (QStringList{"a", "3", "null"}));
    EXPECT_TRUE(WorkspaceConnection::fromJson(connectorsJson(R"({"parts": null})")).parts.isEmpty());
    EXPECT_THROW(WorkspaceConnection::fromJson(connectorsJson(R"({"parts": "sync"})")), RecordFormatError);
}

TEST(ConnectorRecords, ProviderOfVendor)
{
    EXPECT_EQ(WorkspaceConnection::providerOf(QStringLiteral("linear")), QStringLiteral("linear_app"));
    EXPECT_EQ(WorkspaceConnection::providerOf(QStringLiteral("notion")), QStringLiteral("notion_app"));
    EXPECT_EQ(WorkspaceConnection::providerOf(QStringLiteral("slack")), QStringLiteral("slack_app"));
}

TEST(ConnectorRecords, VendorListsSkipNonObjectsAndRefuseNonLists)
{
    const WorkspaceVendorTeams teams =
        WorkspaceVendorTeams::fromJson(connectorsJson(R"({"vendor": "linear", "teams": ["x", {"id": "t1"}]})"));
    ASSERT_EQ(teams.teams.size(), 1);
    EXPECT_EQ(teams.teams[0].id, QStringLiteral("t1"));
    EXPECT_THROW(WorkspaceVendorTeams::fromJson(connectorsJson(R"({"teams": {}})")), RecordFormatError);
    EXPECT_THROW(WorkspaceVendorChannels::fromJson(connectorsJson(R"({"channels": 1})")), RecordFormatError);
    // An element of the right shape with a wrong-typed optional text still fails.
    EXPECT_THROW(WorkspaceVendorTeams::fromJson(connectorsJson(R"({"teams": [{"id": "t", "name": 1}]})")),
                 RecordFormatError);
}

TEST(ConnectorRecords, EveryRecordWritesAllKeysInOrderAndReadsBackEqual)
{
    const OAuthAccount account{"a1", "github", "octo", std::nullopt, "2024-01-01"};
    EXPECT_EQ(account.toJson().dump(),
              R"({"id":"a1","provider":"github","account_label":"octo","team_id":null,"invalid_at":"2024-01-01"})");
    EXPECT_EQ(OAuthAccount::fromJson(account.toJson()), account);

    const McpServer server{"s", "t", "Docs", "https://x", 4, std::nullopt, "e1", std::nullopt};
    EXPECT_EQ(server.toJson().dump(),
              R"({"id":"s","team_id":"t","server_name":"Docs","server_url":"https://x","tool_count":4,)"
              R"("last_error":null,"embed_id":"e1","embed_name":null})");
    EXPECT_EQ(McpServer::fromJson(server.toJson()), server);

    const WorkspaceConnection connection{"slack", "t", true, false, std::nullopt, "2024", {"sync", "home"}};
    EXPECT_EQ(connection.toJson().dump(),
              R"({"vendor":"slack","team_id":"t","connected":true,"needs_reconnect":false,)"
              R"("account_label":null,"connected_at":"2024","parts":["sync","home"]})");
    EXPECT_EQ(WorkspaceConnection::fromJson(connection.toJson()), connection);

    const WorkspaceVendorTeams teams{"linear", "t", {{"v1", "ENG", std::nullopt, "g1", true}}};
    EXPECT_EQ(teams.toJson().dump(),
              R"({"vendor":"linear","team_id":"t","teams":[{"id":"v1","key":"ENG","name":null,"group_id":"g1","home":true}]})");
    EXPECT_EQ(WorkspaceVendorTeams::fromJson(teams.toJson()), teams);

    const WorkspaceVendorChannels channels{"slack", "t", {{"c1", "general", "r1"}, {"c2", "random", std::nullopt}}};
    EXPECT_EQ(channels.toJson().dump(),
              R"({"vendor":"slack","team_id":"t","channels":[{"id":"c1","name":"general","room_id":"r1"},)"
              R"({"id":"c2","name":"random","room_id":null}]})");
    EXPECT_EQ(WorkspaceVendorChannels::fromJson(channels.toJson()), channels);

    ConnectorTool tool{"gmail.send", "Send", "Sends mail", false, ToolChoice::Auto, ToolChoice::Ask, true, false};
    EXPECT_EQ(tool.toJson().dump(),
              R"({"name":"gmail.send","title":"Send","description":"Sends mail","kind":"write","default":"auto",)"
              R"("setting":"ask","waivable":true,"team_confirm":false})");
    EXPECT_EQ(ConnectorTool::fromJson(tool.toJson()), tool);
}

TEST(ConnectorRecords, VendorTeamEdits)
{
    const WorkspaceVendorTeams teams{
        "linear", "t", {{"a", "A", std::nullopt, std::nullopt, true}, {"b", std::nullopt, std::nullopt, "g", false}}};
    EXPECT_EQ(teams.home()->id, QStringLiteral("a"));

    const WorkspaceVendorTeams moved = teams.withHome(QStringLiteral("b"));
    EXPECT_FALSE(moved.teams[0].home);
    EXPECT_TRUE(moved.teams[1].home);
    const WorkspaceVendorTeams none = teams.withHome(QStringLiteral("nobody"));
    EXPECT_FALSE(none.home());

    const WorkspaceVendorTeams refiled = teams.withTeam(teams.teams[1].filedIn(std::nullopt));
    EXPECT_FALSE(refiled.teams[1].groupId);
    EXPECT_EQ(refiled.teams[0], teams.teams[0]);
    EXPECT_EQ(teams.withTeam({"zz", std::nullopt, std::nullopt, "g", true}), teams);

    EXPECT_EQ(teams.teams[0].displayName(), QStringLiteral("A"));
    EXPECT_EQ(teams.teams[1].displayName(), QStringLiteral("b"));
    EXPECT_EQ((WorkspaceVendorTeam{"c", "K", "Name", std::nullopt, false}).displayName(), QStringLiteral("Name"));
}

TEST(ConnectorRecords, ChannelUpdatesReplaceOnlyPresentChannels)
{
    const WorkspaceVendorChannels channels{"slack", "t", {{"c1", "general", std::nullopt}, {"c2", "random", "r2"}}};
    const WorkspaceVendorChannels updated = channels.withChannels(
        {channels.channels[0].mirroredInto(QStringLiteral("r1")), {"c9", "new", std::nullopt},
         channels.channels[0].mirroredInto(QStringLiteral("second"))});
    ASSERT_EQ(updated.channels.size(), 2);
    EXPECT_EQ(updated.channels[0].roomId, QStringLiteral("r1"));
    EXPECT_EQ(updated.channels[1], channels.channels[1]);
    EXPECT_FALSE(channels.channels[1].mirroredInto(std::nullopt).roomId);
}

TEST(ConnectorRecords, ToolChoicesReadLenientlyPerKey)
{
    const ConnectorTool tool = ConnectorTool::fromJson(
        connectorsJson(R"({"name": 5, "kind": "READ", "default": "never", "setting": "sometimes", "waivable": 1})"));
    EXPECT_EQ(tool.name, QStringLiteral("5"));
    EXPECT_FALSE(tool.isRead);
    EXPECT_EQ(tool.defaultChoice, ToolChoice::Ask);
    EXPECT_FALSE(tool.setting);
    EXPECT_FALSE(tool.waivable);
    EXPECT_TRUE(ConnectorTool::fromJson(connectorsJson(R"({"kind": "read"})")).isRead);
    EXPECT_EQ(toolChoiceTryParse(QStringLiteral("auto")), ToolChoice::Auto);
    EXPECT_FALSE(toolChoiceTryParse(QStringLiteral("Auto")));
}

TEST(ConnectorRecords, ToolChoiceParsesOnlyItsOwnNamesAndLabelsInPickerOrder)
{
    const std::vector<std::pair<Json, std::optional<ToolChoice>>> cases{
        {Json("auto"), ToolChoice::Auto}, {Json("ask"), ToolChoice::Ask},     {Json("ASK"), std::nullopt},
        {Json(" auto"), std::nullopt},    {Json(""), std::nullopt},          {Json(1), std::nullopt},
        {Json(nullptr), std::nullopt},    {Json(true), std::nullopt},        {Json::array({"auto"}), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(toolChoiceTryParse(value), expected) << value.dump();
    ASSERT_EQ(toolChoices(), (QList<ToolChoice>{ToolChoice::Auto, ToolChoice::Ask}));
    EXPECT_EQ(toolChoiceLabel(ToolChoice::Auto), QStringLiteral("Always allow"));
    EXPECT_EQ(toolChoiceLabel(ToolChoice::Ask), QStringLiteral("Needs approval"));
}

ConnectorTool permissionTool(const char* name, ToolChoice byDefault, std::optional<ToolChoice> setting, bool waivable)
{
    ConnectorTool tool;
    tool.name = QString::fromLatin1(name);
    tool.defaultChoice = byDefault;
    tool.setting = setting;
    tool.waivable = waivable;
    return tool;
}

TEST(ConnectorRecords, PermissionPlanResetsOrOverridesOnlyWaivableToolsThatChange)
{
    const QList<ConnectorTool> tools = {
        permissionTool("autoDefault", ToolChoice::Auto, std::nullopt, true),
        permissionTool("askSetAuto", ToolChoice::Ask, ToolChoice::Auto, true),
        permissionTool("locked", ToolChoice::Auto, std::nullopt, false),
        permissionTool("alreadyAsk", ToolChoice::Auto, ToolChoice::Ask, true),
    };
    const ToolPermissionWrites toAsk(tools, ToolChoice::Ask);
    EXPECT_EQ(toAsk.choice, ToolChoice::Ask);
    ASSERT_EQ(toAsk.changed.size(), 2);
    EXPECT_EQ(toAsk.changed[0], tools[0]);
    EXPECT_EQ(toAsk.changed[1], tools[1]);
    EXPECT_EQ(toAsk.resetNames, QStringList{"askSetAuto"});
    EXPECT_EQ(toAsk.overrideNames, QStringList{"autoDefault"});
    EXPECT_TRUE(toAsk.needsWrite());

    const ToolPermissionWrites toAuto({tools[0]}, ToolChoice::Auto);
    EXPECT_TRUE(toAuto.changed.isEmpty());
    EXPECT_FALSE(toAuto.needsWrite());

    // A tool whose own setting overrides its default back to it is reset.
    const ToolPermissionWrites backToAuto({tools[3]}, ToolChoice::Auto);
    EXPECT_EQ(backToAuto.resetNames, QStringList{"alreadyAsk"});
    EXPECT_TRUE(backToAuto.overrideNames.isEmpty());
}

TEST(MarketplaceRecords, OffersAreDroppedWhenInactiveOrUnscopedAndLabelled)
{
    struct Case
    {
        const char* json;
        std::optional<ToolScope> scope; // none: dropped
        const char* label;
    };
    const Case cases[] = {
        {R"({"scope": "team", "amount": 120})", ToolScope::team, "120 credits"},
        {R"({"scope_type": "user", "amount": 0, "is_active": false})", std::nullopt, ""},
        {R"({"scope_type": "user", "amount": 0})", ToolScope::user, "Free"},
        {R"({"scope_type": "org", "scope": "user", "amount": 5})", std::nullopt, ""},
        {R"({"scope_type": null, "scope": "user", "amount": 9.7, "currency": "EUR"})", ToolScope::user, "9 EUR"},
        {R"({"scope": "Team", "amount": 3})", std::nullopt, ""},
        {R"({"is_active": "no", "scope": "team"})", ToolScope::team, "Free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<ToolOffer> offer = ToolOffer::fromJson(connectorsJson(c.json));
        ASSERT_EQ(offer.has_value(), c.scope.has_value());
        if (offer) {
            EXPECT_EQ(offer->scope, *c.scope);
            EXPECT_EQ(offer->label(), QString::fromLatin1(c.label));
        }
    }
    EXPECT_THROW(ToolOffer::fromJson(connectorsJson(R"({"scope": "team", "amount": "120"})")), RecordFormatError);

    const StoreTool tool = StoreTool::fromJson(connectorsJson(
        R"({"slug": "s", "offers": [{"scope": "org"}, "x", {"scope": "team", "amount": 4}, {"scope": "team", "amount": 8}]})"));
    ASSERT_EQ(tool.offers.size(), 2);
    EXPECT_EQ(tool.offerFor(ToolScope::team)->amount, 4);
    EXPECT_FALSE(tool.offerFor(ToolScope::user));
}

TEST(MarketplaceRecords, StoreToolReadsDefaultsAndRefusesWrongTypes)
{
    const StoreTool bare = StoreTool::fromJson(connectorsJson(R"({"integration": "plugin", "provides": ["logs", 1]})"));
    EXPECT_EQ(bare.integration, ToolIntegration::listing);
    EXPECT_EQ(bare.authType, QStringLiteral("none"));
    EXPECT_EQ(bare.authTypeLabel(), QStringLiteral("None required"));
    EXPECT_EQ(bare.provides, QStringList{"logs"});
    EXPECT_EQ(StoreTool::fromJson(Json::object()).integration, ToolIntegration::listing);
    EXPECT_EQ(StoreTool::fromJson(connectorsJson(R"({"integration": "native"})")).integration, ToolIntegration::native);
    EXPECT_EQ(StoreTool::fromJson(connectorsJson(R"({"auth_type": "dsn"})")).authTypeLabel(),
              QStringLiteral("Connection string"));

    for (const char* bad : {R"({"name": 3})", R"({"vendor": true})", R"({"provides": "logs"})",
                            R"({"offers": {}})", R"({"connection_methods": [{"kind": 1}]})", R"({"integration": 2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StoreTool::fromJson(connectorsJson(bad)), RecordFormatError);
    }
}

TEST(MarketplaceRecords, ConnectionFieldsAndConnectionsFallBack)
{
    const ConnectionMethod method = ConnectionMethod::fromJson(connectorsJson(
        R"({"kind": "http", "credential_fields": [{"name": "token"}, 7, {"name": "dsn", "label": "DSN", "type": "password"}]})"));
    ASSERT_EQ(method.credentialFields.size(), 2);
    EXPECT_EQ(method.credentialFields[0].label, QStringLiteral("token"));
    EXPECT_EQ(method.credentialFields[0].type, QStringLiteral("text"));
    EXPECT_EQ(method.credentialFields[1].label, QStringLiteral("DSN"));

    const ToolConnection bare = ToolConnection::fromJson(connectorsJson(R"({"scope": "TEAM"})"));
    EXPECT_TRUE(bare.usable);
    EXPECT_EQ(bare.scope, ToolScope::user);
    EXPECT_EQ(bare.method, QStringLiteral("api"));
    EXPECT_EQ(bare.status, QStringLiteral("pending"));
    EXPECT_EQ(ToolConnection::fromJson(connectorsJson(R"({"scope": "team", "usable": false})")).scope, ToolScope::team);
    EXPECT_THROW(ToolConnection::fromJson(connectorsJson(R"({"usable": "yes"})")), RecordFormatError);
}

TEST(MarketplaceRecords, AFilledFormSendsItsOwnFieldsSecretsAsTyped)
{
    const ConnectionMethod method = ConnectionMethod::fromJson(connectorsJson(
        R"({"kind": "http", "credential_fields": [{"name": "token"}, {"name": "dsn"}],
            "config_fields": [{"name": "host"}, {"name": "region"}]})"));
    const QHash<QString, QString> typed{{QStringLiteral("token"), QStringLiteral(" a b ")},
                                        {QStringLiteral("host"), QStringLiteral("  sentry.example.com ")},
                                        {QStringLiteral("stray"), QStringLiteral("x")}};
    EXPECT_EQ(method.credentialsFrom(typed), connectorsJson(R"({"token": " a b "})"));
    EXPECT_EQ(method.configFrom(typed), connectorsJson(R"({"host": "sentry.example.com"})"));
    EXPECT_EQ(method.configFrom({}), Json::object());
}

TEST(MarketplaceRecords, WrittenRecordsReadBackTheSame)
{
    const Json catalog = connectorsJson(R"({
        "id": "t1", "slug": "sentry", "name": "Sentry", "vendor": "Functional", "tagline": "Errors",
        "long_description": "Long", "category": null, "integration": "connector", "auth_type": "api_key",
        "coming_soon": true, "website_url": "https://s", "docs_url": null,
        "offers": [{"scope_type": "team", "amount": 10, "currency": "USD", "is_active": true}],
        "provides": ["error_tracking"],
        "connection_methods": [{"kind": "cli", "key": "k", "label": null,
                                "credential_fields": [{"name": "token", "help": "Paste it"}], "config_fields": []}]})");
    const Json written = StoreTool::fromJson(catalog).toJson();
    EXPECT_EQ(written.dump(),
              R"({"id":"t1","slug":"sentry","name":"Sentry","vendor":"Functional","tagline":"Errors",)"
              R"("long_description":"Long","category":null,"integration":"connector","auth_type":"api_key",)"
              R"("coming_soon":true,"website_url":"https://s","docs_url":null,)"
              R"("offers":[{"scope":"team","amount":10,"currency":"USD"}],"provides":["error_tracking"],)"
              R"("connection_methods":[{"kind":"cli","key":"k","label":null,)"
              R"("credential_fields":[{"name":"token","label":"token","type":"text","help":"Paste it"}],"config_fields":[]}]})");
    EXPECT_EQ(StoreTool::fromJson(written).toJson(), written);

    const Json connection = ToolConnection::fromJson(connectorsJson(
        R"({"id": "c", "display_name": "Sentry", "method": "cli", "status": "active", "scope": "team", "tool_slug": "sentry", "usable": false})")).toJson();
    EXPECT_EQ(connection.dump(),
              R"({"id":"c","display_name":"Sentry","method":"cli","status":"active","last_error_code":null,)"
              R"("scope":"team","tool_slug":"sentry","usable":false})");
    EXPECT_EQ(ToolConnection::fromJson(connection).toJson(), connection);
}

TEST(MarketplaceRecords, IntegrationTexts)
{
    EXPECT_EQ(toolIntegrationLabel(ToolIntegration::connector), QStringLiteral("Connector"));
    EXPECT_EQ(toolIntegrationDescription(ToolIntegration::listing),
              QStringLiteral("Track it as part of your company stack. No integration yet."));
    EXPECT_EQ(toolIntegrationFromString(std::nullopt), ToolIntegration::listing);
    EXPECT_EQ(toolIntegrationFromString(QStringLiteral("Native")), ToolIntegration::listing);
}

} // namespace
} // namespace tolvik
