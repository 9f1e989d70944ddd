#include "app_bootstrap/window/desktop_tracker_binding.h"

#include "providers/state/state_container.h"
#include "providers/time_tracking/tracker_main_actions.h"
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
    // The tracker window's assistant actions run here; its channel reaches them once it exists.
    auto* actions = new TrackerMainActions(state, *wendo);
    actions->setObjectName(QStringLiteral("tracker_main_actions"));
    spawn(wendo->load(), "tracker wendo load");
}

TrackerMainActions* desktopTrackerActions(StateContainer& state)
{
    TrackerWendo* wendo = desktopTrackerWendo(state);
    return wendo ? wendo->findChild<TrackerMainActions*>(QStringLiteral("tracker_main_actions")) : nullptr;
}

TrackerWendo* desktopTrackerWendo(StateContainer& state)
{
    return state.findChild<TrackerWendo*>(QStringLiteral("tracker_wendo"), Qt::FindDirectChildrenOnly);
}

} // namespace tolvik
