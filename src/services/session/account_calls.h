#pragma once

#include "services/session/account_session.h"

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class CallQueueService;
class DeviceInfoService;
class CallSessionRegistry;
class CallSignalListener;
class CallStateSyncService;
class CallTeardownCoordinator;
class SupabaseCallService;

// The call objects one signed-in account keeps: its way to the backend's call intents with the
// creation it fired and the listeners of ended calls, and its waiting invitations. Made over its session at first use and
// destroyed with it, so a call fired by one account is never taken up by the next.
class AccountCalls final : public SessionPart
{
public:
    explicit AccountCalls(AccountSession& session);
    ~AccountCalls() override;
    AccountCalls(const AccountCalls&) = delete;
    AccountCalls& operator=(const AccountCalls&) = delete;

    SupabaseCallService& intents();
    CallQueueService& queue();
    // The account's realtime call events as typed deltas, following its inbox router from the start.
    CallStateSyncService& callState();
    // The busy signals of those events as CallSignals.
    CallSignalListener& callSignals();
    // The one owner of ending a call on this device; reset at sign-out.
    CallTeardownCoordinator& teardown();
    // Every call whose media is joined on this device; emptied at sign-out.
    CallSessionRegistry& registry();

private:
    std::shared_ptr<DeviceInfoService> _device;
    std::unique_ptr<SupabaseCallService> _intents;
    std::unique_ptr<CallQueueService> _queue;
    std::unique_ptr<CallStateSyncService> _callState;
    std::unique_ptr<CallSignalListener> _callSignals;
    std::unique_ptr<CallTeardownCoordinator> _teardown;
    std::unique_ptr<CallSessionRegistry> _registry;
    std::vector<std::function<void()>> _removers;
};

// The session's call objects, made on the first call.
AccountCalls& accountCallsOf(AccountSession& session);

} // namespace tolvik
