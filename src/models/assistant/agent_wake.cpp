#include "models/assistant/agent_wake.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

AgentWake AgentWake::fromJson(const Json& json)
{
    AgentWake wake;
    if (!json.is_object())
        return wake;
    wake.when = JsonRead::text(json, "when").value_or(QString());
    wake.notWhen = JsonRead::text(json, "not_when").value_or(QString());
    return wake;
}

Json AgentWake::toJson() const
{
    Json json = Json::object();
    json["when"] = when;
    json["not_when"] = notWhen;
    return json;
}

bool AgentWake::isValid() const
{
    return !isTooLong(when) && !isTooLong(notWhen);
}

bool AgentWake::sameAs(const AgentWake& other) const
{
    return when.trimmed() == other.when.trimmed() && notWhen.trimmed() == other.notWhen.trimmed();
}

} // namespace tolvik
