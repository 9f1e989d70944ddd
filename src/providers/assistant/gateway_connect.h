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

// ChatGateway::instance().onOpen; tests override it with a hand-driven hook.
extern const Provider<ValueNotifier<GatewayConnect>> gatewayConnectProvider;

} // namespace tolvik
