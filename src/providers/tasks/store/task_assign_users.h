#pragma once

#include "models/tasks/records/task.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
struct User;

// How assigning chosen people to a task ended.
enum class TaskAssignOutcome {
    skipped,    // nobody chosen, or nobody signed in: nothing was sent
    assigned,   // every assignment stored
    someFailed, // at least one assignment was not stored; the room was left as it was
    failed,     // the assignments went through but the room could not be made or read
};

struct TaskAssignResult
{
    TaskAssignOutcome outcome = TaskAssignOutcome::skipped;
    QString failure; // the failure's text for `failed`
};

// Assigns `users` (in order, each with its chosen role, none without) to `task`, every one
// attempted; only when all are stored does the task's discussion room come to hold exactly the
// task's human assignees and its owner. A failed read of the assignments skips that room sync, so
// nobody is removed on a guess. `stillOpen` tells whether the caller still shows (the task list is
// reloaded only then).
[[nodiscard]] QCoro::Task<TaskAssignResult> assignUsersToTask(StateContainer& state, Task task, QList<User> users,
                                                              QHash<QString, std::optional<QString>> roles,
                                                              std::function<bool()> stillOpen);

// The snack bar text of a result for `count` chosen people; none for `skipped`.
std::optional<QString> taskAssignMessage(const TaskAssignResult& result, qsizetype count);

} // namespace tolvik
