#include "providers/cache/window_upkeep_hooks.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<WindowUpkeepHooksHolder> windowUpkeepHooksProvider{
    "windowUpkeepHooksProvider", [](StateContainer&) { return std::make_unique<WindowUpkeepHooksHolder>(); }};

} // namespace tolvik
