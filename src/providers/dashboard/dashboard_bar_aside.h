#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

namespace tolvik {

// The dashboard screen that wants the window's assistant bar aside, or none: the Needs-you
// screen while a card is open and Pulse while a post is in its reader, since the bar would cover
// their commands. Only the screen that set it clears it, so a screen going after its successor
// came leaves the successor's mark.
inline const Provider<ValueNotifier<const void*>> dashboardBarAsideProvider{
    "dashboardBarAsideProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<const void*>>(nullptr); }};

} // namespace tolvik
