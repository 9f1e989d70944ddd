#pragma once

#include "models/agents/agent_activity.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// The lead of a room's agent activity: its phase and its first agent's name.
struct RoomAgentStatus
{
    std::optional<QString> name;
    AgentPhase status = AgentPhase::working;
    bool operator==(const RoomAgentStatus&) const = default;
};

// Keyed by one room id or several joined with "," (the empty key: no room).
// The first group of the rooms' agent activity (expected turns and live
// replies together), or none; computed again when a reply turns stale.
extern const FamilyProvider<ComputedNotifier<std::optional<AgentActivity>>, QString> agentActivityProvider;
// The same rooms' lead phase and agent name, or none.
extern const FamilyProvider<ComputedNotifier<std::optional<RoomAgentStatus>>, QString> roomAgentStatusProvider;

} // namespace tolvik
