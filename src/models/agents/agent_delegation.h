#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A run an agent handed to another agent, as recorded on the message that
// announces it (the "delegation" object of its metadata).
struct AgentDelegation
{
    std::optional<QString> agentType;    // non-empty
    std::optional<QString> status;       // "running", "completed", "failed", "cancelled" or "timed_out"
    std::optional<QString> threadRoomId; // non-empty
    std::optional<QString> parentRunId;  // non-empty

    // None without a "delegation" object; a status outside the five reads as none.
    static std::optional<AgentDelegation> fromMetadata(const Json* metadata);

    bool operator==(const AgentDelegation&) const = default;
};

} // namespace tolvik
