#include "services/session/account_calls.h"

#include "services/account/account_cleanup.h"
#include "services/calls/call_queue_service.h"
#include "services/calls/call_rings.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_state_sync.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/supabase_call_service.h"
#include "services/device/device_info_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/media/screen_recording_service.h"
#include "services/presence/active_presence_service.h"
#include "services/session/process_context.h"

namespace tolvik {

AccountCalls::AccountCalls(AccountSession& session)
{
    SupabaseCallService::Options options;
    options.userId = [userId = session.userId()]() -> std::optional<QString> { return userId; };
    options.transport = &session.process().transport;
    options.scheduler = &session.process().scheduler;
    options.clock = &session.process().clock;
    // The account's own token: an intent of this account never goes out under the next one's.
    if (const auto& token = session.credentials().currentToken)
        options.accessToken = token;
    // The account's own sign-in refreshes before an accept, never the process's.
    if (const auto& refreshed = session.credentials().refreshedToken) {
        options.refreshSession = [refreshed]() -> QCoro::Task<void> {
            const auto refresh = refreshed; // the frame's copy: the options may go meanwhile
            static_cast<void>(co_await refresh());
        };
    }
    // A hung-up or left call may ring again: the account's ring listener forgets its rings.
    AccountSession* owner = &session;
    options.clearRingDedup = [owner](const QString& callId) {
        SupabaseListenerService::of(*owner).clearCallInvitationDedup(callId);
    };
    _device = std::make_shared<DeviceInfoService>();
    options.installId = [device = _device]() -> QCoro::Task<std::optional<QString>> {
        const QString id = co_await device->getDeviceId();
        co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    _intents = std::make_unique<SupabaseCallService>(std::move(options));
    _queue = std::make_unique<CallQueueService>();

    _callState = std::make_unique<CallStateSyncService>();
    ChatInboxRouter* router = &session.inboxRouter();
    router->start(session.userId());
    _callState->start(session.userId(), [router](std::function<void(const QString&, const Json&)> sink) {
        return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                   [sink](const InboxEvent& event) { sink(event.kind, event.data); });
    });
    _callSignals = std::make_unique<CallSignalListener>();
    _callSignals->start(session.userId(), *_callState);

    SupabaseCallService* intents = _intents.get();
    ActivePresenceService* presence = &session.activePresence();
    CallTeardownCoordinator::Options teardown{session.process().scheduler, session.process().clock, {}, {}, {}, {}};
    teardown.hangUp = [intents](QString callId) { return intents->hangUpCallSession(std::move(callId)); };
    teardown.leave = [intents](QString callId) { return intents->leaveCallSession(std::move(callId)); };
    teardown.artifacts.leavePresence = [presence]() -> QCoro::Task<void> {
        presence->setInCall(false);
        co_return;
    };
    _teardown = std::make_unique<CallTeardownCoordinator>(std::move(teardown));
    // The screen recorder hears when this device's calls begin and end.
    _registry = std::make_unique<CallSessionRegistry>(
        session.process().clock, [recorder = session.process().screenRecorder](bool active) {
            if (recorder)
                recorder->setCallActive(active);
        });

    CallTeardownCoordinator* coordinator = _teardown.get();
    CallSessionRegistry* registry = _registry.get();
    _removers.push_back(session.teardown().add(AccountSlot::CallTeardownReset,
                                               [coordinator, registry](AccountSlotContext) -> QCoro::Task<void> {
        coordinator->reset();
        registry->clearAll();
        co_return;
    }));
    // The highest call signal seq this user saw goes with the account.
    Preferences* preferences = &session.process().preferences;
    _removers.push_back(session.teardown().add(AccountSlot::CallSequenceClear,
                                               [preferences, userId = session.userId()](AccountSlotContext) -> QCoro::Task<void> {
        SharedPrefsSeqStore(*preferences, userId).clear();
        co_return;
    }));
    CallStateSyncService* callState = _callState.get();
    _removers.push_back(session.teardown().add(AccountSlot::InboxRouterStop, [callState](AccountSlotContext) -> QCoro::Task<void> {
        callState->stop();
        co_return;
    }));
}

AccountCalls::~AccountCalls()
{
    for (const std::function<void()>& remove : _removers)
        remove();
}

SupabaseCallService& AccountCalls::intents() { return *_intents; }
CallQueueService& AccountCalls::queue() { return *_queue; }
CallStateSyncService& AccountCalls::callState() { return *_callState; }
CallSignalListener& AccountCalls::callSignals() { return *_callSignals; }
CallTeardownCoordinator& AccountCalls::teardown() { return *_teardown; }
CallSessionRegistry& AccountCalls::registry() { return *_registry; }

AccountCalls& accountCallsOf(AccountSession& session)
{
    if (AccountCalls* made = session.part<AccountCalls>())
        return *made;
    auto part = std::make_unique<AccountCalls>(session);
    AccountCalls& calls = *part;
    session.adopt(std::move(part));
    return calls;
}

} // namespace tolvik
