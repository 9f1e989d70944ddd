#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

namespace tolvik {

// The Needs-you screen that has a card open, or none: the window's assistant bar stands aside
// while one is, since it would cover the card's commands. Only the screen that set it clears it,
// so a screen going after its successor came leaves the successor's mark.
inline const Provider<ValueNotifier<const void*>> needsYouCardOpenProvider{
    "needsYouCardOpenProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<const void*>>(nullptr); }};

} // namespace tolvik
