#include "providers/agents/pending_agent_turns_notifier.h"

#include "providers/state/state_container.h"

namespace tolvik {

void PendingAgentTurnsNotifier::clear()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    setState(PendingAgentTurnsState{});
}

void PendingAgentTurnsNotifier::onDispose()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
}

const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider{
    "pendingAgentTurnsProvider", [](StateContainer&) { return std::make_unique<PendingAgentTurnsNotifier>(); }};

} // namespace tolvik
