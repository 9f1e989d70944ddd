#include "providers/time_tracking/time_tracking_provider.h"

#include "providers/time_tracking/running_entries_notifier.h"

#include <algorithm>

namespace tolvik {

bool TimeTrackingState::isLive(const QString& taskId) const
{
    if (taskId.isEmpty())
        return false;
    return std::any_of(running.begin(), running.end(),
                       [&taskId](const TimeEntry& entry) { return entry.covers(taskId); });
}

const Computed<TimeTrackingState> timeTrackingProvider{"timeTrackingProvider", [](Watch& w) {
    return TimeTrackingState{w.watch(runningInWorkspaceProvider)};
}};

} // namespace tolvik
