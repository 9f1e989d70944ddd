#include "providers/tasks/list/task_list_collapsed_provider.h"

#include "models/tasks/list/task_view_state.h"

namespace tolvik {

const Computed<bool> taskListCollapsedProvider{"taskListCollapsedProvider", [](Watch& w) {
    return taskListCollapsedFromJson(taskViewStatePreference().read(w.watch(syncedPreferencesProvider).values));
}};

void setTaskListCollapsed(SyncedPreferencesNotifier& store, bool collapsed)
{
    const SyncedPreference<Json>& preference = taskViewStatePreference();
    store.write(preference, withTaskListCollapsed(store.read(preference), collapsed));
}

} // namespace tolvik
