#include "models/calls/call_quality.h"

#include "utils/json/json.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

qint64 roundedClamped(double value, double high)
{
    return static_cast<qint64>(std::round(std::clamp(value, 0.0, high)));
}

} // namespace

Json CallMeasuredQuality::toJson() const
{
    Json json = Json::object();
    if (rttMs)
        json["rtt_ms"] = *rttMs;
    if (jitterMs)
        json["jitter_ms"] = *jitterMs;
    if (packetLossPct)
        json["packet_loss_pct"] = *packetLossPct;
    if (screenShareFps)
        json["screen_share_fps"] = *screenShareFps;
    if (screenShareHeight)
        json["screen_share_height"] = *screenShareHeight;
    return json;
}

void CallQualitySampler::add(const Sample& sample)
{
    if (sample.rttSeconds && std::isfinite(*sample.rttSeconds) && *sample.rttSeconds >= 0)
        _rttMs.append(*sample.rttSeconds * 1000.0);
    for (double jitter : sample.jitterSeconds) {
        if (std::isfinite(jitter) && jitter >= 0)
            _jitterMs.append(jitter * 1000.0);
    }
    for (auto it = sample.audioPackets.cbegin(); it != sample.audioPackets.cend(); ++it)
        _packets.insert(it.key(), it.value());
    if (sample.screenShareFps && std::isfinite(*sample.screenShareFps) && *sample.screenShareFps >= 0)
        _fps.append(*sample.screenShareFps);
    if (sample.screenShareHeight && *sample.screenShareHeight > 0)
        _heights.append(static_cast<double>(*sample.screenShareHeight));
}

std::optional<double> CallQualitySampler::median(QList<double> samples)
{
    if (samples.isEmpty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const qsizetype middle = samples.size() / 2;
    if (samples.size() % 2 == 1)
        return samples[middle];
    return (samples[middle - 1] + samples[middle]) / 2.0;
}

CallMeasuredQuality CallQualitySampler::summary() const
{
    CallMeasuredQuality quality;
    qint64 lost = 0;
    qint64 received = 0;
    for (const CallAudioPackets& packets : _packets) {
        lost += std::max<qint64>(packets.lost, 0);
        received += std::max<qint64>(packets.received, 0);
    }
    if (lost + received > 0)
        quality.packetLossPct =
            std::round(static_cast<double>(lost) * 10000.0 / static_cast<double>(lost + received)) / 100.0;
    if (auto rtt = median(_rttMs))
        quality.rttMs = roundedClamped(*rtt, 60000.0);
    if (auto jitter = median(_jitterMs))
        quality.jitterMs = roundedClamped(*jitter, 10000.0);
    if (auto fps = median(_fps))
        quality.screenShareFps = std::round(std::clamp(*fps, 0.0, 240.0) * 10.0) / 10.0;
    if (auto height = median(_heights))
        quality.screenShareHeight = roundedClamped(*height, 8640.0);
    return quality;
}

} // namespace tolvik
