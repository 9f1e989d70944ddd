#pragma once

#include "models/tasks/task_status.h"

#include <QColor>

namespace tolvik {

// The colour of a task status at the current brightness.
QColor taskStatusColor(TaskStatus status);

} // namespace tolvik
