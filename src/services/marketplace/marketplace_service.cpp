#include "services/marketplace/marketplace_service.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

Json marketplaceScopeBody(ToolScope scope, const std::optional<QString>& teamId)
{
    return Json{{"scope", toolScopeWire(scope)}, {"team_id", teamId ? Json(*teamId) : Json()}};
}

QList<StoreTool> marketplaceTools(const Json& reply)
{
    QList<StoreTool> tools;
    for (const Json& entry : JsonRead::objectList(jsonObject(reply), "tools"))
        tools.append(StoreTool::fromJson(entry));
    return tools;
}

} // namespace

QCoro::Task<MarketplacePage> MarketplaceService::getPurchases()
{
    const QString route = QStringLiteral("/marketplace/purchases");
    Json query = Json{{"cursor", nullptr}, {"limit", kPurchasesPageSize}};
    const Json reply = co_await _client.get(route, std::move(query));
    co_return MarketplacePage::fromJson(jsonObject(reply));
}

QCoro::Task<QList<StoreTool>> MarketplaceService::getToolCatalog()
{
    const QString route = QStringLiteral("/tools");
    const Json reply = co_await _client.get(route);
    co_return marketplaceTools(reply);
}

QCoro::Task<StoreTool> MarketplaceService::getTool(QString slug)
{
    const QString path = QStringLiteral("/tools/") + BackendJsonClient::pathPart(slug);
    const Json reply = co_await _client.get(path);
    co_return StoreTool::fromJson(jsonObject(reply));
}

QCoro::Task<QMap<QString, QString>> MarketplaceService::getToolCategories()
{
    if (_categories)
        co_return *_categories;
    const QString route = QStringLiteral("/tools/categories");
    const Json reply = co_await _client.get(route);
    QMap<QString, QString> names;
    for (const Json& entry : JsonRead::objectList(jsonObject(reply), "categories")) {
        const std::optional<QString> slug = JsonRead::text(entry, "slug");
        if (slug)
            names.insert(*slug, JsonRead::text(entry, "name").value_or(*slug));
    }
    _categories = names;
    co_return names;
}

QCoro::Task<QList<StoreTool>> MarketplaceService::getToolsInCategory(QString category)
{
    const QString route = QStringLiteral("/tools");
    Json query = Json{{"category", category}, {"limit", kCategoryToolsLimit}};
    const Json reply = co_await _client.get(route, std::move(query));
    co_return marketplaceTools(reply);
}

QCoro::Task<QMap<QString, QString>> MarketplaceService::getInstallations(ToolScope scope,
                                                                         std::optional<QString> teamId)
{
    const QString route = QStringLiteral("/tools/installations");
    const Json reply = co_await _client.get(route,
                                            marketplaceScopeBody(scope, teamId));
    QMap<QString, QString> installed;
    for (const Json& entry : JsonRead::objectList(jsonObject(reply), "tools")) {
        if (const std::optional<QString> slug = JsonRead::text(entry, "slug"))
            installed.insert(*slug, JsonRead::text(entry, "installation_id").value_or(QString()));
    }
    co_return installed;
}

QCoro::Task<ToolCharge> MarketplaceService::installTool(QString slug, ToolScope scope, std::optional<QString> teamId)
{
    const QString path = QStringLiteral("/tools/") + BackendJsonClient::pathPart(slug) + QStringLiteral("/install");
    const Json reply = co_await _client.post(path, marketplaceScopeBody(scope, teamId));
    ToolCharge charge;
    charge.charged = JsonRead::truncatedInteger(reply, "charged").value_or(0);
    charge.currency = JsonRead::text(reply, "currency");
    co_return charge;
}

QCoro::Task<void> MarketplaceService::uninstallTool(QString slug, ToolScope scope, std::optional<QString> teamId)
{
    const QString path = QStringLiteral("/tools/") + BackendJsonClient::pathPart(slug) + QStringLiteral("/uninstall");
    (void)co_await _client.post(path, marketplaceScopeBody(scope, teamId));
}

QCoro::Task<QList<ToolConnection>> MarketplaceService::getConnections(std::optional<QString> teamId)
{
    const QString route = QStringLiteral("/tools/connections");
    Json query = Json{{"team_id", teamId ? Json(*teamId) : Json()}};
    const Json reply = co_await _client.get(route, std::move(query));
    QList<ToolConnection> connections;
    for (const Json& entry : JsonRead::objectList(jsonObject(reply), "connections"))
        connections.append(ToolConnection::fromJson(entry));
    co_return connections;
}

QCoro::Task<bool> MarketplaceService::createConnection(QString installationId, QString displayName, QString driver,
                                                       Json credentials, Json config,
                                                       std::optional<QString> returnRoomId)
{
    Json body{{"installation_id", installationId},
              {"display_name", displayName},
              {"driver", driver},
              {"credentials", std::move(credentials)},
              {"config", std::move(config)},
              {"return_room_id", returnRoomId ? Json(*returnRoomId) : Json()}};
    const QString route = QStringLiteral("/tools/connections");
    const Json reply = co_await _client.post(route, std::move(body));
    co_return JsonRead::boolean(reply, "resumed").value_or(false);
}

QCoro::Task<void> MarketplaceService::deleteConnection(QString connectionId)
{
    const QString route = QStringLiteral("/tools/connections/");
    (void)co_await _client.del(route + BackendJsonClient::pathPart(connectionId));
}

} // namespace tolvik
