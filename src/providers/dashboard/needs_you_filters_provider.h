#pragma once

#include "core/preferences/synced_preference.h"
#include "models/dashboard/needs_you_filters.h"
#include "providers/state/computed.h"

namespace tolvik {

class StateContainer;

// "dashboard.needs-you.filters": read leniently, the default is {}.
const SyncedPreference<NeedsYouFilters>& needsYouFiltersPreference();
// The current filters, following the synced store (this device or another).
extern const Computed<NeedsYouFilters> needsYouFiltersProvider;
// Writes at once through the synced store, which mirrors and sends it.
void saveNeedsYouFilters(StateContainer& state, const NeedsYouFilters& filters);

} // namespace tolvik
