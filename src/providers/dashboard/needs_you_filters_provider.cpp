#include "providers/dashboard/needs_you_filters_provider.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"

namespace tolvik {

const SyncedPreference<NeedsYouFilters>& needsYouFiltersPreference()
{
    static const SyncedPreference<NeedsYouFilters> preference(QStringLiteral("dashboard.needs-you.filters"),
                                                              NeedsYouFilters{}, &NeedsYouFilters::tryParse);
    return preference;
}

const Computed<NeedsYouFilters> needsYouFiltersProvider{
    "needsYouFiltersProvider",
    [](Watch& w) { return needsYouFiltersPreference().read(w.watch(syncedPreferencesProvider).values); }};

void saveNeedsYouFilters(StateContainer& state, const NeedsYouFilters& filters)
{
    state.read(syncedPreferencesProvider).write(needsYouFiltersPreference(), filters.toJson());
}

} // namespace tolvik
