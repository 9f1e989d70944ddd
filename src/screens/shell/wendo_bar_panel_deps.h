#pragma once

#include "widgets/wendo_bar/wendo_control_panel.h"

namespace tolvik {

class StateContainer;

// The assistant bar's calls bound to the window: people and entity lookups, commands, the
// dictation service of the window's account and the process's microphone.
WendoControlPanelDeps wendoControlPanelDepsForWindow(StateContainer& state);

} // namespace tolvik
