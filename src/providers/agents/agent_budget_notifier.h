#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QMap>
#include <QString>

namespace tolvik {

// Agent turns used per room in the current session.
using AgentBudgetState = QMap<QString, int>;

class AgentBudgetNotifier final : public StateNotifier<AgentBudgetState>
{
public:
    AgentBudgetNotifier() : StateNotifier(AgentBudgetState{}) {}

    void clear() { setState(AgentBudgetState{}); }
};

inline const Provider<AgentBudgetNotifier> agentBudgetProvider{
    "agentBudgetProvider", [](StateContainer&) { return std::make_unique<AgentBudgetNotifier>(); }};

} // namespace tolvik
