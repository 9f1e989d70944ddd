#pragma once

#include "core/tasks/task_graph.h"
#include "models/tasks/records/task.h"

#include <QList>
#include <QString>

namespace tolvik {

// The graph of the shown tasks: the workspace project titled `projectLabel`, a feature per
// trimmed metadata "feature" text, each task under its feature (or the project), and an edge
// for each dependency on another listed task. Entities: tasks, then the project, then features.
TaskGraph buildTaskGraph(const QList<Task>& tasks, const QString& projectLabel);

} // namespace tolvik
