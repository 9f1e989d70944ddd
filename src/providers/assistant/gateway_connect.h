#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"

#include <memory>

namespace tolvik {

// The hook that runs a callback on every opening of the realtime gateway.
struct GatewayConnect
{
    GatewayConnectHook onOpen;
    // A hook is replaced only by an override, never compared.
    bool operator==(const GatewayConnect&) const { return true; }
};

// The window's account's gateway openings (signed out: none); tests override it with a hand-driven hook.
extern const Provider<ValueNotifier<GatewayConnect>> gatewayConnectProvider;

class StateContainer;
// The window's account's gateway reconnects (not its first opening); signed out, a hook that never
// runs. Read in a factory it is a dependency: the holder is rebuilt over the next account's.
GatewayConnectHook accountReconnectsOf(StateContainer& container);

class SessionHost;
// For a holder that lives as long as the window: the reconnects of whichever account the host
// holds now, followed across sign-ins and switches (none while signed out).
GatewayConnectHook followedAccountReconnects(SessionHost& host);

} // namespace tolvik
