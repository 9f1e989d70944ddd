#pragma once

#include "models/tasks/records/task.h"
#include "providers/tasks/store/task_notifier.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvik {

// Pure changes of a task store's state: no clock, no I/O, the input never touched.

// The root and every task held (in `tasks` or a child list) whose parents all lie in the
// subtree: a child that also has a parent outside it is not part of it. Parentless tasks
// other than the root never are.
QSet<QString> taskSubtreeIds(const TaskState& state, const QString& rootId);

// The state without the root's subtree: out of `tasks`, out of every child list, its own child
// lists dropped, the selection cleared when it was inside. The same state when nothing went.
TaskState taskStateWithoutSubtree(const TaskState& state, const QString& rootId);

// The server's copy of a task merged in: over a held copy (in `templates` when held there or
// when it is a parentless template, else in `tasks`, and in every child list holding it) it
// takes the held copy's place, completed where it lacks values and keeping the fields that
// unsent writes own; a new one goes first in `templates` or last in `tasks`. The selection
// follows.
TaskState taskStateWithServerTask(const TaskState& state, const Task& serverTask, const QStringList& ownedFields);

// The server's copy with the local values of `fields` laid over it (no fields: as it came).
Task _keepUnsent(const Task& serverTask, const Task& localTask, const QStringList& fields);

// A list read from the server with what the device has not sent yet laid over it, so a read that
// started before a local change cannot put the old copy back: a task whose fields unsent writes
// own keeps its local values of them, a task still being created that the read lacks stays where
// the held state has it, and a task being deleted stays out. `tasks` and `children` are the read's
// top list and child lists, changed in place.
void layLocalWritesOverRead(QList<Task>& tasks, QMap<QString, QList<Task>>& children, const TaskState& held,
                            const std::function<QStringList(const QString& taskId)>& ownedFields,
                            const QSet<QString>& deleting);

} // namespace tolvik
