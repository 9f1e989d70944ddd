#pragma once

#include "models/calls/call_media.h"
#include "models/calls/call_quality.h"
#include "models/calls/call_session.h"
#include "services/calls/media/call_media_client.h"
#include "utils/async/alive_token.h"
#include "utils/async/serial_queue.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class CallVideoSource;
class HostChannels;

// The join gave up; `message` is shown to the user, `detail` is the last error's text.
class CallMediaJoinException : public std::runtime_error
{
public:
    explicit CallMediaJoinException(QString message, std::optional<QString> detail = std::nullopt);
    const QString& message() const { return _message; }
    const std::optional<QString>& detail() const { return _detail; }
    // "CallMediaJoinException(<message>, <detail or null>)".
    QString toString() const;

private:
    QString _message;
    std::optional<QString> _detail;
};

// Whether the host runs its own noise suppression and background blur.
struct CallEffectsSupport
{
    bool noiseCancellation = false;
    bool backgroundBlur = false;
};

// Fresh media credentials of the call, or none.
using CallMediaRefresh = std::function<QCoro::Task<std::optional<CallMediaCredentials>>()>;

// The media side of one joined call: joins the call's room, publishes the
// microphone and camera, follows the remote participants, switches devices and
// volumes, samples the connection and rebuilds a lost one. Everything it sees
// is told as `mediaEvent`; every notable step is traced under "media". After
// `leave` it is finished: join throws, the rest does nothing.
class CallMediaEngine : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        CallMediaClient& client;
        Scheduler& scheduler;
        Clock& clock;
        CallEffectsSupport effects;
        // Sends the call trace's queue now (after a join that gave up); empty skips it.
        std::function<void()> flushTrace;
        // The host's channels for the screen-capture permission; none: no screen capture here.
        HostChannels* host = nullptr;
    };
    struct Options
    {
        bool noiseCancellation = true;
        bool backgroundBlur = false;
    };

    static constexpr int kJoinAttempts = 5;
    static constexpr qint64 kFirstJoinRetryMs = 300;
    static constexpr qint64 kStatsIntervalMs = 5000;
    static constexpr int kRejoinsPerWindow = 3;
    static constexpr qint64 kRejoinWindowMs = 300'000;
    static constexpr qint64 kWarmUpGapMs = 60'000;

    CallMediaEngine(QString callId, CallMediaCredentials credentials, CallMediaRefresh refresh, Deps deps,
                    Options options);
    CallMediaEngine(QString callId, CallMediaCredentials credentials, CallMediaRefresh refresh, Deps deps)
        : CallMediaEngine(std::move(callId), std::move(credentials), std::move(refresh), std::move(deps), Options{})
    {
    }
    ~CallMediaEngine() override;
    CallMediaEngine(const CallMediaEngine&) = delete;
    CallMediaEngine& operator=(const CallMediaEngine&) = delete;

    // Warms up the way to the media server before a join, at most once a minute
    // per server. Never fails.
    [[nodiscard]] static QCoro::Task<void> prepareConnection(CallMediaClient& client, Clock& clock,
                                                             CallMediaCredentials credentials);
    // The round-trip time in seconds from WebRTC statistics reports.
    static std::optional<double> rttSecondsOf(const QList<Json>& reports);

    // Joins and publishes; throws CallMediaJoinException when it gives up.
    [[nodiscard]] QCoro::Task<void> join(bool publishCamera, bool publishMicrophone);
    // Leaves for good; a second leave does nothing.
    [[nodiscard]] QCoro::Task<void> leave();

    // False without a room or when the change failed.
    [[nodiscard]] QCoro::Task<bool> setMicrophoneOn(bool on);
    [[nodiscard]] QCoro::Task<bool> setCameraOn(bool on);
    // The last camera change failed because this computer has no camera.
    bool cameraMissing() const { return _cameraMissing; }
    // Percentages 0..100, applied as a gain of percent / 100; failures are dropped.
    void setMicVolume(int percent);
    void setPeerVolume(const QString& identity, int percent);
    [[nodiscard]] QCoro::Task<void> setRemoteVideoEnabled(bool enabled);

    [[nodiscard]] QCoro::Task<QList<CallMediaDevice>> devices(CallMediaDeviceKind kind);
    [[nodiscard]] QCoro::Task<void> selectDevice(CallMediaDevice device);
    std::optional<QString> selectedDeviceId(CallMediaDeviceKind kind) const;

    void setNoiseCancellation(bool on);
    void setBackgroundBlur(bool on);

    QHash<QString, CallMediaPeer> peers() const { return _peers; }
    QStringList activeSpeakers() const { return _speakers; }
    CallMediaConnection connection() const { return _connection; }
    CallNetworkQuality localQuality() const { return _localQuality; }
    bool isConnected() const { return _connection == CallMediaConnection::connected; }
    bool isRecording() const;
    bool isScreenSharing() const;
    // A camera track is shown for that identity.
    bool hasVideo(const QString& identity) const;
    // The video of one identity's camera or screen share (this device's own identity: its camera
    // preview and its own share), kept by the engine for as long as it lives. Asked before the
    // track exists it shows nothing until frames come; frames of a track that goes away stop.
    // nullptr for this device's own screen share when the client tells it as no frames.
    CallVideoSource* videoView(const QString& identity, bool screen);
    CallMeasuredQuality measuredQuality() const { return _sampler.summary(); }
    // The preference and the host's support both hold.
    bool noiseCancellation() const { return _options.noiseCancellation && _deps.effects.noiseCancellation; }
    bool backgroundBlur() const { return _options.backgroundBlur && _deps.effects.backgroundBlur; }
    // Whether the microphone track was captured with the built-in suppression; none without one.
    std::optional<bool> webRtcSuppressionOn() const;
    bool hasLeft() const { return _left; }
    bool isRejoining() const { return _rejoining; }
    int micVolume() const { return _micVolume; }
    bool remoteVideoEnabled() const { return _remoteVideoEnabled; }
    const QString& callId() const { return _callId; }
    const CallMediaCredentials& credentials() const { return _credentials; }

    // The delay before the next full rejoin, or none when three ran in the last five minutes.
    std::optional<qint64> claimRejoin();

    // ------------------------------------------------------------ screen share and effects
    static constexpr int kThumbnailWidth = 320;
    static constexpr int kThumbnailHeight = 180;
    // The capture and publish settings of a screen share (none: the room's default screen).
    static MediaScreenCapture screenShareCapture(std::optional<QString> sourceId);
    static MediaScreenSharePublish screenSharePublish();
    // The screens and windows to share, screens first; throws when they cannot be listed.
    [[nodiscard]] QCoro::Task<QList<ScreenShareSource>> screenShareSources();
    // Checks the host's screen-capture permission, asking for it when the check says no.
    [[nodiscard]] QCoro::Task<bool> requestScreenCapturePermission();
    // Captures and publishes the source: false (traced) when it did not start; throws only
    // MediaScreenShareCancelled, when the user called it off in the desktop's own dialog.
    [[nodiscard]] QCoro::Task<bool> startScreenShare(ScreenShareSource source);
    // Stops this device's share; its unpublish raises no CallLocalScreenShareEnded.
    [[nodiscard]] QCoro::Task<void> stopScreenShare();
    // The host's noise suppression and blur over "tolvik/call_effects"; a host
    // without the channel (or failing) supports neither; other errors propagate.
    [[nodiscard]] static QCoro::Task<CallEffectsSupport> effectsSupport(HostChannels& host);
    // Asks the host once and keeps the answer for noiseCancellation and backgroundBlur.
    [[nodiscard]] QCoro::Task<void> loadEffectsSupport();
    const CallEffectsSupport& effects() const { return _deps.effects; }

Q_SIGNALS:
    void mediaEvent(const tolvik::CallMediaEvent& event);
    // The event stream is closed (after leave); nothing follows.
    void eventsClosed();

private:
    MediaRoomOptions roomOptions() const;
    MediaAudioCapture audioCapture(std::optional<bool> forcedSuppression = std::nullopt) const;
    MediaCameraCapture cameraCapture() const;
    bool wantsWebRtcSuppression() const;

    [[nodiscard]] QCoro::Task<bool> connectRoom();
    [[nodiscard]] QCoro::Task<void> publishInitial(bool camera, bool microphone);
    [[nodiscard]] QCoro::Task<void> closeRoom();
    [[nodiscard]] QCoro::Task<bool> rejoinOnce(bool camera, bool microphone);
    [[nodiscard]] QCoro::Task<void> rejoinWithFreshCredentials();
    [[nodiscard]] QCoro::Task<void> sampleStats();
    [[nodiscard]] QCoro::Task<void> matchWebRtcSuppression();
    [[nodiscard]] QCoro::Task<void> matchWebRtcSuppressionStep();
    [[nodiscard]] QCoro::Task<void> applyRemoteVideo(QString identity, bool enabled);
    // A remote screen share arrives at its highest layer, switched on while remote video is.
    [[nodiscard]] QCoro::Task<void> receiveScreenShareInFull(QString identity);
    void listen(const std::shared_ptr<CallMediaRoom>& room);
    void onVideoFrame(const MediaVideoFrame& frame);
    // The track behind a video view is there, unmuted and received.
    bool videoLive(const QString& identity, bool local, bool screen) const;
    void clearVideo(const QString& identity, bool screen);
    void clearRemoteVideo();
    void clearAllVideo();
    void onRoomEvent(const MediaRoomEvent& event);
    void onDisconnected(MediaDisconnectReason reason);
    void refreshPeer(const QString& identity);
    std::optional<MediaRemoteParticipant> remoteParticipant(const QString& identity) const;
    static CallMediaPeer peerOf(const MediaRemoteParticipant& participant);
    void setConnection(CallMediaConnection connection);
    void emitEvent(const CallMediaEvent& event);
    void trace(const QString& message, Json fields);

    QString _callId;
    CallMediaCredentials _credentials;
    CallMediaRefresh _refresh;
    Deps _deps;
    Options _options;

    std::shared_ptr<CallMediaRoom> _room;
    std::optional<int> _deviceSubscription;
    bool _eventsOpen = true;
    QHash<QString, CallMediaPeer> _peers;
    QStringList _speakers;
    CallMediaConnection _connection = CallMediaConnection::disconnected;
    CallNetworkQuality _localQuality = CallNetworkQuality::unknown;
    bool _left = false;
    bool _rejoining = false;
    bool _stopRequested = false;
    std::optional<QString> _rememberedCamera;
    std::optional<bool> _micSuppression; // how the current microphone track was captured
    bool _cameraMissing = false;
    int _micVolume = 100;
    bool _remoteVideoEnabled = true;
    CallQualitySampler _sampler;
    TimerHandle _statsTimer;
    SerialQueue _suppressionChain; // switches of the built-in suppression, one after another
    QList<Instant> _rejoinTimes;
    // Video views by callVideoKey; children of the engine.
    QHash<QString, CallVideoSource*> _videoViews;
    AliveToken _alive;
};

} // namespace tolvik
