#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <optional>

namespace tolvik {

// The provider id whose built-in connection runs now, or none. While it holds
// an id no second built-in connection starts, and that provider's buttons show busy.
using ConnectingConnectorNotifier = ValueNotifier<std::optional<QString>>;

extern const Provider<ConnectingConnectorNotifier> connectingConnectorProvider;

} // namespace tolvik
