#pragma once

#include "terminal_emulator/core/buffer/cell.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

namespace term {
class Buffer;
}

// One logical line of a buffer: a row and the soft-wrapped rows after it, read back as text that
// remembers for each UTF-16 code unit the cell it came from. Empty cells inside the line read as
// spaces so that matches keep their columns; the last row's trailing empty cells read as nothing.
struct TerminalLine
{
    QString text;
    std::vector<term::CellOffset> cells; // one per code unit of text
    std::vector<int> widths;             // the cell's width per code unit: 2 for a wide character

    // Every logical line, oldest row first.
    static std::vector<TerminalLine> all(const term::Buffer& buffer);
    // The logical line holding a row (0 .. height - 1).
    static TerminalLine around(const term::Buffer& buffer, int row);

    // The code unit drawn in that cell (a wide character's both halves), or -1.
    int indexAt(term::CellOffset cell) const;
};

// A match as a range of cells: its first cell, and the cell just after its last one.
struct TerminalMatch
{
    term::CellOffset start;
    term::CellOffset end;
    bool operator==(const TerminalMatch&) const = default;
};

// Every occurrence of a query, top to bottom, not overlapping. Case-insensitive wherever lowering
// a line keeps its length (code units must stay those of its cells); such a line is searched as is.
std::vector<TerminalMatch> findInBuffer(const term::Buffer& buffer, const QString& query);

// The web link of a line's text covering a code-unit index, without the punctuation that closes a
// sentence or an unopened bracket after it; none when no link covers it.
std::optional<QString> urlAt(const QString& text, int index);

// The next current match after a search: a step from the old current one wraps at both ends; a
// fresh search (step 0, or no current match) starts at the last one. -1 without matches.
int nextFindIndex(int count, int oldCurrent, int step);

} // namespace tolvik
