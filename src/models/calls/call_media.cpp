#include "models/calls/call_media.h"

#include <QHash>

namespace tolvik {

namespace {

int callQualityRank(std::optional<CallNetworkQuality> quality)
{
    if (!quality)
        return -1;
    switch (*quality) {
    case CallNetworkQuality::excellent:
        return 0;
    case CallNetworkQuality::good:
        return 1;
    case CallNetworkQuality::poor:
        return 2;
    case CallNetworkQuality::lost:
        return 3;
    case CallNetworkQuality::unknown:
        break;
    }
    return -1;
}

QString callFlagText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QString callMediaConnectionName(CallMediaConnection connection)
{
    switch (connection) {
    case CallMediaConnection::connecting:
        return QStringLiteral("connecting");
    case CallMediaConnection::connected:
        return QStringLiteral("connected");
    case CallMediaConnection::reconnecting:
        return QStringLiteral("reconnecting");
    case CallMediaConnection::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

QString callNetworkQualityName(CallNetworkQuality quality)
{
    switch (quality) {
    case CallNetworkQuality::excellent:
        return QStringLiteral("excellent");
    case CallNetworkQuality::good:
        return QStringLiteral("good");
    case CallNetworkQuality::poor:
        return QStringLiteral("poor");
    case CallNetworkQuality::lost:
        return QStringLiteral("lost");
    case CallNetworkQuality::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

CallNetworkQuality callNetworkQualityFromName(const QString& name)
{
    for (CallNetworkQuality quality : {CallNetworkQuality::excellent, CallNetworkQuality::good,
                                       CallNetworkQuality::poor, CallNetworkQuality::lost}) {
        if (name == callNetworkQualityName(quality))
            return quality;
    }
    return CallNetworkQuality::unknown;
}

QString callMediaEndReasonName(CallMediaEndReason reason)
{
    switch (reason) {
    case CallMediaEndReason::joinedElsewhere:
        return QStringLiteral("joinedElsewhere");
    case CallMediaEndReason::removed:
        return QStringLiteral("removed");
    case CallMediaEndReason::roomEnded:
        return QStringLiteral("roomEnded");
    case CallMediaEndReason::connectionLost:
        break;
    }
    return QStringLiteral("connectionLost");
}

QString callMediaDeviceKindName(CallMediaDeviceKind kind)
{
    switch (kind) {
    case CallMediaDeviceKind::microphone:
        return QStringLiteral("microphone");
    case CallMediaDeviceKind::speaker:
        return QStringLiteral("speaker");
    case CallMediaDeviceKind::camera:
        break;
    }
    return QStringLiteral("camera");
}

CallNetworkQuality worseNetworkQuality(std::optional<CallNetworkQuality> a, std::optional<CallNetworkQuality> b)
{
    const int rankA = callQualityRank(a);
    const int rankB = callQualityRank(b);
    if (rankB < 0)
        return a.value_or(CallNetworkQuality::unknown);
    if (rankA < 0)
        return *b;
    return rankB > rankA ? *b : *a;
}

QString CallMediaPeer::toString() const
{
    return QStringLiteral("CallMediaPeer(%1, mic: %2, camera: %3, screen: %4, quality: %5)")
        .arg(identity, callFlagText(mic), callFlagText(camera), callFlagText(screen),
             callNetworkQualityName(quality));
}

std::size_t qHash(const CallMediaPeer& peer, std::size_t seed) noexcept
{
    return qHashMulti(seed, peer.identity, peer.name.value_or(QString()), peer.name.has_value(), peer.mic,
                      peer.camera, peer.screen, static_cast<int>(peer.quality));
}

QString CallMediaDevice::defaultLabel(CallMediaDeviceKind kind)
{
    switch (kind) {
    case CallMediaDeviceKind::microphone:
        return QStringLiteral("Microphone");
    case CallMediaDeviceKind::speaker:
        return QStringLiteral("Speaker");
    case CallMediaDeviceKind::camera:
        break;
    }
    return QStringLiteral("Camera");
}

QString callMediaEventText(const CallMediaEvent& event)
{
    struct Describe
    {
        QString operator()(const CallConnectionChanged& e) const
        {
            return QStringLiteral("connection ") + callMediaConnectionName(e.connection);
        }
        QString operator()(const CallPeerJoined& e) const { return QStringLiteral("peer_joined ") + e.peer.identity; }
        QString operator()(const CallPeerLeft& e) const { return QStringLiteral("peer_left ") + e.identity; }
        QString operator()(const CallPeerChanged& e) const
        {
            return QStringLiteral("peer_changed ") + e.peer.identity;
        }
        QString operator()(const CallSpeakersChanged& e) const
        {
            return QStringLiteral("speakers ") + e.identities.join(QLatin1Char(','));
        }
        QString operator()(const CallRecordingChanged& e) const
        {
            return QStringLiteral("recording ") + callFlagText(e.recording);
        }
        QString operator()(const CallMediaEnded& e) const
        {
            return QStringLiteral("ended ") + callMediaEndReasonName(e.reason);
        }
        QString operator()(const CallLocalQualityChanged& e) const
        {
            return QStringLiteral("local_quality ") + callNetworkQualityName(e.quality);
        }
        QString operator()(const CallDevicesChanged&) const { return QStringLiteral("devices_changed"); }
        QString operator()(const CallLocalCameraFailed& e) const
        {
            return e.missing ? QStringLiteral("camera_failed missing") : QStringLiteral("camera_failed");
        }
        QString operator()(const CallLocalScreenShareStarted&) const { return QStringLiteral("screen_share_started"); }
        QString operator()(const CallLocalScreenShareEnded&) const { return QStringLiteral("screen_share_ended"); }
        QString operator()(const CallScreenShareDroppedOnRejoin&) const
        {
            return QStringLiteral("screen_share_dropped_on_rejoin");
        }
    };
    return std::visit(Describe{}, event);
}

} // namespace tolvik
