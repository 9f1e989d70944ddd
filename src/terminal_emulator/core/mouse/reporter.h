#pragma once

#include "terminal_emulator/core/mouse/terminal_mouse.h"

#include <QString>

#include <optional>

namespace tolvik::term {

// The XTerm mouse report forms: normal (ESC [M and three bytes), utf (the same as code points, DEC
// 1005), sgr (ESC [< code ; x ; y M or m, DEC 1006) and urxvt (ESC [ code ; x ; y M, DEC 1015).
// Cells count from 0 here and from 1 on the wire.
class MouseReporter
{
public:
    static constexpr int kNormalLimit = 127;
    static constexpr int kUtfLimit = 2047;

    // None when the code or the cell cannot be expressed in that form.
    static std::optional<QString> encode(MouseReportMode mode, int code, CellOffset cell, bool release = false);
    static std::optional<QString> report(TerminalMouseButton button, TerminalMouseButtonState state, CellOffset cell,
                                         MouseReportMode mode);
    // Left 0, middle 1, right 2; the wheel buttons 68 to 71, four above XTerm's wheel codes.
    static int buttonId(TerminalMouseButton button);
    static bool isWheel(TerminalMouseButton button);
};

// Mode 9: presses of the left, middle and right buttons only.
TerminalMouseHandler clickMouseHandler();
// Modes 1000 to 1003: every press and release, but for the release of a wheel button.
TerminalMouseHandler upDownMouseHandler();
// The two above: what a terminal reports when nothing else is given.
CascadeMouseHandler defaultMouseHandler();
// The default reports with the wheel buttons' codes lowered to XTerm's 64 to 67, which terminal
// sessions give their emulators.
TerminalMouseHandler wheelFixedMouseHandler();

} // namespace tolvik::term
