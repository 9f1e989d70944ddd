#pragma once

#include "models/tasks/records/task.h"
#include "models/time_tracking/tracker_records.h"
#include "services/desktop_tracker/tracker_labels.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct DesktopTrackerState;

// The status line tray, menu bar and pill show for the tracker's state: task titles from the task
// list and the week's allocations ("a task" when neither knows it), and the needs-you mark when
// the server's last tracker status holds a draft or a sync problem waits.
TrackerSummary desktopTrackerSummary(const DesktopTrackerState& state, const QList<Task>& tasks,
                                     const std::optional<TrackerStatus>& status,
                                     const QHash<QString, QString>& allocationTitles = {},
                                     qint64 workedBeforeSeconds = 0, std::optional<Instant> manualSince = std::nullopt);

} // namespace tolvik
