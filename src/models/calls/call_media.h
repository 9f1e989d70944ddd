#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <variant>

namespace tolvik {

enum class CallMediaConnection { connecting, connected, reconnecting, disconnected };

// The media service's per-participant quality, one to one by name.
enum class CallNetworkQuality { excellent, good, poor, lost, unknown };

// Why a media session ended other than by this device leaving.
enum class CallMediaEndReason { joinedElsewhere, removed, roomEnded, connectionLost };

enum class CallMediaDeviceKind { microphone, speaker, camera };

QString callMediaConnectionName(CallMediaConnection connection);
QString callNetworkQualityName(CallNetworkQuality quality);
// The quality of a wire name; unknown for any other text.
CallNetworkQuality callNetworkQualityFromName(const QString& name);
QString callMediaEndReasonName(CallMediaEndReason reason);
QString callMediaDeviceKindName(CallMediaDeviceKind kind);

// The worse of two qualities; unknown (or none) has no rank and yields the other,
// a tie keeps `a`.
CallNetworkQuality worseNetworkQuality(std::optional<CallNetworkQuality> a, std::optional<CallNetworkQuality> b);

// A remote participant as the media engine last saw it.
struct CallMediaPeer
{
    QString identity;
    std::optional<QString> name; // trimmed; none when blank
    bool mic = false;
    bool camera = false;
    bool screen = false;
    CallNetworkQuality quality = CallNetworkQuality::unknown;

    bool operator==(const CallMediaPeer&) const = default;
    QString toString() const;
};

std::size_t qHash(const CallMediaPeer& peer, std::size_t seed = 0) noexcept;

// A system device: the id is never empty, the label never blank.
struct CallMediaDevice
{
    QString id;
    QString label;
    CallMediaDeviceKind kind = CallMediaDeviceKind::microphone;

    bool operator==(const CallMediaDevice&) const = default;
    // The label shown when the system gives none: "Microphone", "Speaker" or "Camera".
    static QString defaultLabel(CallMediaDeviceKind kind);
};

struct ScreenShareSource
{
    QString id;
    QString name;
    bool isScreen = false;
    std::optional<QByteArray> thumbnail; // encoded image bytes

    bool operator==(const ScreenShareSource&) const = default;
};

// What the media engine reports, one immutable value each; the payload is the only field.
struct CallConnectionChanged
{
    CallMediaConnection connection;
    bool operator==(const CallConnectionChanged&) const = default;
};
struct CallPeerJoined
{
    CallMediaPeer peer;
    bool operator==(const CallPeerJoined&) const = default;
};
struct CallPeerLeft
{
    QString identity;
    bool operator==(const CallPeerLeft&) const = default;
};
struct CallPeerChanged
{
    CallMediaPeer peer;
    bool operator==(const CallPeerChanged&) const = default;
};
struct CallSpeakersChanged
{
    QStringList identities; // in the media service's order
    bool operator==(const CallSpeakersChanged&) const = default;
};
struct CallRecordingChanged
{
    bool recording;
    bool operator==(const CallRecordingChanged&) const = default;
};
struct CallMediaEnded
{
    CallMediaEndReason reason;
    bool operator==(const CallMediaEnded&) const = default;
};
struct CallLocalQualityChanged
{
    CallNetworkQuality quality;
    bool operator==(const CallLocalQualityChanged&) const = default;
};
struct CallDevicesChanged
{
    bool operator==(const CallDevicesChanged&) const = default;
};
// The camera asked for at the join did not start (missing: this computer has none).
struct CallLocalCameraFailed
{
    bool missing = false;
    bool operator==(const CallLocalCameraFailed&) const = default;
};
struct CallLocalScreenShareStarted
{
    bool operator==(const CallLocalScreenShareStarted&) const = default;
};
struct CallLocalScreenShareEnded
{
    bool operator==(const CallLocalScreenShareEnded&) const = default;
};
struct CallScreenShareDroppedOnRejoin
{
    bool operator==(const CallScreenShareDroppedOnRejoin&) const = default;
};

using CallMediaEvent =
    std::variant<CallConnectionChanged, CallPeerJoined, CallPeerLeft, CallPeerChanged, CallSpeakersChanged,
                 CallRecordingChanged, CallMediaEnded, CallLocalQualityChanged, CallDevicesChanged,
                 CallLocalCameraFailed, CallLocalScreenShareStarted, CallLocalScreenShareEnded, CallScreenShareDroppedOnRejoin>;

// A short readable form for traces and test failures ("peer_joined alice").
QString callMediaEventText(const CallMediaEvent& event);

} // namespace tolvik
