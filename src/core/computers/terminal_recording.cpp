#include "core/computers/terminal_recording.h"

#include "core/computers/shell_commands.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <variant>

namespace tolvik {

QList<TimingPoint> parseTiming(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QList<TimingPoint> points;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringList fields = line.trimmed().toString().split(whiteSpace, Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        bool offsetOk = false;
        bool atOk = false;
        const qint64 offset = fields[0].toLongLong(&offsetOk);
        const qint64 at = fields[1].toLongLong(&atOk);
        // A negative offset lies before the recording; a negative time would let the steps
        // between points overflow.
        if (!offsetOk || !atOk || offset < 0 || at < 0)
            continue;
        if (!points.isEmpty() && (offset < points.back().offset || at < points.back().at))
            continue;
        points.append(TimingPoint{offset, at});
    }
    return points;
}

PlaybackClock::PlaybackClock(QList<TimingPoint> timing, qint64 length)
    : _timing(std::move(timing))
    , _length(std::max<qint64>(0, length))
{
    _times.reserve(_timing.size());
    for (qsizetype i = 0; i < _timing.size(); ++i) {
        if (i == 0) {
            _times.append(0);
            continue;
        }
        const qint64 step = std::clamp<qint64>(_timing[i].at - _timing[i - 1].at, 0, kMaxStepMs);
        _times.append(_times.back() + step);
    }
    _duration = _times.isEmpty() ? _length * 1000 / kUntimedBytesPerSecond : _times.back();
}

qint64 PlaybackClock::timeOf(qint64 offset) const
{
    if (!timed())
        return offset * 1000 / kUntimedBytesPerSecond;
    const auto it = std::lower_bound(_timing.cbegin(), _timing.cend(), offset,
                                     [](const TimingPoint& point, qint64 value) { return point.offset < value; });
    if (it == _timing.cend())
        return _duration;
    return _times[it - _timing.cbegin()];
}

qint64 PlaybackClock::offsetAt(qint64 ms) const
{
    if (!timed())
        return std::clamp<qint64>(ms * kUntimedBytesPerSecond / 1000, 0, _length);
    // The last point whose playback time is at most `ms`.
    const auto after = std::upper_bound(_times.cbegin(), _times.cend(), ms);
    if (after == _times.cbegin())
        return 0;
    const qsizetype index = (after - _times.cbegin()) - 1;
    if (index == _times.size() - 1)
        return _length;
    return std::clamp<qint64>(_timing[index].offset, 0, _length);
}

std::optional<qint64> PlaybackClock::timeAtWall(qint64 wallMs) const
{
    if (!timed())
        return std::nullopt;
    const auto after = std::upper_bound(_timing.cbegin(), _timing.cend(), wallMs,
                                        [](qint64 value, const TimingPoint& point) { return value < point.at; });
    if (after == _timing.cbegin())
        return 0;
    const qsizetype index = (after - _timing.cbegin()) - 1;
    return _times[index] + std::min(wallMs - _timing[index].at, kMaxStepMs);
}

QList<RecordedCommand> recordedCommands(const QByteArray& bytes)
{
    static const QByteArray opener("\x1b]133;");
    QList<RecordedCommand> commands;
    qsizetype open = -1; // index of the command awaiting its end mark
    qsizetype from = 0;
    while (true) {
        const qsizetype start = bytes.indexOf(opener, from);
        if (start < 0)
            break;
        const qsizetype payloadStart = start + opener.size();
        qsizetype end = payloadStart;
        qsizetype after = -1;
        while (end < bytes.size()) {
            const char byte = bytes[end];
            if (byte == '\x07') {
                after = end + 1;
                break;
            }
            if (byte == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\') {
                after = end + 2;
                break;
            }
            ++end;
        }
        if (after < 0)
            break;
        const QString payload = QString::fromUtf8(bytes.constData() + payloadStart, end - payloadStart);
        const std::optional<ShellMark> mark = parseShellMark(QStringLiteral("133"), payload.split(QLatin1Char(';')));
        if (mark) {
            if (const auto* output = std::get_if<OutputMark>(&*mark)) {
                commands.append(RecordedCommand{after, output->commandLine, std::nullopt});
                open = commands.size() - 1;
            } else if (const auto* endMark = std::get_if<EndMark>(&*mark)) {
                if (open >= 0)
                    commands[open].exitCode = endMark->exitCode;
                open = -1;
            } else {
                open = -1;
            }
        }
        from = after;
    }
    return commands;
}

QString playbackLabel(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char(':') + secondsText;
    return QString::number(hours) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
        + QLatin1Char(':') + secondsText;
}

} // namespace tolvik
