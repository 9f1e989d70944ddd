#include "terminal_emulator/core/buffer/buffer_range.h"

namespace tolvik::term {

std::vector<BufferSegment> BufferRangeLine::toSegments() const
{
    const BufferRangeLine range = normalized();
    std::vector<BufferSegment> segments;
    segments.reserve(std::size_t(range.end.y - range.begin.y + 1));
    for (int y = range.begin.y; y <= range.end.y; ++y) {
        BufferSegment segment{y, std::nullopt, std::nullopt};
        if (y == range.begin.y)
            segment.start = range.begin.x;
        if (y == range.end.y)
            segment.end = range.end.x;
        segments.push_back(segment);
    }
    return segments;
}

BufferRangeLine BufferRangeLine::merge(const BufferRangeLine& other) const
{
    const BufferRangeLine self = normalized();
    const auto before = [](const CellOffset& a, const CellOffset& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
    const CellOffset first = before(self.begin, other.begin) ? self.begin : other.begin;
    const CellOffset last = before(other.end, self.end) ? self.end : other.end;
    return {first, last};
}

QString toString(const CellOffset& offset)
{
    return QStringLiteral("CellOffset(%1, %2)").arg(offset.x).arg(offset.y);
}

} // namespace tolvik::term
