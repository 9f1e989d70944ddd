#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik::livekit {

// The media service's signalling messages as plain values, and their protobuf
// wire form (binary WebSocket messages). Fields we do not use are dropped on
// reading; an unknown message reads as Kind::none.

enum class SignalTarget { publisher = 0, subscriber = 1 };
enum class TrackType { audio = 0, video = 1, data = 2 };
enum class TrackSource { unknown = 0, camera = 1, microphone = 2, screenShare = 3, screenShareAudio = 4 };
enum class ConnectionQuality { poor = 0, good = 1, excellent = 2, lost = 3 };
enum class DisconnectReason {
    unknown = 0,
    clientInitiated = 1,
    duplicateIdentity = 2,
    serverShutdown = 3,
    participantRemoved = 4,
    roomDeleted = 5,
    stateMismatch = 6,
    joinFailure = 7,
};

struct TrackInfo
{
    QString sid;
    TrackType type = TrackType::audio;
    QString name;
    bool muted = false;
    int width = 0;
    int height = 0;
    TrackSource source = TrackSource::unknown;
    QString mimeType;
    QString mid;
    bool operator==(const TrackInfo&) const = default;
};

struct ParticipantInfo
{
    enum class State { joining = 0, joined = 1, active = 2, disconnected = 3 };
    QString sid;
    QString identity;
    QString name;
    State state = State::joining;
    QList<TrackInfo> tracks;
    bool isPublisher = false;
    // Counts up with every change of the record: a client drops a record older than one it has.
    quint32 version = 0;
    bool operator==(const ParticipantInfo&) const = default;
};

struct RoomInfo
{
    QString sid;
    QString name;
    int numParticipants = 0;
    bool activeRecording = false;
    bool operator==(const RoomInfo&) const = default;
};

struct JoinResponse
{
    RoomInfo room;
    ParticipantInfo participant;
    QList<ParticipantInfo> otherParticipants;
    QString serverVersion;
    QStringList iceUrls;
    bool subscriberPrimary = false;
    // Seconds between the client's pings, and without an answer before it takes the link as lost;
    // 0 when the service sets none.
    int pingTimeout = 0;
    int pingInterval = 0;
    // The service's signalling protocol version (its server info); 0 when not told.
    int serverProtocol = 0;
    bool operator==(const JoinResponse&) const = default;
};

struct SessionDescription
{
    QString type; // "offer" or "answer"
    QString sdp;
    // The offer's number, which its answer carries back; 0 when unnumbered.
    quint32 id = 0;
    bool operator==(const SessionDescription&) const = default;
};

struct Trickle
{
    QString candidateInit; // JSON: {"candidate", "sdpMid", "sdpMLineIndex"}
    SignalTarget target = SignalTarget::publisher;
    bool final = false;
    bool operator==(const Trickle&) const = default;
};

struct AddTrack
{
    QString cid; // the client's id of the track until the service names it
    QString name;
    TrackType type = TrackType::audio;
    int width = 0;
    int height = 0;
    bool muted = false;
    bool disableDtx = false;
    TrackSource source = TrackSource::unknown;
    bool operator==(const AddTrack&) const = default;
};

struct MuteTrack
{
    QString sid;
    bool muted = false;
    bool operator==(const MuteTrack&) const = default;
};

struct Leave
{
    // What the client is to do: go, resume its session, or join afresh.
    enum class Action { disconnect = 0, resume = 1, reconnect = 2 };
    bool canReconnect = false;
    DisconnectReason reason = DisconnectReason::unknown;
    Action action = Action::disconnect;
    bool operator==(const Leave&) const = default;
};

// A keep-alive and its answer, in milliseconds since the epoch.
struct Ping
{
    qint64 timestamp = 0;
    qint64 rtt = 0;
    bool operator==(const Ping&) const = default;
};

struct Pong
{
    qint64 lastPingTimestamp = 0;
    qint64 timestamp = 0;
    bool operator==(const Pong&) const = default;
};

struct TrackPublished
{
    QString cid;
    TrackInfo track;
    bool operator==(const TrackPublished&) const = default;
};

struct Speaker
{
    QString sid;
    float level = 0;
    bool active = false;
    bool operator==(const Speaker&) const = default;
};

struct QualityInfo
{
    QString participantSid;
    ConnectionQuality quality = ConnectionQuality::poor;
    bool operator==(const QualityInfo&) const = default;
};

// From the client to the service.
struct SignalRequest
{
    enum class Kind { none, offer, answer, trickle, addTrack, mute, leave, ping, pingReq };
    Kind kind = Kind::none;
    SessionDescription description; // offer, answer
    Trickle trickle;
    AddTrack addTrack;
    MuteTrack mute;
    Leave leave;
    qint64 ping = 0;
    Ping pingReq;
    bool operator==(const SignalRequest&) const = default;
};

// From the service to the client.
struct SignalResponse
{
    enum class Kind {
        none,
        join,
        answer,
        offer,
        trickle,
        update,
        trackPublished,
        leave,
        mute,
        speakersChanged,
        roomUpdate,
        connectionQuality,
        pong,
        pongResp,
        reconnect,
    };
    Kind kind = Kind::none;
    JoinResponse join;
    SessionDescription description; // answer, offer
    Trickle trickle;
    QList<ParticipantInfo> participants; // update
    TrackPublished trackPublished;
    Leave leave;
    MuteTrack mute;
    QList<Speaker> speakers;
    RoomInfo room;
    QList<QualityInfo> qualities;
    qint64 pong = 0;
    Pong pongResp;
    // reconnect: the service's protocol version
    int serverProtocol = 0;
    bool operator==(const SignalResponse&) const = default;
};

// The signalling protocol version this side speaks (the service's current one): a client asks for
// it on joining, the forwarding stand-in tells it as its own.
inline constexpr int kProtocolVersion = 16;

// Larger messages are refused unread: an SDP of a call is a few kilobytes.
inline constexpr qsizetype kMaxSignalBytes = 1 << 20;

QByteArray encodeRequest(const SignalRequest& request);
QByteArray encodeResponse(const SignalResponse& response);
// Nothing for bytes that are not a message, or are larger than kMaxSignalBytes.
std::optional<SignalRequest> decodeRequest(const QByteArray& bytes);
std::optional<SignalResponse> decodeResponse(const QByteArray& bytes);

} // namespace tolvik::livekit
