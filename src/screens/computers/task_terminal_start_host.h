#pragma once

#include "providers/computers/task_terminal_start.h"

class QWidget;

namespace tolvik {

class StateContainer;

// A start's host for a screen: shown while `caller` is visible, messages in its snack bar, the
// "Work in" and "This computer is full" panels over its window, navigation through its router.
TaskTerminalStartHost taskTerminalStartHostFor(QWidget* caller, StateContainer& state);

} // namespace tolvik
