#include "core/chat/gap_detector.h"

#include <algorithm>

namespace tolvik {

void GapDetector::observeRange(qint64 first, qint64 last)
{
    // Insert in place, then fold the neighbours it touches or overlaps.
    const SeqRange added{first, std::max(first, last)};
    const auto at = std::upper_bound(_ranges.begin(), _ranges.end(), added.first,
                                     [](qint64 value, const SeqRange& range) { return value < range.first; });
    qsizetype index = at - _ranges.begin();
    _ranges.insert(index, added);
    if (index > 0 && _ranges[index - 1].last >= _ranges[index].first - 1) {
        _ranges[index - 1].last = std::max(_ranges[index - 1].last, _ranges[index].last);
        _ranges.removeAt(index);
        --index;
    }
    while (index + 1 < _ranges.size() && _ranges[index].last >= _ranges[index + 1].first - 1) {
        _ranges[index].last = std::max(_ranges[index].last, _ranges[index + 1].last);
        _ranges.removeAt(index + 1);
    }
}

QList<SeqRange> GapDetector::detectGaps() const
{
    QList<SeqRange> gaps;
    for (qsizetype i = 1; i < _ranges.size(); ++i)
        gaps.append({_ranges[i - 1].last + 1, _ranges[i].first - 1});
    return gaps;
}

} // namespace tolvik
