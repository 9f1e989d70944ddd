#include "models/agents/agent_delegation.h"

#include "utils/json/json_read.h"

#include <QStringList>

namespace tolvik {
namespace {

std::optional<QString> agentDelegationNonEmpty(const Json& object, std::string_view key)
{
    auto text = JsonRead::text(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<AgentDelegation> AgentDelegation::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* delegation = JsonRead::object(*metadata, "delegation");
    if (!delegation)
        return std::nullopt;
    static const QStringList knownStatuses{QStringLiteral("running"), QStringLiteral("completed"),
                                           QStringLiteral("failed"), QStringLiteral("cancelled"),
                                           QStringLiteral("timed_out")};
    AgentDelegation out;
    out.agentType = agentDelegationNonEmpty(*delegation, "agent_type");
    if (const auto status = JsonRead::text(*delegation, "status"); status && knownStatuses.contains(*status))
        out.status = status;
    out.threadRoomId = agentDelegationNonEmpty(*delegation, "thread_room_id");
    out.parentRunId = agentDelegationNonEmpty(*delegation, "parent_run_id");
    return out;
}

} // namespace tolvik
