#pragma once

#include <QList>
#include <QtGlobal>

namespace tolvik {

// An inclusive range of sequence numbers, first <= last.
struct SeqRange
{
    qint64 first = 0;
    qint64 last = 0;

    bool operator==(const SeqRange&) const = default;
};

// The sequence numbers of one room seen so far, kept as sorted ranges that
// neither overlap nor touch, and the holes between them. Numbers below the
// smallest or above the largest seen are never holes.
class GapDetector
{
public:
    void observe(qint64 sequence) { observeRange(sequence, sequence); }
    // Callers give first <= last.
    void observeRange(qint64 first, qint64 last);
    // Between every two neighbouring ranges, ascending.
    QList<SeqRange> detectGaps() const;
    const QList<SeqRange>& observedRanges() const { return _ranges; }

private:
    QList<SeqRange> _ranges;
};

} // namespace tolvik
