#pragma once

#include "models/agents/agent_activity.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// What the agents of a room (or of several room ids joined with ",") are
// doing now, or none. The agent-turns feature keeps it current; readers such
// as thread list rows only show it.
using AgentActivityHolder = ValueNotifier<std::optional<AgentActivity>>;
inline const FamilyProvider<AgentActivityHolder, QString> agentActivityProvider{
    "agentActivityProvider", [](StateContainer&, const QString&) { return std::make_unique<AgentActivityHolder>(); }};

} // namespace tolvik
