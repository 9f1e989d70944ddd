#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_grouping.h"
#include "providers/state/computed.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace tolvik {

// Whether a loaded descendant of the task has the lower-cased query in its lower-cased title or
// description. `visited` collects the ids walked; an id met again answers no, so a parent-link
// cycle ends.
bool subtreeMatches(const QString& taskId, const QString& query, const QMap<QString, QList<Task>>& children,
                    QSet<QString>& visited);

// The navigator's top-level tasks: the filtered ones, and while searching the store's other tasks
// (in the store's order) that hold a matching loaded subtask, after them.
QList<Task> taskNavigatorRoots(const QList<Task>& filtered, const QList<Task>& storeTasks,
                               const QMap<QString, QList<Task>>& subtasksByParent, const QString& search);

// The roots above over the window's task store and filters.
extern const Computed<QList<Task>> taskNavigatorRootsProvider;
// The roots grouped by the store's grouping, named with the user's teams (no sub-teams).
extern const Computed<QList<TaskGroup>> taskNavigatorGroupsProvider;

} // namespace tolvik
