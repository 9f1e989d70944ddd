#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"

#include <functional>

namespace tolvik {

// What the window's screens reach of the tracker's surfaces; installed by the tracker's binding.
struct TrackerSurfaceHooks
{
    std::function<void()> openTracker; // the tracker window; unset: nothing to open
};

extern const Provider<HooksHolder<TrackerSurfaceHooks>> trackerSurfaceHooksProvider;

} // namespace tolvik
