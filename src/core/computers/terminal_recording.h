#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// When the output reached `offset`: wall-clock milliseconds since the epoch.
struct TimingPoint
{
    qint64 offset = 0;
    qint64 at = 0;
    bool operator==(const TimingPoint&) const = default;
};

// A finished session's output as the backend kept it.
struct Recording
{
    QByteArray bytes;
    QList<TimingPoint> timing; // file order, never decreasing
    qint64 gaps = 0;           // stretches of output the backend lost
};

// The points of a timing file: "<offset> <wall ms> ..." per line. A line with fewer than two
// integer fields, a negative one, or one going back in offset or time, is skipped; nothing fails.
QList<TimingPoint> parseTiming(const QString& text);

// Maps output offsets to playback time and back. Idle stretches play as at most 2 s; untimed
// output plays at 4000 bytes a second.
class PlaybackClock
{
public:
    static constexpr qint64 kMaxStepMs = 2000;
    static constexpr qint64 kUntimedBytesPerSecond = 4000;

    PlaybackClock(QList<TimingPoint> timing, qint64 length);

    bool timed() const { return !_timing.isEmpty(); }
    qint64 duration() const { return _duration; }
    qint64 length() const { return _length; }

    // The playback time at which `offset` shows.
    qint64 timeOf(qint64 offset) const;
    // How much output shows at playback time `ms`: point by point, everything at the last.
    qint64 offsetAt(qint64 ms) const;
    // Where a wall-clock moment falls on the playback line; none without timing.
    std::optional<qint64> timeAtWall(qint64 wallMs) const;

private:
    QList<TimingPoint> _timing;
    QList<qint64> _times; // playback ms of each point
    qint64 _length = 0;
    qint64 _duration = 0;
};

// One shell command found in recorded output.
struct RecordedCommand
{
    qint64 offset = 0; // where its output begins
    std::optional<QString> command;
    std::optional<int> exitCode;
    bool operator==(const RecordedCommand&) const = default;
};

// The commands of an output from its OSC 133 marks, in order. An unterminated mark ends the scan.
QList<RecordedCommand> recordedCommands(const QByteArray& bytes);

// "0:05", "12:34", "1:02:03"; negative counts as 0.
QString playbackLabel(qint64 ms);

} // namespace tolvik
