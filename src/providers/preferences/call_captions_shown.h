#pragma once

#include "providers/state/computed.h"

namespace tolvik {

// Captions are shown when live captions are available and the synced "calls.captions" (default
// true) is on.
extern const Computed<bool> callCaptionsShownProvider;

} // namespace tolvik
