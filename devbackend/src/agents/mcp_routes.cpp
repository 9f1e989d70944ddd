// A workspace's custom MCP servers and the tools each connector offers.
// Servers are kept in the store's meta row "mcp_servers:<team>"; an API key is
// only noted as given, never kept or answered. Tool lists carry the user's
// approval overrides as each tool's "setting".
#include "api_context.h"
#include "json_util.h"
#include "store.h"
#include "tool_overrides.h"

#include <nlohmann/json.hpp>

#include <QUrl>
#include <QUuid>

#include <optional>

namespace tolvik::devbackend {

namespace {

Json mcpServers(Store& store, const QString& teamId)
{
    const std::optional<QString> text = store.meta(QStringLiteral("mcp_servers:") + teamId);
    std::optional<Json> json = text ? parseJson(text->toUtf8()) : std::nullopt;
    return json && json->is_array() ? *json : Json::array();
}

void mcpSetServers(Store& store, const QString& teamId, const Json& servers)
{
    store.setMeta(QStringLiteral("mcp_servers:") + teamId, QString::fromUtf8(dumpJson(servers)));
}

HttpResponse mcpNotInTeam()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace."),
                                   Json::object());
}

Json mcpPublicServer(const Json& stored)
{
    Json server = stored;
    server.erase("has_api_key");
    server.erase("api_key_header");
    return server;
}

// A tool under its approval name ("mcp_<connector>_<tool>"), with the choice
// the user's approval settings hold for it, if any.
Json mcpTool(const Json& overrides, const QString& owner, const char* name, const char* title, const char* kind,
             const char* fallback)
{
    const std::string full = "mcp_" + toStd(owner) + "_" + name;
    Json setting = nullptr;
    if (const auto stored = overrides.find(full); stored != overrides.end() && stored->is_string())
        setting = stored->get<std::string>() == "auto" ? "auto" : "ask";
    return Json{{"name", full},       {"title", title},      {"description", std::string(title) + "."},
                {"kind", kind},       {"default", fallback}, {"setting", setting},
                {"waivable", true},   {"team_confirm", false}};
}

// What a connector offers; none for a connector the stand-in does not know.
std::optional<Json> mcpConnectorTools(Store& store, const QString& connectorId, const QString& userId)
{
    const Json overrides = toolOverridesOf(store, userId);
    if (connectorId.startsWith(QLatin1String("mcp:"))) {
        const QString id = connectorId.mid(4);
        for (const auto& [team, role] : store.teamsOfUser(userId)) {
            for (const Json& server : mcpServers(store, team.id)) {
                if (!server.is_object() || server.value("id", "") != toStd(id))
                    continue;
                const QString owner = fromStd(server.value("server_name", std::string("server")));
                return Json::array({mcpTool(overrides, owner, "search", "Search", "read", "auto"),
                                    mcpTool(overrides, owner, "create_item", "Create item", "write", "ask")});
            }
        }
        return std::nullopt;
    }
    if (connectorId == u"github")
        return Json::array({mcpTool(overrides, connectorId, "list_issues", "List issues", "read", "auto"),
                            mcpTool(overrides, connectorId, "create_issue", "Create issue", "write", "ask"),
                            mcpTool(overrides, connectorId, "merge_pull_request", "Merge pull request", "write", "ask")});
    if (connectorId == u"slack")
        return Json::array({mcpTool(overrides, connectorId, "read_channel", "Read channel", "read", "auto"),
                            mcpTool(overrides, connectorId, "post_message", "Post message", "write", "ask")});
    if (connectorId == u"linear" || connectorId == u"google")
        return Json::array({mcpTool(overrides, connectorId, "search", "Search", "read", "auto"),
                            mcpTool(overrides, connectorId, "update", "Update", "write", "ask")});
    if (connectorId == u"notion_mcp")
        return Json::array({mcpTool(overrides, QStringLiteral("notion"), "search", "Search", "read", "auto"),
                            mcpTool(overrides, QStringLiteral("notion"), "update", "Update", "write", "ask")});
    return std::nullopt;
}

} // namespace

void registerMcpRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/mcp/connections"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!store.isTeamMember(teamId, user.userId))
            return mcpNotInTeam();
        Json list = Json::array();
        for (const Json& server : mcpServers(store, teamId))
            list.push_back(mcpPublicServer(server));
        return HttpResponse::json(200, Json{{"connections", list}});
    }));

    router.add("POST", QStringLiteral("/api/v1/mcp/connect"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (!store.isTeamMember(teamId, user.userId))
            return mcpNotInTeam();
        const QString name = jsonString(*body, "server_name").trimmed();
        const QUrl url(jsonString(*body, "server_url"), QUrl::StrictMode);
        if (name.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("server_name"), QStringLiteral("A name is required"),
                                            QStringLiteral("missing"));
        if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http"))
            return HttpResponse::fieldIssue(422, QStringLiteral("server_url"), QStringLiteral("Enter an http or https address"),
                                            QStringLiteral("url_parsing"));
        Json server{{"id", toStd(QStringLiteral("mcp-") + QUuid::createUuid().toString(QUuid::Id128).left(12))},
                    {"team_id", toStd(teamId)},
                    {"server_name", toStd(name)},
                    {"server_url", toStd(url.toString())},
                    {"tool_count", 2},
                    {"last_error", nullptr},
                    {"embed_id", nullptr},
                    {"embed_name", nullptr},
                    {"has_api_key", !jsonString(*body, "api_key").isEmpty()},
                    {"api_key_header", body->value("api_key_header", Json())}};
        Json servers = mcpServers(store, teamId);
        servers.push_back(server);
        mcpSetServers(store, teamId, servers);
        return HttpResponse::json(200, mcpPublicServer(server));
    }));

    router.add("POST", QStringLiteral("/api/v1/mcp/disconnect/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (!store.isTeamMember(teamId, user.userId))
            return mcpNotInTeam();
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        Json servers = mcpServers(store, teamId);
        const auto before = servers.size();
        servers.erase(std::remove_if(servers.begin(), servers.end(),
                                     [&id](const Json& server) { return server.is_object() && server.value("id", "") == id; }),
                      servers.end());
        if (servers.size() == before)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Server not found"), Json::object());
        mcpSetServers(store, teamId, servers);
        return HttpResponse::json(200, Json{{"disconnected", true}});
    }));

    router.add("GET", QStringLiteral("/api/v1/connectors/{connector}/tools"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<Json> tools =
            mcpConnectorTools(store, request.params.value(QStringLiteral("connector")), user.userId);
        if (!tools)
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Connector not found"), Json::object());
        return HttpResponse::json(200, Json{{"tools", *tools}});
    }));
}

} // namespace tolvik::devbackend
