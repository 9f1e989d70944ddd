#include "terminal_emulator/ui/terminal_actions.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"

namespace tolvik::term {

void TerminalActions::paste()
{
    const std::optional<QString> text = _clipboard.text();
    if (!text || text->isEmpty())
        return;
    _terminal.paste(*text);
    _selection.clearSelection();
}

void TerminalActions::copy()
{
    const std::optional<BufferRangeLine> range = _selection.selection();
    if (!range)
        return;
    _clipboard.setText(_terminal.buffer().getText(*range));
}

void TerminalActions::selectAll()
{
    Buffer& buffer = _terminal.buffer();
    std::unique_ptr<CellAnchor> base = buffer.createAnchor(0, buffer.height() - _terminal.rows());
    std::unique_ptr<CellAnchor> extent = buffer.createAnchor(_terminal.columns(), buffer.height() - 1);
    if (!base || !extent || _selection.isHolding())
        return; // the anchors go with their owners
    _selection.setSelection(std::move(base), std::move(extent), SelectionMode::line);
}

} // namespace tolvik::term
