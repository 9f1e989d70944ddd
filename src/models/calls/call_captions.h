#pragma once

#include "models/calls/call_reads.h"

#include <QList>

#include <memory>

namespace tolvik {

// The caption lines of one call, at most 40 in display order (by start, untimed lines last), and
// the highest sequence number a catch-up read brought. Immutable and compared by identity: a merge
// that changes nothing gives back the very same value, so holders and views keep theirs.
class CallCaptions
{
public:
    static constexpr int kMaxLines = 40;
    // Where a line without a start sorts: after every timed line.
    static constexpr qint64 kUntimedStartMs = 4503599627370496LL; // 2^52

    // The one shared empty value.
    CallCaptions();
    static CallCaptions empty() { return {}; }
    // The lines sorted and cut as every merge does.
    static CallCaptions of(QList<CallCaption> lines, qint64 lastSeq = 0);

    const QList<CallCaption>& lines() const { return _data->lines; }
    qint64 lastSeq() const { return _data->lastSeq; }
    bool isEmpty() const { return _data->lines.isEmpty(); }

    // Live segments, in order: a line is replaced in place until its final segment; a final
    // segment a catch-up read already brought only takes the partial line away.
    CallCaptions applyLive(const QList<CallCaption>& incoming) const;
    // Transcript rows: each sequence number not yet held as a final line is added; lastSeq rises
    // to the highest seen.
    CallCaptions applyCatchUp(const QList<CallCaption>& rows) const;

    bool operator==(const CallCaptions& other) const { return _data == other._data; }

private:
    struct Data
    {
        QList<CallCaption> lines;
        qint64 lastSeq = 0;
    };
    explicit CallCaptions(std::shared_ptr<const Data> data) : _data(std::move(data)) {}
    static CallCaptions kept(QList<CallCaption> lines, qint64 lastSeq);

    std::shared_ptr<const Data> _data;
};

} // namespace tolvik
