#include "providers/chat/rooms/call_notifier.h"

#include <memory>

namespace tolvik {

void CallNotifier::setCallState(CallState callState)
{
    CallHolderState next = state();
    next.callState = std::move(callState);
    setState(std::move(next));
}

void CallNotifier::setSessionId(std::optional<QString> sessionId)
{
    CallHolderState next = state();
    next.sessionId = std::move(sessionId);
    setState(std::move(next));
}

const Provider<CallNotifier> callNotifierProvider{
    "callNotifierProvider", [](StateContainer&) { return std::make_unique<CallNotifier>(); }};

const Computed<CallState> callStateProvider{
    "callStateProvider", [](Watch& w) { return w.watch(callNotifierProvider).callState; }};

const Computed<std::optional<QString>> callSessionIdProvider{
    "callSessionIdProvider", [](Watch& w) { return w.watch(callNotifierProvider).sessionId; }};

} // namespace tolvik
