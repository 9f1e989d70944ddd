#pragma once

namespace tolvik {

class StateContainer;
class TaskStatusMenu;
class TaskTrackingIndicator;

// Sends each status the menu asks for to the window's task store (one updateTaskStatus per
// request), for as long as the menu lives.
void bindTaskStatusMenu(TaskStatusMenu& menu, StateContainer& state);

// Shows the timer mark while the feature policy allows gamification and a timer runs on the
// mark's task; follows both as they change.
void bindTaskTrackingIndicator(TaskTrackingIndicator& mark, StateContainer& state);

} // namespace tolvik
