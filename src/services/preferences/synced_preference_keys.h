#pragma once

#include "services/preferences/synced_preference.h"

namespace tolvik {

// Keys owned by the settings sections and the workspace choice; other
// features declare theirs next to their own code.
inline const SyncedPreference<bool>& analyticsSharePreference()
{
    static const SyncedPreference<bool> preference(QStringLiteral("analytics.share"), true, &parseBool);
    return preference;
}

inline const SyncedPreference<bool>& calendarShareBusyPreference()
{
    static const SyncedPreference<bool> preference(QStringLiteral("calendar.share-busy"), true, &parseBool);
    return preference;
}

inline const SyncedPreference<QString>& activeWorkspacePreference()
{
    static const SyncedPreference<QString> preference(QStringLiteral("workspace.active"), QStringLiteral("personal"),
                                                      &parseNonEmptyString);
    return preference;
}

} // namespace tolvik
