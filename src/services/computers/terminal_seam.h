#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace tolvik {

enum class SeamSource { relay, loopback };

// One frame inside the seam: Base64 output bytes for "stdout"/"stderr", JSON text for "settled".
struct SeamFrame
{
    QString kind;
    QString data;
    bool truncated = false;

    bool paintable() const;
    bool operator==(const SeamFrame&) const = default;
};

// Joins the two copies of one execution's output (the relay and the local connection to the
// host agent) into one stream without a gap or a repeat, by counting decoded bytes. Each call
// answers the frames to paint now, in order.
class TerminalSeam
{
public:
    static constexpr qint64 kHoldLimitBytes = 1'048'576;

    QList<SeamFrame> fromRelay(const SeamFrame& frame);
    QList<SeamFrame> fromLoopback(const SeamFrame& frame);
    // The agent announced a hand-over; ignored while painting from the loopback.
    void arm(const QString& handoffId);
    // The loopback went: the relay frames it never painted, or none when the copies no longer match.
    std::optional<QList<SeamFrame>> fallBack();

    SeamSource source() const { return _source; }
    bool aligned() const { return _aligned; }
    qint64 behind() const { return _behind; }
    qint64 aheadBytes() const { return _aheadBytes; }
    const std::optional<QString>& handoffId() const { return _handoffId; }

    // The decoded size told by the Base64 text's length and padding alone.
    static qint64 byteLength(const QString& base64);

private:
    QList<SeamFrame> onSettled(const SeamFrame& frame);
    std::optional<SeamFrame> pastBehind(const SeamFrame& frame);
    void holdAhead(const SeamFrame& frame);
    void misalign();
    void painted(qint64 bytes);
    static SeamFrame dropFront(const SeamFrame& frame, qint64 bytes);

    std::optional<QString> _handoffId;
    QList<SeamFrame> _queued;
    SeamSource _source = SeamSource::relay;
    std::deque<SeamFrame> _ahead;
    qint64 _aheadBytes = 0;
    qint64 _behind = 0;
    bool _aligned = true;
};

} // namespace tolvik
