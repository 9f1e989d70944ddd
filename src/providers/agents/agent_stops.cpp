#include "providers/agents/agent_stops.h"

#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/session/account_session.h"

#include <utility>

namespace tolvik {

QCoro::Task<void> stopRoomAgents(StateContainer& state, QString roomId)
{
    ApiService* api = &requireSession(state).api();
    return state.read(pendingAgentTurnsProvider).stopAll(std::move(roomId), [api](QString id) {
        return api->stopRoomAgents(std::move(id));
    });
}

QCoro::Task<bool> stopAgentRun(StateContainer& state, QString runId)
{
    return requireSession(state).api().stopAgentRun(std::move(runId));
}

} // namespace tolvik
