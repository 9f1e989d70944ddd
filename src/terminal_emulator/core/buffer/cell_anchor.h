#pragma once

#include "terminal_emulator/core/buffer/cell.h"

namespace tolvik::term {

class BufferLine;

// A column attached to a line; it follows the line through scrolling, trimming and edits of
// that line. It detaches when its cell is removed, pushed off the line or the line leaves the
// buffer. Destroying the anchor disposes it.
class CellAnchor
{
public:
    CellAnchor(const CellAnchor&) = delete;
    CellAnchor& operator=(const CellAnchor&) = delete;
    ~CellAnchor();

    int x() const { return _x; }
    // Whether its line is still in a buffer. Callers check it before offset() or y().
    bool attached() const;
    // The line's absolute index.
    int y() const;
    CellOffset offset() const { return {_x, y()}; }
    BufferLine* line() const { return _line; }

    // Takes the anchor off its line.
    void dispose();
    // Moves it to another line and column.
    void reparent(BufferLine& line, int x);

private:
    friend class BufferLine;
    CellAnchor(BufferLine* line, int x) : _x(x), _line(line) { }

    int _x;
    BufferLine* _line;
};

} // namespace tolvik::term
