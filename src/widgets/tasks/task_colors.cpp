#include "widgets/tasks/task_colors.h"

#include "core/colors/status_hue.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

namespace tolvik {

QColor taskStatusColor(TaskStatus status)
{
    StatusHue hue = StatusHue::gray;
    switch (status) {
    case TaskStatus::backlog: hue = StatusHue::gray; break;
    case TaskStatus::todo: hue = StatusHue::grayStrong; break;
    case TaskStatus::inProgress: hue = StatusHue::blue; break;
    case TaskStatus::testing: hue = StatusHue::violet; break;
    case TaskStatus::done: hue = StatusHue::green; break;
    case TaskStatus::cancelled: hue = StatusHue::red; break;
    }
    return statusHueColor(hue, currentTokens().brightness);
}

} // namespace tolvik
