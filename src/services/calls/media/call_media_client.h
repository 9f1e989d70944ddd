#pragma once

#include "models/calls/call_media.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvik {

class Clock;
class Scheduler;

// What a selective-forwarding media client must offer the call media engine:
// rooms with their participants and tracks, devices, statistics and a warm-up.
// The engine is tested over a scripted client; the real one speaks to the
// media service.

enum class MediaTrackSource { microphone, camera, screenShare, screenShareAudio };

// ---------------------------------------------------------------- screen share
// A share the user called off in the desktop's own source dialog (a Wayland
// portal): nothing failed, so nobody is told of a failure.
struct MediaScreenShareCancelled : std::runtime_error
{
    MediaScreenShareCancelled() : std::runtime_error("the screen share was cancelled in the desktop's dialog") {}
};

// The camera was asked for on a computer that has none: nothing is sent.
struct MediaNoCamera : std::runtime_error
{
    MediaNoCamera() : std::runtime_error("this computer has no camera") {}
};

// One screen or window as the client's desktop capturer lists it, before the
// engine names and filters it.
struct MediaScreenShareListing
{
    QString id;
    bool isScreen = false;
    QString name;
    std::optional<QByteArray> thumbnail; // encoded image bytes; empty counts as none
    bool operator==(const MediaScreenShareListing&) const = default;
};

// How a screen is captured: none as the source is the room's default screen.
struct MediaScreenCapture
{
    std::optional<QString> sourceId;
    int width = 1920;
    int height = 1080;
    int fps = 15;
    int maxBitrate = 2'500'000;
    int maxFrameRate = 15;
    bool captureAudio = false;
    bool operator==(const MediaScreenCapture&) const = default;
};

// How a screen-share track is published.
struct MediaScreenSharePublish
{
    QString codec = QStringLiteral("VP9");
    int fps = 15;
    int maxBitrate = 3'000'000;
    bool simulcast = true;
    // Keeps the resolution when bandwidth drops: text stays readable, frames drop.
    QString degradationPreference = QStringLiteral("maintain-resolution");
    QString backupCodec = QStringLiteral("VP8");
    bool backupSimulcast = true;
    bool operator==(const MediaScreenSharePublish&) const = default;
};

// Capture settings of the microphone track.
struct MediaAudioCapture
{
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
    // Muting only silences the track; capture keeps running.
    bool stopCaptureWhenMuted = false;
    std::optional<QString> deviceId;
    bool operator==(const MediaAudioCapture&) const = default;
};

struct MediaCameraCapture
{
    int width = 1280;
    int height = 720;
    int fps = 30;
    int maxBitrate = 1'700'000;
    bool frontCamera = true;
    bool autoFocusAndExposure = true;
    bool stopCaptureWhenOff = true;
    std::optional<QString> deviceId;
    bool operator==(const MediaCameraCapture&) const = default;
};

// The settings of every room the engine makes.
struct MediaRoomOptions
{
    bool adaptiveStream = true;
    bool dynacast = true;
    MediaCameraCapture camera;
    MediaAudioCapture microphone;
    QString videoCodec = QStringLiteral("VP8");
    bool simulcast = true;
    int screenShareFps = 15;
    int screenShareMaxBitrate = 3'000'000;
    QString backupCodec = QStringLiteral("VP8");
    int audioMaxBitrate = 48'000;
    bool audioHighPriority = true;
    bool dtx = true;
    bool red = true;
    bool preConnectAudioBuffer = false;
    // The time a lost link's rejoin window runs on (the engine's own); without both, a lost link
    // is told disconnected at once.
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
};

struct MediaRemoteTrack
{
    QString sid; // the publication id
    MediaTrackSource source = MediaTrackSource::microphone;
    bool subscribed = false;
    bool muted = false;
    bool enabled = true; // receiving (video publications can be switched off)
    bool operator==(const MediaRemoteTrack&) const = default;
};

struct MediaRemoteParticipant
{
    QString identity;
    QString name;
    bool microphoneEnabled = false;
    bool cameraEnabled = false;
    bool screenShareEnabled = false;
    CallNetworkQuality quality = CallNetworkQuality::unknown;
    QList<MediaRemoteTrack> tracks;
};

// Why the client's room connection ended.
enum class MediaDisconnectReason {
    clientInitiated,
    duplicateIdentity,
    participantRemoved,
    roomDeleted,
    signalClosed,
    joinFailure,
    stateMismatch,
    unknown,
};
QString mediaDisconnectReasonName(MediaDisconnectReason reason);

struct MediaRoomEvent
{
    enum class Kind {
        participantConnected,
        participantDisconnected,
        trackPublished,
        trackUnpublished,
        trackSubscribed,
        trackUnsubscribed,
        trackMuted,
        trackUnmuted,
        participantNameUpdated,
        connectionQualityUpdated,
        activeSpeakersChanged,
        localTrackPublished,
        localTrackUnpublished,
        recordingStatusChanged,
        reconnecting,
        reconnected,
        disconnected,
    };
    Kind kind = Kind::participantConnected;
    QString identity;      // the participant concerned
    bool local = false;    // the event is about this device's participant
    MediaTrackSource source = MediaTrackSource::microphone;
    CallNetworkQuality quality = CallNetworkQuality::unknown;
    QStringList speakers;  // activeSpeakersChanged
    bool active = false;   // recordingStatusChanged
    MediaDisconnectReason reason = MediaDisconnectReason::unknown;
};

// One decoded video frame of a track: a remote participant's camera or screen share (tagged with
// the participant's identity), or this device's own camera preview (`local`). Told on the main
// thread as an image already converted off it; a client drops frames the main thread has not
// taken yet, so the newest always wins.
struct MediaVideoFrame
{
    QString identity;
    bool local = false;
    MediaTrackSource source = MediaTrackSource::camera;
    QImage image;
};

// A refused or failed connection. `status` is the HTTP status of a refusal
// (0 when none); `notAllowed` is the service's own refusal reason.
// Not a BackendError: it is the media server's answer over its own signalling, reached with a
// call token rather than through the backend's request path, and its refusals (a room that is
// full, a token the server rejects mid-call) have no backend kind; callers ask isRefusal().
class MediaConnectError : public std::runtime_error
{
public:
    explicit MediaConnectError(const std::string& what, int status = 0, bool notAllowed = false)
        : std::runtime_error(what), _status(status), _notAllowed(notAllowed)
    {
    }
    int status() const { return _status; }
    bool notAllowed() const { return _notAllowed; }
    bool isRefusal() const { return _status == 401 || _status == 403 || _notAllowed; }

private:
    int _status;
    bool _notAllowed;
};

enum class MediaDeviceKind { audioInput, audioOutput, videoInput };

struct MediaDeviceInfo
{
    QString id;
    QString label;
    MediaDeviceKind kind = MediaDeviceKind::audioInput;
};

// One room connection. Every method runs on the main thread; a failing one
// throws (MediaConnectError from connect, std::runtime_error elsewhere).
class CallMediaRoom
{
public:
    virtual ~CallMediaRoom() = default;

    // Events of this room; the engine sets one listener, an empty one detaches.
    virtual void setListener(std::function<void(const MediaRoomEvent&)> listener) = 0;
    // Video frames of this room's tracks; one listener, an empty one detaches. A client that
    // decodes no video tells none.
    virtual void setVideoListener(std::function<void(const MediaVideoFrame&)> listener);
    // Remote tracks are subscribed by themselves once connected.
    [[nodiscard]] virtual QCoro::Task<void> connect(QString url, QString token) = 0;
    // Unpublishes and stops the local tracks.
    [[nodiscard]] virtual QCoro::Task<void> disconnect() = 0;

    // In the room's order.
    virtual QList<MediaRemoteParticipant> remoteParticipants() const = 0;
    virtual bool isRecording() const = 0;

    // The local participant (none before connecting).
    virtual bool hasLocalParticipant() const = 0;
    virtual bool hasMicrophoneTrack() const = 0;
    virtual bool hasCameraTrack() const = 0;
    virtual bool isMicrophoneEnabled() const = 0;
    virtual bool isCameraEnabled() const = 0;
    virtual bool isScreenShareEnabled() const = 0;
    [[nodiscard]] virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled, MediaAudioCapture capture) = 0;
    [[nodiscard]] virtual QCoro::Task<void> setCameraEnabled(bool enabled, MediaCameraCapture capture) = 0;
    // Captured again with new settings (the track keeps its publication).
    [[nodiscard]] virtual QCoro::Task<void> restartMicrophone(MediaAudioCapture capture) = 0;
    // Capture gain of the microphone track, 0..1.
    virtual void setMicrophoneVolume(double gain) = 0;
    // Playback gain of every audio track of one remote participant, 0..1.
    virtual void setParticipantVolume(const QString& identity, double gain) = 0;
    // Receives or stops receiving one remote publication.
    [[nodiscard]] virtual QCoro::Task<void> setPublicationEnabled(QString identity, QString sid, bool enabled) = 0;

    [[nodiscard]] virtual QCoro::Task<void> selectDevice(MediaDeviceKind kind, QString deviceId) = 0;
    virtual std::optional<QString> selectedDevice(MediaDeviceKind kind) const = 0;

    // WebRTC statistics reports (each a JSON object with "type").
    [[nodiscard]] virtual QCoro::Task<QList<Json>> microphoneSenderStats() = 0;
    [[nodiscard]] virtual QCoro::Task<QList<Json>> receiverStats(QString identity, QString sid) = 0;

    // Screen share. Captures with `capture` and publishes the track with
    // `publish`; a failed publication stops the new track; throws on failure.
    // A client without screen capture throws; a share called off in the desktop's
    // own dialog throws MediaScreenShareCancelled.
    [[nodiscard]] virtual QCoro::Task<void> publishScreenShare(MediaScreenCapture capture,
                                                               MediaScreenSharePublish publish);
    // Unpublishes the screen-share track and any screen audio.
    [[nodiscard]] virtual QCoro::Task<void> disableScreenShare();
    // Receives one remote video publication at its highest layer (a client of one layer has nothing to do).
    [[nodiscard]] virtual QCoro::Task<void> setPublicationHighestQuality(QString identity, QString sid);
};

class CallMediaClient
{
public:
    virtual ~CallMediaClient() = default;

    virtual std::unique_ptr<CallMediaRoom> createRoom(const MediaRoomOptions& options) = 0;
    // Opens the way to the server ahead of a join; may throw.
    [[nodiscard]] virtual QCoro::Task<void> prepareConnection(QString url, QString token) = 0;
    [[nodiscard]] virtual QCoro::Task<QList<MediaDeviceInfo>> devices() = 0;
    // Told on every change of the device list until the returned id is unsubscribed.
    virtual int subscribeDeviceChanges(std::function<void()> onChange) = 0;
    virtual void unsubscribeDeviceChanges(int subscription) = 0;

    // The screens and windows that can be shared, thumbnails fitted in
    // `thumbnail`; throws when they cannot be listed (none by default).
    [[nodiscard]] virtual QCoro::Task<QList<MediaScreenShareListing>> screenShareListing(QSize thumbnail);

    // Whether rooms tell this device's own screen share as video frames (a client whose share
    // leaves the capture encoded tells none, and the own screen has no video view).
    virtual bool previewsLocalScreenShare() const { return false; }

    // The warm-up runs at most once a minute per server: true (and noted) when
    // `url` was not warmed up in the last 60 s.
    bool claimWarmUp(const QString& url, Instant now);

private:
    QHash<QString, Instant> _warmedAt;
};

} // namespace tolvik
