// A group of a workspace with its own assistant: what GET /api/v1/teams/{ws}/groups/{group}
// (group_routes.cpp) adds to the group, "wendo" ({"actor_id", "name", "brief", "can_configure"}
// or null) and "can_add_wendo".
//
// A group's assistant is the first workspace agent (configured_agent_routes.cpp) whose "team_id"
// is the group's id, so creating one with that team id gives the group its assistant. Members of
// the workspace may read the group; its members may add an assistant while it has none.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

std::optional<QString> groupWendoRole(Store& store, const QString& teamId, const QString& userId)
{
    return store.teamRole(teamId, userId);
}

std::optional<Json> groupWendoAgentOf(Store& store, const QString& groupId)
{
    const std::optional<QString> text = store.meta(QStringLiteral("configured_agents"));
    const std::optional<Json> agents = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!agents || !agents->is_object())
        return std::nullopt;
    for (const auto& [actorId, agent] : agents->items()) {
        if (agent.is_object() && !agent.value("archived", false) && jsonString(agent, "kind") == QLatin1String("workspace")
            && jsonString(agent, "team_id") == groupId)
            return agent;
    }
    return std::nullopt;
}

} // namespace

Json standInGroupWendo(ApiContext& context, const QString& groupId, const QString& userId)
{
    Store& store = context.store;
    const std::optional<QString> groupRole = groupWendoRole(store, groupId, userId);
    Json body = Json::object();
    const std::optional<Json> agent = groupWendoAgentOf(store, groupId);
    if (agent) {
        const bool canConfigure = jsonString(*agent, "owner_id") == userId
                                  || (groupRole && (*groupRole == QLatin1String("owner") || *groupRole == QLatin1String("admin")));
        Json wendo{{"actor_id", agent->value("actor_id", "")},
                   {"name", agent->value("display_name", "")},
                   {"can_configure", canConfigure}};
        const QString brief = jsonString(*agent, "brief");
        wendo["brief"] = brief.isEmpty() ? Json() : Json(toStd(brief));
        body["wendo"] = wendo;
    } else {
        body["wendo"] = nullptr;
    }
    body["can_add_wendo"] = !agent && groupRole.has_value();
    return body;
}

} // namespace tolvik::devbackend
