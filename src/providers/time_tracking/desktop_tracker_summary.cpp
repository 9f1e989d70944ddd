#include "providers/time_tracking/desktop_tracker_summary.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/tracker_view_builder.h"

namespace tolvik {

TrackerSummary desktopTrackerSummary(const DesktopTrackerState& state, const QList<Task>& tasks,
                                     const std::optional<TrackerStatus>& status,
                                     const QHash<QString, QString>& allocationTitles, qint64 workedBeforeSeconds,
                                     std::optional<Instant> manualSince)
{
    TrackerSummaryInputs inputs;
    inputs.running = state.running;
    inputs.paused = state.paused && state.enabled;
    inputs.attention = (status && !status->drafts.empty()) || state.syncProblem.has_value();
    inputs.now = state.now;
    inputs.workedBeforeSeconds = workedBeforeSeconds;
    inputs.manualSince = manualSince;
    // The tracker window's title rule, with the status line's own fallback.
    const TrackerTaskTitles titles(tasks, allocationTitles);
    inputs.titleOf = [&titles](const QString& taskId) { return titles.titleOf(taskId, QStringLiteral("a task")); };
    return trackerSummary(inputs);
}

} // namespace tolvik
