#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <optional>

namespace tolvik {

// The item "/share-compose" shows: the route's extra value, which the router
// does not carry beside the location. Set by whoever opens the route.
extern const Provider<ValueNotifier<std::optional<Json>>> shareComposeItemProvider;

} // namespace tolvik
