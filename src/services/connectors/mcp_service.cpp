#include "services/connectors/mcp_service.h"

#include "core/links/uri_encoding.h"
#include "models/common/record_json_lists.h"
#include "utils/json/json.h"

namespace tolvik {

QCoro::Task<QList<McpServer>> McpService::listServers(QString teamId)
{
    Json query = Json::object();
    query["team_id"] = teamId;
    const Json reply = jsonObject(co_await _client.get(QStringLiteral("/mcp/connections"), std::move(query)));
    co_return record_json::objectList(reply, "connections", &McpServer::fromJson);
}

QCoro::Task<McpServer> McpService::connectServer(QString apiKey, QString apiKeyHeader, QString serverName,
                                                 QString teamId, QString serverUrl)
{
    Json body = Json::object();
    body["team_id"] = teamId;
    body["server_name"] = serverName;
    body["server_url"] = serverUrl;
    body["transport_type"] = "http";
    if (!apiKey.isEmpty()) {
        body["api_key"] = apiKey;
        if (!apiKeyHeader.isEmpty())
            body["api_key_header"] = apiKeyHeader;
    }
    const Json reply = co_await _client.post(QStringLiteral("/mcp/connect"), std::move(body));
    co_return McpServer::fromJson(jsonObject(reply));
}

QCoro::Task<void> McpService::disconnectServer(McpServer server)
{
    const QString path = QStringLiteral("/mcp/disconnect/") + BackendJsonClient::pathPart(server.id)
        + QStringLiteral("?team_id=") + encodeQueryComponent(server.teamId);
    (void)co_await _client.post(path);
}

} // namespace tolvik
