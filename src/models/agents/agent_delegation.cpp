#include "models/agents/agent_delegation.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"

#include <QStringList>

namespace tolvik {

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
    out.agentType = readString(*delegation, {"agent_type"});
    if (const auto status = JsonRead::text(*delegation, "status"); status && knownStatuses.contains(*status))
        out.status = status;
    out.threadRoomId = readString(*delegation, {"thread_room_id"});
    out.parentRunId = readString(*delegation, {"parent_run_id"});
    return out;
}

} // namespace tolvik
