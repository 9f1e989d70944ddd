#pragma once

#include "terminal_emulator/ui/palette.h"

#include <QColor>

namespace tolvik {

struct AppTokens;

// The live terminal's and the player's colours: cursor and text follow the ink ladder of the
// current brightness over the pane's background; the sixteen program colours stay fixed.
term::TerminalTheme terminalThemeFor(const AppTokens& tokens);
// The colour behind the terminal and its panes.
QColor terminalBackgroundFor(const AppTokens& tokens);

} // namespace tolvik
