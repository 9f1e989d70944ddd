#pragma once

#include "models/time_tracking/time_entry.h"
#include "providers/state/computed.h"

#include <QString>

#include <vector>

namespace tolvik {

// What the task screens read of time tracking: the entries that run now in the window's
// workspace. Deliberately the least it can be: it says which tasks have a live timer and
// nothing of durations, totals or editing, which time tracking adds when it grows this state.
struct TimeTrackingState
{
    std::vector<TimeEntry> running;

    // A running or tracking entry exists for the task.
    bool isLive(const QString& taskId) const;

    bool operator==(const TimeTrackingState&) const = default;
};

// Follows runningInWorkspaceProvider.
extern const Computed<TimeTrackingState> timeTrackingProvider;

} // namespace tolvik
