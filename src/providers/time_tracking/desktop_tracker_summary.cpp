#include "providers/time_tracking/desktop_tracker_summary.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"

namespace tolvik {

QString trackerTaskTitle(const QList<Task>& tasks, const QHash<QString, QString>& allocationTitles, const QString& taskId,
                         const QString& fallback)
{
    for (const Task& task : tasks)
        if (task->id == taskId)
            return task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
    if (const auto known = allocationTitles.constFind(taskId); known != allocationTitles.constEnd())
        return known->isEmpty() ? QStringLiteral("Untitled task") : *known;
    return fallback;
}

TrackerSummary desktopTrackerSummary(const DesktopTrackerState& state, const QList<Task>& tasks,
                                     const std::optional<TrackerStatus>& status,
                                     const QHash<QString, QString>& allocationTitles)
{
    TrackerSummaryInputs inputs;
    inputs.running = state.running;
    inputs.paused = state.paused && state.enabled;
    inputs.attention = (status && !status->drafts.empty()) || state.syncProblem.has_value();
    inputs.now = state.now;
    inputs.titleOf = [&tasks, &allocationTitles](const QString& taskId) {
        return trackerTaskTitle(tasks, allocationTitles, taskId, QStringLiteral("a task"));
    };
    return trackerSummary(inputs);
}

} // namespace tolvik
