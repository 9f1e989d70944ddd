#include "core/computers/terminal_key_actions.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/terminal_actions.h"

#include <Qt>

namespace tolvik {

namespace {

// The line-editing texts of Option (word-wise) and Command (line-wise) on the Apple layout.
std::optional<QString> editingText(int key, bool command)
{
    switch (key) {
    case Qt::Key_Left: return command ? QStringLiteral("\x01") : QStringLiteral("\x1b" "b");
    case Qt::Key_Right: return command ? QStringLiteral("\x05") : QStringLiteral("\x1b" "f");
    case Qt::Key_Backspace: return command ? QStringLiteral("\x15") : QStringLiteral("\x1b\x7f");
    default: return std::nullopt;
    }
}

} // namespace

std::optional<TerminalKeyAction> terminalKeyAction(int key, bool alt, bool appleLayout, bool control, bool meta,
                                                   bool shift)
{
    const bool primary = appleLayout ? (meta && !control) : (control && !meta);
    if (key == Qt::Key_F3 && !alt && !control && !meta)
        return TerminalFindStepKey{shift};
    if (primary && !alt && (key == Qt::Key_Equal || key == Qt::Key_Plus))
        return TerminalZoomKey{1};
    if (appleLayout && !control && !shift && (alt != meta)) {
        if (std::optional<QString> text = editingText(key, meta))
            return TerminalSendKey{*text};
    }
    if (!primary || alt)
        return std::nullopt;
    if (appleLayout && key == Qt::Key_G)
        return TerminalFindStepKey{shift};
    if (key == Qt::Key_K || key == Qt::Key_A) {
        if (appleLayout ? shift : !shift)
            return std::nullopt;
        if (key == Qt::Key_K)
            return TerminalClearKey{};
        return TerminalSelectAllKey{};
    }
    if (shift)
        return std::nullopt;
    if (key == Qt::Key_Minus)
        return TerminalZoomKey{-1};
    if (key == Qt::Key_0)
        return TerminalZoomKey{0};
    return std::nullopt;
}

void selectAllOfTerminal(term::Terminal& terminal, term::TerminalSelectionTarget& selection)
{
    term::Buffer& buffer = terminal.buffer();
    std::unique_ptr<term::CellAnchor> base = buffer.createAnchor(0, 0);
    std::unique_ptr<term::CellAnchor> extent = buffer.createAnchor(terminal.columns(), buffer.height() - 1);
    if (!base || !extent || selection.isHolding())
        return;
    selection.setSelection(std::move(base), std::move(extent), term::SelectionMode::line);
}

void clearTerminalKeepingCursorLine(term::Terminal& terminal)
{
    term::Buffer& buffer = terminal.buffer();
    const int y = buffer.absoluteCursorY();
    if (y <= 0)
        return;
    std::unique_ptr<term::BufferLine> kept = buffer.lines().take(y);
    buffer.clear();
    if (kept)
        buffer.lines().set(0, std::move(kept));
    buffer.setCursorY(0);
    terminal.notifyListeners();
}

} // namespace tolvik
