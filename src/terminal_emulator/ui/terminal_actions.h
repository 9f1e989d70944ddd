#pragma once

#include "terminal_emulator/core/buffer/buffer_range.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik::term {

class CellAnchor;
class Terminal;

// The system clipboard as plain text; the terminal view binds it to QClipboard.
class TerminalClipboard
{
public:
    virtual ~TerminalClipboard() = default;
    virtual std::optional<QString> text() const = 0;
    virtual void setText(const QString& text) = 0;
};

enum class SelectionMode { line, block };

// What the actions need of the view's selection controller.
class TerminalSelectionTarget
{
public:
    virtual ~TerminalSelectionTarget() = default;
    virtual std::optional<BufferRangeLine> selection() const = 0;
    virtual void clearSelection() = 0;
    virtual void setSelection(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent,
                              SelectionMode mode) = 0;
    // A holding controller refuses a new selection while the user holds a press.
    virtual bool isHolding() const { return false; }
};

// Paste, copy and select all between one terminal, its selection and the clipboard.
class TerminalActions
{
public:
    TerminalActions(Terminal& terminal, TerminalSelectionTarget& selection, TerminalClipboard& clipboard)
        : _terminal(terminal)
        , _selection(selection)
        , _clipboard(clipboard)
    {
    }

    // An empty clipboard does nothing and keeps the selection.
    void paste();
    // Without a selection the clipboard stays as it was.
    void copy();
    // The visible screen, not the scroll-back, in line mode.
    void selectAll();

private:
    Terminal& _terminal;
    TerminalSelectionTarget& _selection;
    TerminalClipboard& _clipboard;
};

} // namespace tolvik::term
