#include "services/marketplace/marketplace_service.h"

#include "models/common/record_json.h"
#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

Json marketplaceScopeBody(ToolScope scope, const std::optional<QString>& teamId)
{
    return Json{{"scope", toolScopeWire(scope)}, {"team_id", teamId ? Json(*teamId) : Json()}};
}

// The objects of the answer's list `key`; a present value that is not a list fails the call.
std::vector<Json> marketplaceAnswerList(const Json& reply, std::string_view key)
{
    const Json& answer = jsonObject(reply);
    const Json* list = JsonRead::field(answer, key);
    if (list && !list->is_array())
        throw JsonFormatError("expected a JSON list for \"" + std::string(key) + "\"");
    return list ? JsonRead::objectList(*list) : std::vector<Json>();
}

} // namespace

QList<StoreTool> MarketplaceService::readTools(const Json& reply)
{
    QList<StoreTool> tools;
    for (const Json& entry : marketplaceAnswerList(reply, "tools"))
        tools.append(StoreTool::fromJson(entry));
    return tools;
}

QMap<QString, QString> MarketplaceService::readCategories(const Json& reply)
{
    QMap<QString, QString> names;
    for (const Json& entry : marketplaceAnswerList(reply, "categories")) {
        // An entry without a slug names no category.
        if (JsonRead::field(entry, "slug"))
            names.insert(record_json::textForm(entry, "slug"), record_json::textForm(entry, "name"));
    }
    return names;
}

QMap<QString, QString> MarketplaceService::readInstallations(const Json& reply)
{
    QMap<QString, QString> installed;
    for (const Json& entry : marketplaceAnswerList(reply, "tools")) {
        if (const std::optional<QString> slug = JsonRead::text(entry, "slug"))
            installed.insert(*slug, record_json::textForm(entry, "installation_id"));
    }
    return installed;
}

ToolCharge MarketplaceService::readCharge(const Json& reply)
{
    const Json& answer = jsonObject(reply);
    ToolCharge charge;
    charge.charged = JsonRead::truncatedInteger(answer, "charged").value_or(0);
    charge.currency = JsonRead::text(answer, "currency");
    return charge;
}

QList<ToolConnection> MarketplaceService::readConnections(const Json& reply)
{
    QList<ToolConnection> connections;
    for (const Json& entry : marketplaceAnswerList(reply, "connections"))
        connections.append(ToolConnection::fromJson(entry));
    return connections;
}

bool MarketplaceService::readResumed(const Json& reply)
{
    return record_json::trueOnly(jsonObject(reply), "resumed");
}

QCoro::Task<MarketplacePage> MarketplaceService::getPurchases()
{
    const QString route = QStringLiteral("/marketplace/purchases");
    Json query = Json{{"cursor", nullptr}, {"limit", kPurchasesPageSize}};
    Json reply = co_await _client.get(route, std::move(query));
    auto reading = readObjectOnPool(std::move(reply), [](const Json& answer) { return MarketplacePage::fromJson(answer); });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<StoreTool>> MarketplaceService::getToolCatalog()
{
    const QString route = QStringLiteral("/tools");
    Json reply = co_await _client.get(route);
    // Read and freed on the pool with the whole answer.
    auto reading = runOnPool([reply = std::move(reply)] { return readTools(reply); });
    co_return co_await std::move(reading);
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
    // Callers that ask while the first read is in the air share it.
    co_return co_await _categoriesFlight->run([this] { return readToolCategories(); });
}

QCoro::Task<QMap<QString, QString>> MarketplaceService::readToolCategories()
{
    const AliveGuard alive = _alive.guard();
    const QString route = QStringLiteral("/tools/categories");
    Json reply = co_await _client.get(route);
    auto reading = runOnPool([reply = std::move(reply)] { return readCategories(reply); });
    QMap<QString, QString> names = co_await std::move(reading);
    if (alive.isAlive())
        _categories = names;
    co_return names;
}

QCoro::Task<QList<StoreTool>> MarketplaceService::getToolsInCategory(QString category)
{
    const QString route = QStringLiteral("/tools");
    Json query = Json{{"category", category}, {"limit", kCategoryToolsLimit}};
    Json reply = co_await _client.get(route, std::move(query));
    // Read and freed on the pool with the whole answer.
    auto reading = runOnPool([reply = std::move(reply)] { return readTools(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<QMap<QString, QString>> MarketplaceService::getInstallations(ToolScope scope,
                                                                         std::optional<QString> teamId)
{
    const QString route = QStringLiteral("/tools/installations");
    Json reply = co_await _client.get(route, marketplaceScopeBody(scope, teamId));
    auto reading = runOnPool([reply = std::move(reply)] { return readInstallations(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<ToolCharge> MarketplaceService::installTool(QString slug, ToolScope scope, std::optional<QString> teamId)
{
    const QString path = QStringLiteral("/tools/") + BackendJsonClient::pathPart(slug) + QStringLiteral("/install");
    const Json reply = co_await _client.post(path, marketplaceScopeBody(scope, teamId));
    co_return readCharge(reply);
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
    co_return readConnections(reply);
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
    co_return readResumed(reply);
}

QCoro::Task<void> MarketplaceService::deleteConnection(QString connectionId)
{
    const QString route = QStringLiteral("/tools/connections/");
    (void)co_await _client.del(route + BackendJsonClient::pathPart(connectionId));
}

} // namespace tolvik
