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

QString toString(const CellOffset& offset)
{
    return QStringLiteral("CellOffset(%1, %2)").arg(offset.x).arg(offset.y);
}

} // namespace tolvik::term
