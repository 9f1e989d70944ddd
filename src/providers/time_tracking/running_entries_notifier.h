#pragma once

#include "models/time_tracking/time_entry.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <memory>
#include <vector>

namespace tolvik {

// The running time entries of the window's active workspace. Empty until
// time tracking feeds it (setRunning) as its clocks start and stop.
class RunningEntriesNotifier final : public StateNotifier<std::vector<TimeEntry>>
{
public:
    RunningEntriesNotifier() : StateNotifier(std::vector<TimeEntry>{}) {}

    void setRunning(std::vector<TimeEntry> entries) { setState(std::move(entries)); }
};

inline const Provider<RunningEntriesNotifier> runningInWorkspaceProvider{
    "runningInWorkspaceProvider", [](StateContainer&) { return std::make_unique<RunningEntriesNotifier>(); }};

} // namespace tolvik
