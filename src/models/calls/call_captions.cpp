#include "models/calls/call_captions.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

CallCaptions::CallCaptions()
{
    static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
    _data = none;
}

CallCaptions CallCaptions::of(QList<CallCaption> lines, qint64 lastSeq)
{
    return kept(std::move(lines), lastSeq);
}

CallCaptions CallCaptions::kept(QList<CallCaption> lines, qint64 lastSeq)
{
    const auto startOf = [](const CallCaption& line) { return line.startMs.value_or(kUntimedStartMs); };
    const auto earlier = [&startOf](const CallCaption& a, const CallCaption& b) { return startOf(a) < startOf(b); };
    // A burst mostly replaces lines in place: the order then holds and the sort's buffer is spared.
    if (!std::is_sorted(lines.cbegin(), lines.cend(), earlier))
        std::stable_sort(lines.begin(), lines.end(), earlier);
    if (lines.size() > kMaxLines)
        lines.remove(0, lines.size() - kMaxLines);
    auto data = std::make_shared<Data>();
    data->lines = std::move(lines);
    data->lastSeq = lastSeq;
    return CallCaptions(std::move(data));
}

CallCaptions CallCaptions::applyLive(const QList<CallCaption>& incoming) const
{
    QList<CallCaption> lines = _data->lines;
    bool changed = false;
    for (const CallCaption& line : incoming) {
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&line](const CallCaption& held) { return held.id == line.id; });
        if (line.isFinal && line.seq && *line.seq <= _data->lastSeq) {
            // A catch-up read brought this line already; only its partial form goes.
            if (found != lines.end() && !found->isFinal) {
                lines.erase(found);
                changed = true;
            }
            continue;
        }
        if (found == lines.end()) {
            lines.append(line);
            changed = true;
        } else if (!found->isFinal && !(*found == line)) {
            *found = line;
            changed = true;
        }
    }
    if (!changed)
        return *this;
    return kept(std::move(lines), _data->lastSeq);
}

CallCaptions CallCaptions::applyCatchUp(const QList<CallCaption>& rows) const
{
    QSet<qint64> held;
    for (const CallCaption& line : _data->lines) {
        if (line.isFinal && line.seq)
            held.insert(*line.seq);
    }
    qint64 maxSeq = _data->lastSeq;
    QList<CallCaption> lines = _data->lines;
    bool appended = false;
    for (const CallCaption& row : rows) {
        if (!row.seq)
            continue;
        maxSeq = std::max(maxSeq, *row.seq);
        if (held.contains(*row.seq))
            continue;
        held.insert(*row.seq);
        lines.append(row);
        appended = true;
    }
    if (!appended && maxSeq == _data->lastSeq)
        return *this;
    return kept(std::move(lines), maxSeq);
}

} // namespace tolvik
