#include "providers/calls/account_calls.h"

#include "providers/session/account_session_provider.h"
#include "services/calls/call_queue_service.h"
#include "services/calls/supabase_call_service.h"
#include "services/session/process_context.h"

namespace tolvik {

AccountCalls::AccountCalls(AccountSession& session)
{
    SupabaseCallService::Options options;
    options.userId = [userId = session.userId()]() -> std::optional<QString> { return userId; };
    options.transport = &session.process().transport;
    options.scheduler = &session.process().scheduler;
    options.clock = &session.process().clock;
    _intents = std::make_unique<SupabaseCallService>(std::move(options));
    _queue = std::make_unique<CallQueueService>();
}

AccountCalls::~AccountCalls() = default;

SupabaseCallService& AccountCalls::intents() { return *_intents; }
CallQueueService& AccountCalls::queue() { return *_queue; }

AccountCalls& accountCallsOf(AccountSession& session)
{
    if (AccountCalls* made = session.part<AccountCalls>())
        return *made;
    auto part = std::make_unique<AccountCalls>(session);
    AccountCalls& calls = *part;
    session.adopt(std::move(part));
    return calls;
}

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

} // namespace tolvik
