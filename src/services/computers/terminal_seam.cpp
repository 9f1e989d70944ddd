#include "services/computers/terminal_seam.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QByteArray>

namespace tolvik {

bool SeamFrame::paintable() const
{
    return kind == QLatin1String("stdout") || kind == QLatin1String("stderr");
}

qint64 TerminalSeam::byteLength(const QString& base64)
{
    const qint64 n = base64.size();
    qint64 size = n * 3 / 4;
    if (base64.endsWith(QLatin1String("==")))
        size -= 2;
    else if (base64.endsWith(QLatin1Char('=')))
        size -= 1;
    return qMax<qint64>(0, size);
}

SeamFrame TerminalSeam::dropFront(const SeamFrame& frame, qint64 bytes)
{
    const QByteArray decoded = QByteArray::fromBase64(frame.data.toLatin1());
    return SeamFrame{frame.kind, QString::fromLatin1(decoded.mid(bytes).toBase64()), frame.truncated};
}

QList<SeamFrame> TerminalSeam::fromRelay(const SeamFrame& frame)
{
    if (frame.kind == QLatin1String("settled"))
        return onSettled(frame);
    if (!frame.paintable())
        return {};
    if (_source == SeamSource::relay) {
        std::optional<SeamFrame> rest = pastBehind(frame);
        return rest ? QList<SeamFrame>{std::move(*rest)} : QList<SeamFrame>{};
    }
    holdAhead(frame);
    return {};
}

QList<SeamFrame> TerminalSeam::fromLoopback(const SeamFrame& frame)
{
    if (_source == SeamSource::loopback) {
        if (frame.paintable())
            painted(byteLength(frame.data));
        return {frame};
    }
    if (_handoffId)
        _queued.append(frame);
    return {};
}

void TerminalSeam::arm(const QString& handoffId)
{
    if (_source != SeamSource::loopback)
        _handoffId = handoffId;
}

QList<SeamFrame> TerminalSeam::onSettled(const SeamFrame& frame)
{
    if (!_handoffId || _source == SeamSource::loopback)
        return {};
    const std::optional<Json> data = parseJson(frame.data);
    if (!data)
        return {};
    bool named = false;
    if (const Json* ids = JsonRead::field(*data, "handoff_ids"); ids && ids->is_array()) {
        for (const Json& id : *ids)
            named = named || JsonRead::text(id) == _handoffId;
    }
    if (!named)
        return {};
    QList<SeamFrame> taken = std::move(_queued);
    _queued.clear();
    _handoffId.reset();
    _source = SeamSource::loopback;
    _aligned = true;
    _behind = 0;
    for (const SeamFrame& queued : std::as_const(taken)) {
        if (queued.paintable())
            painted(byteLength(queued.data));
    }
    return taken;
}

std::optional<SeamFrame> TerminalSeam::pastBehind(const SeamFrame& frame)
{
    if (_behind == 0)
        return frame;
    if (frame.truncated) {
        // The relay lost bytes: counting cannot go on.
        _behind = 0;
        return frame;
    }
    const qint64 size = byteLength(frame.data);
    if (_behind < size) {
        SeamFrame rest = dropFront(frame, _behind);
        _behind = 0;
        return rest;
    }
    _behind -= size;
    return std::nullopt;
}

void TerminalSeam::holdAhead(const SeamFrame& frame)
{
    if (!_aligned)
        return;
    if (frame.truncated) {
        misalign();
        return;
    }
    std::optional<SeamFrame> rest = pastBehind(frame);
    if (!rest)
        return;
    _aheadBytes += byteLength(rest->data);
    _ahead.push_back(std::move(*rest));
    if (_aheadBytes > kHoldLimitBytes)
        misalign();
}

void TerminalSeam::misalign()
{
    _aligned = false;
    _ahead.clear();
    _aheadBytes = 0;
    _behind = 0;
}

void TerminalSeam::painted(qint64 bytes)
{
    if (!_aligned)
        return;
    while (bytes > 0 && !_ahead.empty()) {
        const qint64 first = byteLength(_ahead.front().data);
        if (bytes < first) {
            _ahead.front() = dropFront(_ahead.front(), bytes);
            _aheadBytes -= bytes;
            bytes = 0;
        } else {
            _ahead.pop_front();
            _aheadBytes -= first;
            bytes -= first;
        }
    }
    _behind += bytes;
}

std::optional<QList<SeamFrame>> TerminalSeam::fallBack()
{
    std::optional<QList<SeamFrame>> answer;
    if (_aligned)
        answer = QList<SeamFrame>(_ahead.begin(), _ahead.end());
    _handoffId.reset();
    _queued.clear();
    _source = SeamSource::relay;
    _ahead.clear();
    _aheadBytes = 0;
    if (!answer) {
        _behind = 0;
        _aligned = true;
    }
    return answer;
}

} // namespace tolvik
