#include "app_bootstrap/call_engine_ports.h"

#include "providers/calls/account_calls.h"
#include "services/calls/call_handoff_ports.h"
#include "core/calls/call_id.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/supabase_call_service.h"

namespace tolvik {

void installCallEnginePorts(std::function<AccountSession*()> session)
{
    CallHandoffPorts& ports = CallHandoffPorts::installed();
    if (!ports.cleanupOrphanedCallParticipation)
        ports.cleanupOrphanedCallParticipation = [session](std::function<CallSweepSignals()> signals)
            -> QCoro::Task<OrphanSweepOutcome> {
            AccountSession* current = session ? session() : nullptr;
            if (!current)
                co_return OrphanSweepOutcome{};
            co_return co_await accountCallsOf(*current).intents().cleanupOrphanedCallParticipation(std::move(signals));
        };
    if (!ports.releaseCallArtifacts)
        ports.releaseCallArtifacts = [session](QString callId) -> QCoro::Task<void> {
            if (AccountSession* current = session ? session() : nullptr)
                accountCallsOf(*current).teardown().releaseArtifacts(CallId::canonical(callId));
            co_return;
        };
}

} // namespace tolvik
