#include "models/agents/own_assistant.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<OwnAssistant> OwnAssistant::fromJson(const Json& json)
{
    if (!json.is_object() || !json.contains("actor_id"))
        return std::nullopt;
    const Json& id = json["actor_id"];
    // Ids are text on the wire; a number is taken as its text, anything else is no id.
    QString actorId;
    if (id.is_string())
        actorId = id.get<QString>();
    else if (id.is_number_integer())
        actorId = displayText(id);
    if (actorId.isEmpty())
        return std::nullopt;
    OwnAssistant assistant;
    assistant.actorId = actorId;
    assistant.displayName = JsonRead::text(json, "display_name");
    if (const std::optional<QString> type = JsonRead::text(json, "agent_type"))
        assistant.agentType = *type;
    return assistant;
}

Json OwnAssistant::toJson() const
{
    Json json = Json::object();
    json["actor_id"] = actorId;
    if (displayName)
        json["display_name"] = *displayName;
    json["agent_type"] = agentType;
    return json;
}

} // namespace tolvik
