#pragma once

#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/computed.h"

namespace tolvik {

// Whether the task list column is collapsed: "listCollapsed" of the user's
// synced "tasks.view-state".
extern const Computed<bool> taskListCollapsedProvider;

// Writes "listCollapsed" into the stored "tasks.view-state", keeping the rest of it.
void setTaskListCollapsed(SyncedPreferencesNotifier& store, bool collapsed);

} // namespace tolvik
