#pragma once

#include "utils/json/json_fwd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The measured quality of one call; each value is absent without samples.
struct CallMeasuredQuality
{
    std::optional<qint64> rttMs;            // "rtt_ms", 0..60,000
    std::optional<qint64> jitterMs;         // "jitter_ms", 0..10,000
    std::optional<double> packetLossPct;    // "packet_loss_pct", two decimals
    std::optional<double> screenShareFps;   // "screen_share_fps", one decimal, 0..240
    std::optional<qint64> screenShareHeight; // "screen_share_height", 0..8,640

    bool operator==(const CallMeasuredQuality&) const = default;
    // Only the values present, in the order above.
    Json toJson() const;
};

// Cumulative packet counters of one received audio track.
struct CallAudioPackets
{
    qint64 lost = 0;
    qint64 received = 0;
};

// Gathers the media engine's periodic statistics and reduces them to medians
// only when the summary is asked for.
class CallQualitySampler
{
public:
    struct Sample
    {
        std::optional<double> rttSeconds;
        QList<double> jitterSeconds;
        QHash<QString, CallAudioPackets> audioPackets; // publication id -> latest totals
        std::optional<double> screenShareFps;
        std::optional<qint64> screenShareHeight;
    };

    // Negative times, rates and non-positive heights are missing statistics and
    // are not sampled; packet counts replace a publication's earlier totals.
    void add(const Sample& sample);
    CallMeasuredQuality summary() const;

    // The median of a copy; none for an empty list.
    static std::optional<double> median(QList<double> samples);

private:
    QList<double> _rttMs;
    QList<double> _jitterMs;
    QList<double> _fps;
    QList<double> _heights;
    QHash<QString, CallAudioPackets> _packets;
};

} // namespace tolvik
