#pragma once

#include "terminal_emulator/core/input/terminal_input.h"

namespace tolvik::term {

// Control with a letter alone sends its control character, 1 for A up to 26 for Z.
struct CtrlInputHandler
{
    std::optional<QString> operator()(const TerminalKeyboardEvent& event) const;
};

// Alt with a letter alone, off macOS, sends ESC and the lower-case letter, as readline and Emacs
// expect for their meta keys.
struct AltInputHandler
{
    std::optional<QString> operator()(const TerminalKeyboardEvent& event) const;
};

// The keyboard table, then the two letter handlers: what a terminal's key input asks.
CascadeInputHandler defaultKeyInputHandler();

} // namespace tolvik::term
