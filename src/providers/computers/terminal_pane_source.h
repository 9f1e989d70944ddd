#pragma once

#include "models/computers/terminal_pane_source.h"

namespace tolvik {

class StateContainer;

// The panes' reads for the window's signed-in account; every read after a sign-out is refused.
TerminalPaneSource terminalPaneSourceOf(StateContainer& window);

} // namespace tolvik
