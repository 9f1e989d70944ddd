#include "providers/connector_actions/connecting_connector_provider.h"

#include "providers/state/state_container.h"

#include <memory>

namespace tolvik {

const Provider<ConnectingConnectorNotifier> connectingConnectorProvider{
    "connectingConnectorProvider", [](StateContainer&) { return std::make_unique<ConnectingConnectorNotifier>(); }};

} // namespace tolvik
