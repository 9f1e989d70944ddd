#pragma once

#include "screens/tasks/tasks_surface.h"

namespace tolvik {

// The views of the task surface as the app builds them: the grouped task list for the list and
// tabs modes. Kanban and graph have no view of their own yet, so the list stands in for them.
TaskSurfaceViewFactory tasksListSurfaceViews();

} // namespace tolvik
