#pragma once

#include "models/sharing/access_level.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <memory>
#include <optional>

namespace tolvik {

// The item whose access the linked-work column shows instead of its linked
// work; none at first. Lives as long as the window's state.
inline const Provider<ValueNotifier<std::optional<AccessTarget>>> accessPaneTargetProvider{
    "accessPaneTargetProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<AccessTarget>>>(std::nullopt); }};

} // namespace tolvik
