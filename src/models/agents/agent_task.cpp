#include "models/agents/agent_task.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

AgentTask AgentTask::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("AgentTask: not an object");
    const auto key = JsonRead::text(json, "id");
    if (!key)
        throw std::invalid_argument("AgentTask: \"id\" is not text");
    AgentTask record;
    record._id = *key;
    record._json = std::make_shared<const Json>(json);
    return record;
}

Json AgentTask::toJson() const
{
    return _json ? *_json : Json::object();
}

} // namespace tolvik
