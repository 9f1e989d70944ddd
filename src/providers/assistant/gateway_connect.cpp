#include "providers/assistant/gateway_connect.h"

namespace tolvik {

const Provider<ValueNotifier<GatewayConnect>> gatewayConnectProvider{
    "gatewayConnectProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<GatewayConnect>>(GatewayConnect{&chatGatewayOnOpenHook});
    }};

} // namespace tolvik
