#include "app_bootstrap/desktop_tracker_binding.h"

#include "providers/state/state_container.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "utils/async/spawn.h"

namespace tolvik {

void bindDesktopTracker(StateContainer& state)
{
    if (desktopTrackerWendo(state))
        return;
    // The tracker window refreshes through this callback once it exists; until then nothing shows the lines.
    auto* wendo = new TrackerWendo(state, [] {});
    wendo->setParent(&state);
    wendo->setObjectName(QStringLiteral("tracker_wendo"));
    spawn(wendo->load(), "tracker wendo load");
}

TrackerWendo* desktopTrackerWendo(StateContainer& state)
{
    return state.findChild<TrackerWendo*>(QStringLiteral("tracker_wendo"), Qt::FindDirectChildrenOnly);
}

} // namespace tolvik
