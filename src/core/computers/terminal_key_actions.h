#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace tolvik {

namespace term {
class Terminal;
class TerminalSelectionTarget;
} // namespace term

// Keys the viewer handles itself instead of sending them to the session.
struct TerminalZoomKey
{
    int delta = 0; // +1 larger, -1 smaller, 0 the default size
    bool operator==(const TerminalZoomKey&) const = default;
};
struct TerminalSendKey
{
    QString text; // typed into the session as input
    bool operator==(const TerminalSendKey&) const = default;
};
struct TerminalFindStepKey
{
    bool backwards = false;
    bool operator==(const TerminalFindStepKey&) const = default;
};
struct TerminalSelectAllKey
{
    bool operator==(const TerminalSelectAllKey&) const = default;
};
struct TerminalClearKey
{
    bool operator==(const TerminalClearKey&) const = default;
};
using TerminalKeyAction =
    std::variant<TerminalZoomKey, TerminalSendKey, TerminalFindStepKey, TerminalSelectAllKey, TerminalClearKey>;

// The action of a key (a Qt::Key) with the held modifiers, or none: the key goes on to the view's
// shortcuts and the emulator. The primary modifier is Command (meta) on the Apple layout and
// Control elsewhere; there, select all and clear take Control+Shift+A and Control+Shift+K, G does
// not step and there are no line-editing keys.
std::optional<TerminalKeyAction> terminalKeyAction(int key, bool alt, bool appleLayout, bool control, bool meta,
                                                   bool shift);

// The whole current buffer, scroll-back included, in line mode.
void selectAllOfTerminal(term::Terminal& terminal, term::TerminalSelectionTarget& selection);
// Clears the buffer but for the cursor's line, which moves to the top; nothing when it already is.
void clearTerminalKeepingCursorLine(term::Terminal& terminal);

} // namespace tolvik
