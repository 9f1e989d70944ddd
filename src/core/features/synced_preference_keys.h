#pragma once

#include "core/features/preference_parsers.h"
#include "core/preferences/synced_preference.h"

namespace tolvik {

// Keys owned by the settings sections and the workspace choice; the shared
// ones are declared once in synced_prefs.
inline const SyncedPreference<bool>& analyticsSharePreference()
{
    return synced_prefs::analyticsShare();
}

inline const SyncedPreference<bool>& calendarShareBusyPreference()
{
    static const SyncedPreference<bool> preference(QStringLiteral("calendar.share-busy"), true, &parseBool);
    return preference;
}

inline const SyncedPreference<QString>& activeWorkspacePreference()
{
    return synced_prefs::workspaceActive();
}

} // namespace tolvik
