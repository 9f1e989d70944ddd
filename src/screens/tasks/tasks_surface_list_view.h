#pragma once

#include "screens/tasks/tasks_surface.h"

namespace tolvik {

// The views of the task surface as the app builds them: the grouped task list for the list and
// tabs modes, the board for kanban. The graph has no view of its own yet, so the list stands in.
TaskSurfaceViewFactory tasksListSurfaceViews();

} // namespace tolvik
