#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// What the tasks shell remembers between location changes: the task id last
// seen in its path, and whether to switch to the split view now.
struct TaskViewSyncState
{
    std::optional<QString> openTaskId;
    bool showSplit = false;

    bool operator==(const TaskViewSyncState&) const = default;
};

// The next state after a location change: a task page opened on a desktop-wide
// window switches to the split view once per task (when `shouldSplit`); the
// same task again, a narrow window or a path without a task changes nothing.
TaskViewSyncState taskViewSyncStep(const std::optional<QString>& rememberedTaskId,
                                   const std::optional<QString>& pathTaskId, bool isDesktopWidth, bool shouldSplit);

// The key of the older per-device copy of a user's view state.
QString legacyTaskViewStateKey(const QString& userId);
// The older per-device copy as an object; none when absent, empty, not JSON or
// not an object. Never fails.
QCoro::Task<std::optional<Json>> readLegacyTaskViewState(Preferences& preferences, QString userId);
// Removes the older copy; never fails.
QCoro::Task<void> clearLegacyTaskViewState(Preferences& preferences, QString userId);

} // namespace tolvik
