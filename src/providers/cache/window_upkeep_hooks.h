#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

class StateContainer;

// What the window's layout upkeep takes from areas ranked above the caches', which the window's
// root installs: the main holders read again when the device comes back online, and the
// account's AI usage the cap is read from. Unset, no holder is read again and the usage read
// fails as signed out.
struct WindowUpkeepHooks
{
    std::function<void(StateContainer& state)> refreshHolders;
    std::function<QCoro::Task<Json>(StateContainer& state)> fetchAiUsage;
};

using WindowUpkeepHooksHolder = HooksHolder<WindowUpkeepHooks>;

extern const Provider<WindowUpkeepHooksHolder> windowUpkeepHooksProvider;

} // namespace tolvik
