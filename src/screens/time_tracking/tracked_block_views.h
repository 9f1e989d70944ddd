#pragma once

namespace tolvik {

class StateContainer;

// Lends the tracker's block details, sheet and time move to the wallet's tracked block rows
// (trackedBlockViewsProvider), which sit below this feature.
void installTrackedBlockViews(StateContainer& state);

} // namespace tolvik
