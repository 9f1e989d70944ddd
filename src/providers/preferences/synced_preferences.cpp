#include "providers/preferences/synced_preferences.h"

#include "core/features/synced_preference_keys.h"

namespace tolvik {

SyncedPreferences SyncedPreferences::copyWith(std::optional<Json> nextValues, std::optional<bool> nextHydrated,
                                              std::optional<bool> nextSynced,
                                              std::optional<std::set<QString>> nextRefused) const
{
    SyncedPreferences next = *this;
    if (nextValues)
        next.values = std::move(*nextValues);
    if (nextHydrated)
        next.hydrated = *nextHydrated;
    if (nextSynced)
        next.synced = *nextSynced;
    if (nextRefused)
        next.refusedKeys = std::move(*nextRefused);
    return next;
}

bool sharesAnalytics(const SyncedPreferences& preferences)
{
    return synced_prefs::sharesAnalytics(preferences.userId, preferences.synced, preferences.values);
}

bool SyncedPreferences::operator==(const SyncedPreferences&) const = default;

} // namespace tolvik
