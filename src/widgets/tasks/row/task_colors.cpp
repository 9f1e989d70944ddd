#include "widgets/tasks/row/task_colors.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

namespace tolvik {

QColor taskStatusColor(TaskStatus status)
{
    return taskStatusColor(status, currentTokens().brightness);
}

QColor taskPriorityColor(TaskPriority priority)
{
    return taskPriorityColor(priority, currentTokens().brightness);
}

} // namespace tolvik
