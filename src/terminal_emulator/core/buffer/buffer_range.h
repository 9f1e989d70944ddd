#pragma once

#include "terminal_emulator/core/buffer/cell.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik::term {

// One line's part of a range: start none means the line's start, end none its end.
struct BufferSegment
{
    int line = 0;
    std::optional<int> start;
    std::optional<int> end;
};

// A text-flow range from begin to end (end exclusive on its line), lines in between whole.
struct BufferRangeLine
{
    CellOffset begin;
    CellOffset end;

    bool isNormalized() const { return begin.y < end.y || (begin.y == end.y && begin.x <= end.x); }
    BufferRangeLine normalized() const { return isNormalized() ? *this : BufferRangeLine{end, begin}; }
    // One segment per line from the first to the last, of the normalized range.
    std::vector<BufferSegment> toSegments() const;
    // This range in order, grown to the other's begin when that lies before and to its end when
    // that lies at or after this end (a word selection dragged to a second word).
    BufferRangeLine merge(const BufferRangeLine& other) const;
    bool operator==(const BufferRangeLine&) const = default;
};

QString toString(const CellOffset& offset);

} // namespace tolvik::term
