#pragma once

#include "models/tasks/task.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

#include <optional>

namespace tolvik {

class StateContainer;

// The least start of a task's terminal: a shell in a folder of its own on `runOn` (a computer id)
// when it can start one, else on the user's first own computer that can; no choice is asked yet.
// Every failure (and the backend's note on a start) is shown through `notify`. True when a
// session started (the task's terminals are then read again).
[[nodiscard]] QCoro::Task<bool> startTaskTerminal(StateContainer& state, Task task,
                                                  std::function<void(const QString& text)> notify,
                                                  std::optional<QString> runOn = std::nullopt);

namespace task_terminal_messages {
inline constexpr char noComputer[] = "No computer is ready for a terminal";
inline constexpr char startFailed[] = "Couldn't start the terminal";
} // namespace task_terminal_messages

} // namespace tolvik
