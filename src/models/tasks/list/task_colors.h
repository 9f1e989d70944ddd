#pragma once

#include "core/colors/status_hue.h"
#include "core/theme/brightness.h"
#include "models/tasks/records/task_status.h"

#include <QColor>
#include <QString>

namespace tolvik {

// How a task status or priority is shown everywhere: its label, its hue and
// its glyph in the line-icon font.
struct TaskColorConfig
{
    QString label;
    StatusHue hue = StatusHue::gray;
    char32_t icon = 0;

    // The hue's dark colour at Brightness::Dark, its light colour otherwise.
    QColor color(Brightness brightness) const { return statusHueColor(hue, brightness); }
};

// The row of a status; a value outside the enumeration gets backlog's row.
const TaskColorConfig& statusConfigOf(TaskStatus status);
// The row of a priority; a value outside the enumeration gets none's row.
const TaskColorConfig& priorityConfigOf(TaskPriority priority);

QColor taskStatusColor(TaskStatus status, Brightness brightness);
QColor taskPriorityColor(TaskPriority priority, Brightness brightness);

} // namespace tolvik
