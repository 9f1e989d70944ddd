#include "providers/calls/account_calls.h"

#include "providers/calls/call_overlay_controller.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/supabase_call_service.h"

#include <QPointer>

namespace tolvik {

SupabaseCallService* callIntentsOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &accountCallsOf(*session).intents() : nullptr;
}

CallQueueService* callQueueOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &accountCallsOf(*session).queue() : nullptr;
}

CallOverlayPorts windowCallOverlayPorts(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    CallOverlayPorts ports;
    ports.joinCall = [container](QString sessionId) -> QCoro::Task<std::optional<Json>> {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        if (!session)
            co_return std::nullopt;
        co_return co_await accountCallsOf(*session).intents().joinCallV2(std::move(sessionId));
    };
    ports.hasActiveSessions = [container] {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        return session && !accountCallsOf(*session).registry().sessions().isEmpty();
    };
    ports.toggleVideo = [container](QString sessionId) -> QCoro::Task<std::optional<bool>> {
        AccountSession* session = container ? sessionOf(*container) : nullptr;
        if (!session)
            co_return std::nullopt;
        co_return co_await accountCallsOf(*session).registry().toggleVideoFromBubble(std::move(sessionId));
    };
    return ports;
}

} // namespace tolvik
