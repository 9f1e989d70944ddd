#include "widgets/tasks/row/task_select_toggle.h"

#include "widgets/ui/controls/app_tabs_accessible.h"

namespace tolvik {

TaskSelectToggle::TaskSelectToggle(bool active, QWidget* parent)
    : AppIconButton(kGlyph, QStringLiteral("Select tasks"), parent)
{
    setObjectName(QStringLiteral("task-select"));
    _active = !active;
    setActive(active);
}

void TaskSelectToggle::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    setTinted(active);
    setAccessibleToggle(this, active);
}

} // namespace tolvik
