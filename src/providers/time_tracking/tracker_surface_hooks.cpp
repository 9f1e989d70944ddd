#include "providers/time_tracking/tracker_surface_hooks.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<HooksHolder<TrackerSurfaceHooks>> trackerSurfaceHooksProvider{
    "trackerSurfaceHooksProvider", [](StateContainer&) { return std::make_unique<HooksHolder<TrackerSurfaceHooks>>(); }};

} // namespace tolvik
