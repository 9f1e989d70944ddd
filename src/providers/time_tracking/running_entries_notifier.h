#pragma once

#include "models/time_tracking/time_entry.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <vector>

namespace tolvik {

// The clocks that tick in the window's active workspace: the time tracking store's live
// clocks (liveClocks) of that workspace, set again whenever the store's running or tracking
// lists, the workspace or the personal team change.
class RunningEntriesNotifier final : public StateNotifier<std::vector<TimeEntry>>
{
public:
    RunningEntriesNotifier() : StateNotifier(std::vector<TimeEntry>{}) {}

    void setRunning(std::vector<TimeEntry> entries) { setState(std::move(entries)); }
};

extern const Provider<RunningEntriesNotifier> runningInWorkspaceProvider;

} // namespace tolvik
