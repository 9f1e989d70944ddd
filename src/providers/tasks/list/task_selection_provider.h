#pragma once

#include "models/tasks/records/task.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class TaskNotifier;

// Whether the list is in selection mode and which task ids are ticked.
struct TaskSelectionState
{
    bool active = false;
    QSet<QString> ids;

    TaskSelectionState copyWith(std::optional<bool> active = std::nullopt,
                                std::optional<QSet<QString>> ids = std::nullopt) const;
    bool operator==(const TaskSelectionState&) const = default;
};

// The window's task selection. Lives as long as the window's state container, so a selection
// survives switching views.
class TaskSelectionNotifier final : public StateNotifier<TaskSelectionState>
{
public:
    TaskSelectionNotifier() : StateNotifier(TaskSelectionState{}) {}

    // Ticks or unticks the id; turns selection mode on.
    void toggle(const QString& taskId);
    // On keeps the ids; off clears them too.
    void setActive(bool active);
    // Selection mode on with exactly these ids.
    void selectAll(const QStringList& taskIds);
    // No ids; the mode stays as it is.
    void clear();
    void reset();
};

extern const Provider<TaskSelectionNotifier> taskSelectionProvider;

// ---- bulk actions ----

// The shown tasks a bulk action may touch: editable by the user and not mirrored from an outside
// tracker, in list order.
QList<Task> taskBulkEligible(const QList<Task>& shown, const std::function<bool(const Task&)>& canEdit);
// Whether the window's user may edit a task, by the rules as they stand now (read once).
std::function<bool(const Task&)> taskEditRulesNow(StateContainer& window);
// The eligible ids that are selected, in list order; other selected ids are ignored.
QStringList taskBulkActedOnIds(const QList<Task>& eligible, const QSet<QString>& selected);
// "Updated 3 tasks", "Deleted 1 task", "Deleted 3 tasks, 1 failed".
QString taskBulkReport(const QString& verb, int successes, int attempts);
// "Delete 1 task?", "Delete 4 tasks?".
QString taskBulkDeleteTitle(int count);

namespace task_bulk_messages {
inline constexpr char updated[] = "Updated";
inline constexpr char deleted[] = "Deleted";
inline constexpr char updateFailed[] = "Could not update the selected tasks";
inline constexpr char deleteFailed[] = "Could not delete the selected tasks";
inline constexpr char deleteMessage[] = "Subtasks are deleted too.";
} // namespace task_bulk_messages

// How one bulk action went: how many of the ids the store took.
struct TaskBulkOutcome
{
    int successes = 0;
    int attempts = 0;
};

// Sets the status of every id at once through the store, silently, and waits for all of them.
// When any write raises, the first failure reaches the caller after all have finished.
[[nodiscard]] QCoro::Task<TaskBulkOutcome> taskBulkSetStatus(TaskNotifier& store, QStringList taskIds,
                                                             TaskStatus status);
// Deletes every id at once through the store, silently, the same way.
[[nodiscard]] QCoro::Task<TaskBulkOutcome> taskBulkDelete(TaskNotifier& store, QStringList taskIds);

// Puts the tasks into the cycle `chosen` (none: out of any cycle): the tasks are taken in groups
// by the cycle they are in now, and a group already there is left alone. Stops at the first
// failed group; true when every group went.
[[nodiscard]] QCoro::Task<bool> taskBulkMoveToCycle(StateContainer& window, QList<Task> tasks,
                                                    std::optional<QString> chosen);

// ---- end of bulk actions ----

} // namespace tolvik
