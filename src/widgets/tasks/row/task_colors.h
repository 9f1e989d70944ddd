#pragma once

#include "models/tasks/list/task_colors.h"

#include <QColor>

namespace tolvik {

// The colour of a task status or priority at the current theme's brightness.
QColor taskStatusColor(TaskStatus status);
QColor taskPriorityColor(TaskPriority priority);

} // namespace tolvik
