#pragma once

#include "models/tasks/records/task.h"

#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;
class TaskTerminalsSection;

// The task's "Terminals" section bound to the window's stores: its runs, the "Needs you" marks,
// the room computer's checklist while a start waits for it, the user's computers and the saved
// default. `open` gets a tapped run's latest execution; without it the task's terminal route opens.
TaskTerminalsSection* makeBoundTaskTerminalsSection(StateContainer& state, const Task& task,
                                                    std::function<void(const QString& executionId)> open = {});

} // namespace tolvik
