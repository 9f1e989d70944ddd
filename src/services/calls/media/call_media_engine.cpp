#include "services/calls/media/call_media_engine.h"

#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"

#include "services/calls/call_trace.h"
#include "services/calls/media/screen_share_sources.h"
#include "services/capture/capture_engine_service.h"
#include "platform/host_channels.h"
#include "services/calls/retry_backoff.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <algorithm>

#include <cmath>
#include <exception>

namespace tolvik {

namespace {

const QLoggingCategory& mediaEngineLog() { return logCategory("calls.media"); }

// Disconnects a room the engine let go of; the room lives until that is done.
QCoro::Task<void> disconnectDroppedRoom(std::shared_ptr<CallMediaRoom> room)
{
    try {
        co_await room->disconnect();
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "disconnecting a dropped media room");
    }
}

std::optional<double> mediaStatNumber(const Json& report, const char* key)
{
    if (!report.is_object())
        return std::nullopt;
    const auto it = report.find(key);
    if (it == report.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

bool mediaStatIs(const Json& report, const char* type)
{
    if (!report.is_object())
        return false;
    const auto it = report.find("type");
    return it != report.end() && it->is_string() && it->get<std::string>() == type;
}

const Json* inboundRtpOf(const QList<Json>& reports)
{
    for (const Json& report : reports) {
        if (mediaStatIs(report, "inbound-rtp"))
            return &report;
    }
    return nullptr;
}

MediaDeviceKind mediaDeviceKindOf(CallMediaDeviceKind kind)
{
    switch (kind) {
    case CallMediaDeviceKind::microphone:
        return MediaDeviceKind::audioInput;
    case CallMediaDeviceKind::speaker:
        return MediaDeviceKind::audioOutput;
    case CallMediaDeviceKind::camera:
        break;
    }
    return MediaDeviceKind::videoInput;
}

bool isVideoSource(MediaTrackSource source)
{
    return source == MediaTrackSource::camera || source == MediaTrackSource::screenShare;
}

} // namespace

CallMediaJoinException::CallMediaJoinException(QString message, std::optional<QString> detail)
    : std::runtime_error(message.toStdString()), _message(std::move(message)), _detail(std::move(detail))
{
}

QString CallMediaJoinException::toString() const
{
    return QStringLiteral("CallMediaJoinException(%1, %2)").arg(_message, _detail.value_or(QStringLiteral("null")));
}

CallMediaEngine::CallMediaEngine(QString callId, CallMediaCredentials credentials, CallMediaRefresh refresh, Deps deps,
                                 Options options)
    : _callId(std::move(callId))
    , _credentials(std::move(credentials))
    , _refresh(std::move(refresh))
    , _deps(std::move(deps))
    , _options(options)
{
}

CallMediaEngine::~CallMediaEngine()
{
    _alive.invalidate();
    _statsTimer.cancel();
    if (_deviceSubscription)
        _deps.client.unsubscribeDeviceChanges(*_deviceSubscription);
    if (auto room = std::exchange(_room, nullptr)) {
        room->setListener({});
        spawn(disconnectDroppedRoom(std::move(room)), "disconnecting the media room of a dropped call");
    }
}

QCoro::Task<void> CallMediaEngine::prepareConnection(CallMediaClient& client, Clock& clock,
                                                     CallMediaCredentials credentials)
{
    if (!client.claimWarmUp(credentials.url, clock.now()))
        co_return;
    try {
        co_await client.prepareConnection(credentials.url, credentials.token);
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "warming up the media connection", QtDebugMsg);
    }
}

std::optional<double> CallMediaEngine::rttSecondsOf(const QList<Json>& reports)
{
    for (const Json& report : reports) {
        if (!mediaStatIs(report, "candidate-pair"))
            continue;
        const auto nominated = report.find("nominated");
        const auto state = report.find("state");
        const bool isNominated = nominated != report.end() && nominated->is_boolean() && nominated->get<bool>();
        const bool succeeded =
            state != report.end() && state->is_string() && state->get<std::string>() == "succeeded";
        if (!isNominated && !succeeded)
            continue;
        if (auto rtt = mediaStatNumber(report, "currentRoundTripTime"))
            return rtt;
    }
    for (const Json& report : reports) {
        if (!mediaStatIs(report, "remote-inbound-rtp"))
            continue;
        if (auto rtt = mediaStatNumber(report, "roundTripTime"))
            return rtt;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- options

bool CallMediaEngine::wantsWebRtcSuppression() const
{
    // No native processor runs on this host, so "not unavailable" never holds against it:
    // the built-in suppression runs exactly when the native one is off or unsupported.
    return !noiseCancellation();
}

MediaAudioCapture CallMediaEngine::audioCapture(std::optional<bool> forcedSuppression) const
{
    MediaAudioCapture capture;
    capture.noiseSuppression = forcedSuppression.value_or(wantsWebRtcSuppression());
    capture.stopCaptureWhenMuted = false;
    return capture;
}

MediaCameraCapture CallMediaEngine::cameraCapture() const
{
    MediaCameraCapture capture;
    capture.deviceId = _rememberedCamera;
    return capture;
}

MediaRoomOptions CallMediaEngine::roomOptions() const
{
    MediaRoomOptions options;
    options.camera = cameraCapture();
    options.microphone = audioCapture();
    options.clock = &_deps.clock;
    options.scheduler = &_deps.scheduler;
    return options;
}

std::optional<bool> CallMediaEngine::webRtcSuppressionOn() const
{
    if (!_room || !_room->hasMicrophoneTrack())
        return std::nullopt;
    return _micSuppression;
}

// ---------------------------------------------------------------- join and leave

QCoro::Task<void> CallMediaEngine::join(bool publishCamera, bool publishMicrophone)
{
    if (_left)
        throw CallMediaJoinException(QStringLiteral("This call has already ended."));
    const AliveGuard alive = _alive.guard();
    setConnection(CallMediaConnection::connecting);
    // The host's effects decide how the microphone is captured: asked before anything is published.
    if (_deps.host) {
        try {
            co_await loadEffectsSupport();
        } catch (...) {
            logCaughtFailure(mediaEngineLog(), "asking the host for its call effects");
        }
        if (!alive)
            co_return;
    }

    QString lastError;
    bool lastNotAllowed = false;
    for (int attempt = 1; attempt <= kJoinAttempts; ++attempt) {
        if (_left)
            co_return;
        std::exception_ptr failure;
        try {
            const bool connected = co_await connectRoom();
            if (!alive || _left || !connected)
                co_return;
            trace(QStringLiteral("media room joined"),
                  Json{{"room", _credentials.room}, {"attempt", attempt}, {"remotes", _peers.size()}});
            co_await publishInitial(publishCamera, publishMicrophone);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        bool refused = false;
        if (const auto* connect = failureAs<MediaConnectError>(failure)) {
            lastError = QString::fromStdString(connect->what());
            // The service refuses a token at the upgrade (401, 403) or with a leave after it.
            lastNotAllowed = connect->isRefusal();
            refused = connect->isRefusal();
        } else if (const auto* other = failureAs<std::exception>(failure)) {
            lastError = QString::fromStdString(other->what());
            lastNotAllowed = false;
        } else {
            logStoredFailure(mediaEngineLog(), "joining the media room", failure);
            lastError = QStringLiteral("unknown error");
            lastNotAllowed = false;
        }
        trace(QStringLiteral("media room join attempt failed"), Json{{"attempt", attempt}, {"detail", lastError}});
        co_await closeRoom();
        if (!alive)
            co_return;
        if (refused && _refresh) {
            std::optional<CallMediaCredentials> fresh;
            try {
                fresh = co_await _refresh();
            } catch (...) {
                logCaughtFailure(mediaEngineLog(), "refreshing the media credentials");
            }
            if (!alive)
                co_return;
            if (fresh)
                _credentials = *fresh;
        }
        if (attempt < kJoinAttempts) {
            co_await RetryBackoff::wait(_deps.scheduler, kFirstJoinRetryMs << (attempt - 1));
            if (!alive)
                co_return;
        }
    }

    setConnection(CallMediaConnection::disconnected);
    CallTraceOptions options;
    options.callId = _callId;
    options.level = TraceLevel::error;
    options.errorCode = TraceErrorCode::media;
    options.errorMessage = lastError;
    options.fields = Json{{"attempts", kJoinAttempts}};
    traceCall(QStringLiteral("media"), QStringLiteral("media room join gave up after every retry"),
              std::move(options));
    if (_deps.flushTrace)
        _deps.flushTrace();
    throw CallMediaJoinException(lastNotAllowed
                                     ? QStringLiteral("This call would not let you in. Please try joining again.")
                                     : QStringLiteral("Couldn't connect to the call. Check your connection and try again."),
                                 lastError);
}

QCoro::Task<bool> CallMediaEngine::connectRoom()
{
    const AliveGuard alive = _alive.guard();
    std::shared_ptr<CallMediaRoom> room(_deps.client.createRoom(roomOptions()));
    _room = room;
    _micSuppression.reset();
    listen(room);
    co_await room->connect(_credentials.url, _credentials.token);
    if (!alive)
        co_return false;
    if (_left || _room != room)
        co_return false;

    _peers.clear();
    QList<CallMediaPeer> present;
    for (const MediaRemoteParticipant& participant : room->remoteParticipants()) {
        CallMediaPeer peer = peerOf(participant);
        _peers.insert(peer.identity, peer);
        present.append(peer);
    }
    setConnection(CallMediaConnection::connected);
    _statsTimer.cancel();
    _statsTimer = _deps.scheduler.periodic(kStatsIntervalMs, [this, guard = _alive.guard()] {
        if (guard)
            spawn(sampleStats(), "sampling call statistics");
    });
    for (const CallMediaPeer& peer : present)
        emitEvent(CallPeerJoined{peer});
    if (room->isRecording())
        emitEvent(CallRecordingChanged{true});
    co_return true;
}

QCoro::Task<void> CallMediaEngine::publishInitial(bool camera, bool microphone)
{
    const AliveGuard alive = _alive.guard();
    if (microphone)
        co_await setMicrophoneOn(true);
    if (!alive || !camera)
        co_return;
    const bool cameraOn = co_await setCameraOn(true);
    if (!alive || cameraOn)
        co_return;
    CallTraceOptions options;
    options.callId = _callId;
    options.level = TraceLevel::error;
    options.errorCode = TraceErrorCode::media;
    traceCall(QStringLiteral("media"), QStringLiteral("camera failed to start at join"), std::move(options));
    // Told, so the page turns the camera off and says why instead of drawing a dark tile.
    emitEvent(CallLocalCameraFailed{_cameraMissing});
}

QCoro::Task<void> CallMediaEngine::closeRoom()
{
    _statsTimer.cancel();
    std::shared_ptr<CallMediaRoom> room = std::exchange(_room, nullptr);
    if (!room)
        co_return;
    room->setListener({});
    room->setVideoListener({});
    clearAllVideo();
    try {
        co_await room->disconnect();
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "disconnecting the media room", QtDebugMsg);
    }
}

QCoro::Task<void> CallMediaEngine::leave()
{
    if (_left)
        co_return;
    _left = true;
    const AliveGuard alive = _alive.guard();
    if (_deviceSubscription)
        _deps.client.unsubscribeDeviceChanges(*std::exchange(_deviceSubscription, std::nullopt));
    co_await closeRoom();
    if (!alive)
        co_return;
    setConnection(CallMediaConnection::disconnected);
    _eventsOpen = false;
    Q_EMIT eventsClosed();
}

// ---------------------------------------------------------------- rejoin

std::optional<qint64> CallMediaEngine::claimRejoin()
{
    const Instant now = _deps.clock.now();
    _rejoinTimes.removeIf([&](Instant at) { return now.millisSince(at) >= kRejoinWindowMs; });
    if (_rejoinTimes.size() >= kRejoinsPerWindow)
        return std::nullopt;
    const qint64 delay = qint64(1000) << _rejoinTimes.size();
    _rejoinTimes.append(now);
    return delay;
}

QCoro::Task<void> CallMediaEngine::rejoinWithFreshCredentials()
{
    const AliveGuard alive = _alive.guard();
    _rejoining = true;
    setConnection(CallMediaConnection::reconnecting);
    bool microphone = true;
    bool camera = false;
    bool screen = false;
    if (_room && _room->hasLocalParticipant()) {
        microphone = _room->isMicrophoneEnabled();
        camera = _room->isCameraEnabled();
        screen = _room->isScreenShareEnabled();
    }

    for (;;) {
        const std::optional<qint64> delay = claimRejoin();
        if (!delay) {
            co_await closeRoom();
            if (!alive)
                co_return;
            setConnection(CallMediaConnection::disconnected);
            emitEvent(CallMediaEnded{CallMediaEndReason::connectionLost});
            break;
        }
        co_await RetryBackoff::wait(_deps.scheduler, *delay);
        if (!alive)
            co_return;
        if (_left)
            break;
        std::optional<QString> error;
        bool rejoined = false;
        try {
            rejoined = co_await rejoinOnce(camera, microphone);
        } catch (const std::exception& failure) {
            error = QString::fromStdString(failure.what());
        }
        if (!alive)
            co_return;
        if (!error) {
            if (rejoined && screen) {
                CallTraceOptions options;
                options.callId = _callId;
                options.step = QStringLiteral("screen_share_unpublished");
                options.fields = Json{{"reason", "rejoin"}};
                traceCall(QStringLiteral("media"), QStringLiteral("screen share unpublished"), std::move(options));
                emitEvent(CallScreenShareDroppedOnRejoin{});
            }
            break;
        }
        CallTraceOptions options;
        options.callId = _callId;
        options.level = TraceLevel::error;
        options.errorCode = TraceErrorCode::media;
        options.errorMessage = *error;
        options.fields = Json{{"rejoins_in_window", _rejoinTimes.size()}};
        traceCall(QStringLiteral("media"), QStringLiteral("full rejoin after a lost connection failed"),
                  std::move(options));
        if (_left)
            break;
    }
    _rejoining = false;
}

QCoro::Task<bool> CallMediaEngine::rejoinOnce(bool camera, bool microphone)
{
    const AliveGuard alive = _alive.guard();
    if (_refresh) {
        std::optional<CallMediaCredentials> fresh;
        try {
            fresh = co_await _refresh();
        } catch (...) {
            logCaughtFailure(mediaEngineLog(), "refreshing the media credentials for a rejoin");
        }
        if (!alive)
            co_return false;
        if (fresh)
            _credentials = *fresh;
    }
    if (_left)
        co_return false;
    co_await closeRoom();
    if (!alive || _left)
        co_return false;
    const QStringList remembered = _peers.keys();
    const bool connected = co_await connectRoom();
    if (!alive)
        co_return false;
    if (_left || !connected) {
        co_await closeRoom();
        co_return false;
    }
    for (const QString& identity : remembered) {
        if (!_peers.contains(identity))
            emitEvent(CallPeerLeft{identity});
    }
    co_await publishInitial(camera, microphone);
    co_return alive && !_left;
}

// ---------------------------------------------------------------- room events

void CallMediaEngine::listen(const std::shared_ptr<CallMediaRoom>& room)
{
    CallMediaRoom* raw = room.get();
    room->setListener([this, raw, guard = _alive.guard()](const MediaRoomEvent& event) {
        if (!guard || _room.get() != raw)
            return;
        onRoomEvent(event);
    });
    room->setVideoListener([this, raw, guard = _alive.guard()](const MediaVideoFrame& frame) {
        if (!guard || _room.get() != raw)
            return;
        onVideoFrame(frame);
    });
    if (!_deviceSubscription) {
        _deviceSubscription = _deps.client.subscribeDeviceChanges([this, guard = _alive.guard()] {
            if (guard && !_left)
                emitEvent(CallDevicesChanged{});
        });
    }
}

void CallMediaEngine::onRoomEvent(const MediaRoomEvent& event)
{
    using Kind = MediaRoomEvent::Kind;
    switch (event.kind) {
    case Kind::participantConnected: {
        if (event.local)
            return;
        const std::optional<MediaRemoteParticipant> participant = remoteParticipant(event.identity);
        CallMediaPeer peer;
        if (participant) {
            peer = peerOf(*participant);
        } else {
            peer.identity = event.identity;
        }
        _peers.insert(peer.identity, peer);
        emitEvent(CallPeerJoined{peer});
        return;
    }
    case Kind::participantDisconnected:
        if (event.local)
            return;
        clearVideo(event.identity, false);
        clearVideo(event.identity, true);
        if (_peers.remove(event.identity) > 0)
            emitEvent(CallPeerLeft{event.identity});
        return;
    case Kind::trackUnpublished:
    case Kind::trackUnsubscribed:
    case Kind::trackMuted:
        if (!event.local && isVideoSource(event.source))
            clearVideo(event.identity, event.source == MediaTrackSource::screenShare);
        [[fallthrough]];
    case Kind::trackPublished:
    case Kind::trackUnmuted:
    case Kind::participantNameUpdated:
        if (!event.local)
            refreshPeer(event.identity);
        return;
    case Kind::trackSubscribed:
        if (event.local)
            return;
        refreshPeer(event.identity);
        if (event.source == MediaTrackSource::screenShare)
            spawn(receiveScreenShareInFull(event.identity), "receiving a remote screen share in full");
        if (!_remoteVideoEnabled)
            spawn(applyRemoteVideo(event.identity, false), "keeping a new remote video off");
        return;
    case Kind::connectionQualityUpdated:
        if (!event.local) {
            refreshPeer(event.identity);
            return;
        }
        _localQuality = event.quality;
        emitEvent(CallLocalQualityChanged{event.quality});
        return;
    case Kind::activeSpeakersChanged:
        _speakers = event.speakers;
        emitEvent(CallSpeakersChanged{_speakers});
        return;
    case Kind::localTrackPublished:
        if (event.source == MediaTrackSource::screenShare)
            emitEvent(CallLocalScreenShareStarted{});
        return;
    case Kind::localTrackUnpublished:
        if (isVideoSource(event.source))
            clearVideo(_credentials.identity, event.source == MediaTrackSource::screenShare);
        if (event.source != MediaTrackSource::screenShare)
            return;
    {
        CallTraceOptions options;
        options.callId = _callId;
        options.step = QStringLiteral("screen_share_unpublished");
        options.fields = Json{{"reason", _stopRequested ? "user" : "not_requested_by_app"}};
        traceCall(QStringLiteral("media"), QStringLiteral("screen share unpublished"), std::move(options));
        if (!_stopRequested)
            emitEvent(CallLocalScreenShareEnded{});
        return;
    }
    case Kind::recordingStatusChanged:
        emitEvent(CallRecordingChanged{event.active});
        return;
    case Kind::reconnecting:
        setConnection(CallMediaConnection::reconnecting);
        return;
    case Kind::reconnected:
        setConnection(CallMediaConnection::connected);
        return;
    case Kind::disconnected:
        onDisconnected(event.reason);
        return;
    }
}

void CallMediaEngine::onDisconnected(MediaDisconnectReason reason)
{
    if (_left)
        return;
    std::optional<CallMediaEndReason> outcome;
    switch (reason) {
    case MediaDisconnectReason::clientInitiated:
        break;
    case MediaDisconnectReason::duplicateIdentity:
        outcome = CallMediaEndReason::joinedElsewhere;
        break;
    case MediaDisconnectReason::participantRemoved:
        outcome = CallMediaEndReason::removed;
        break;
    case MediaDisconnectReason::roomDeleted:
        outcome = CallMediaEndReason::roomEnded;
        break;
    default:
        outcome = CallMediaEndReason::connectionLost;
        break;
    }
    trace(QStringLiteral("media room disconnected"),
          Json{{"reason", mediaDisconnectReasonName(reason)},
               {"outcome", outcome ? Json(callMediaEndReasonName(*outcome)) : Json(nullptr)}});
    if (!outcome)
        return;
    if (*outcome == CallMediaEndReason::connectionLost) {
        if (!_rejoining)
            spawn(rejoinWithFreshCredentials(), "rejoining a call after a lost connection");
        return;
    }
    setConnection(CallMediaConnection::disconnected);
    emitEvent(CallMediaEnded{*outcome});
}

std::optional<MediaRemoteParticipant> CallMediaEngine::remoteParticipant(const QString& identity) const
{
    if (!_room)
        return std::nullopt;
    for (const MediaRemoteParticipant& participant : _room->remoteParticipants()) {
        if (participant.identity == identity)
            return participant;
    }
    return std::nullopt;
}

CallMediaPeer CallMediaEngine::peerOf(const MediaRemoteParticipant& participant)
{
    CallMediaPeer peer;
    peer.identity = participant.identity;
    const QString name = participant.name.trimmed();
    if (!name.isEmpty())
        peer.name = name;
    peer.mic = participant.microphoneEnabled;
    peer.camera = participant.cameraEnabled;
    peer.screen = participant.screenShareEnabled;
    peer.quality = participant.quality;
    return peer;
}

void CallMediaEngine::refreshPeer(const QString& identity)
{
    const std::optional<MediaRemoteParticipant> participant = remoteParticipant(identity);
    if (!participant)
        return;
    const CallMediaPeer peer = peerOf(*participant);
    const auto known = _peers.constFind(identity);
    if (known != _peers.constEnd() && *known == peer)
        return;
    const bool wasKnown = known != _peers.constEnd();
    _peers.insert(identity, peer);
    if (wasKnown)
        emitEvent(CallPeerChanged{peer});
    else
        emitEvent(CallPeerJoined{peer});
}

void CallMediaEngine::setConnection(CallMediaConnection connection)
{
    if (connection == _connection)
        return;
    _connection = connection;
    emitEvent(CallConnectionChanged{connection});
}

void CallMediaEngine::emitEvent(const CallMediaEvent& event)
{
    if (_eventsOpen)
        Q_EMIT mediaEvent(event);
}

void CallMediaEngine::trace(const QString& message, Json fields)
{
    CallTraceOptions options;
    options.callId = _callId;
    options.fields = std::move(fields);
    traceCall(QStringLiteral("media"), message, std::move(options));
}

// ---------------------------------------------------------------- publishing and volumes

QCoro::Task<bool> CallMediaEngine::setMicrophoneOn(bool on)
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !room->hasLocalParticipant())
        co_return false;
    const AliveGuard alive = _alive.guard();
    QString failure;
    try {
        const bool newTrack = !room->hasMicrophoneTrack();
        const MediaAudioCapture capture = audioCapture();
        co_await room->setMicrophoneEnabled(on, capture);
        if (!alive)
            co_return false;
        if (newTrack)
            _micSuppression = capture.noiseSuppression;
        if (on)
            room->setMicrophoneVolume(_micVolume / 100.0);
        co_return true;
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (alive)
        trace(QStringLiteral("microphone change failed"), Json{{"on", on}, {"detail", failure}});
    co_return false;
}

QCoro::Task<bool> CallMediaEngine::setCameraOn(bool on)
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !room->hasLocalParticipant())
        co_return false;
    const AliveGuard alive = _alive.guard();
    QString failure;
    _cameraMissing = false;
    try {
        co_await room->setCameraEnabled(on, cameraCapture());
        if (alive && !on)
            clearVideo(_credentials.identity, false);
        co_return true;
    } catch (const MediaNoCamera& none) {
        failure = QString::fromStdString(none.what());
        if (alive)
            _cameraMissing = true;
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (!alive)
        co_return false;
    trace(QStringLiteral("camera change failed"), Json{{"on", on}, {"detail", failure}});
    if (on) {
        try {
            co_await room->setCameraEnabled(false, cameraCapture());
        } catch (...) {
            logCaughtFailure(mediaEngineLog(), "turning a failed camera off", QtDebugMsg);
        }
    }
    co_return false;
}

void CallMediaEngine::setMicVolume(int percent)
{
    _micVolume = std::clamp(percent, 0, 100);
    if (!_room || !_room->hasMicrophoneTrack())
        return;
    try {
        _room->setMicrophoneVolume(_micVolume / 100.0);
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "setting the microphone volume", QtDebugMsg);
    }
}

void CallMediaEngine::setPeerVolume(const QString& identity, int percent)
{
    if (!_room || !remoteParticipant(identity))
        return;
    try {
        _room->setParticipantVolume(identity, std::clamp(percent, 0, 100) / 100.0);
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "setting a participant's volume", QtDebugMsg);
    }
}

QCoro::Task<void> CallMediaEngine::applyRemoteVideo(QString identity, bool enabled)
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room)
        co_return;
    const std::optional<MediaRemoteParticipant> participant = remoteParticipant(identity);
    if (!participant)
        co_return;
    for (const MediaRemoteTrack& track : participant->tracks) {
        if (!isVideoSource(track.source))
            continue;
        try {
            co_await room->setPublicationEnabled(identity, track.sid, enabled);
        } catch (...) {
            logCaughtFailure(mediaEngineLog(), "switching a remote video", QtDebugMsg);
        }
    }
}

QCoro::Task<void> CallMediaEngine::receiveScreenShareInFull(QString identity)
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    const std::optional<MediaRemoteParticipant> participant = remoteParticipant(identity);
    if (!room || !participant)
        co_return;
    const AliveGuard alive = _alive.guard();
    for (const MediaRemoteTrack& track : participant->tracks) {
        if (track.source != MediaTrackSource::screenShare || !track.subscribed)
            continue;
        try {
            co_await room->setPublicationHighestQuality(identity, track.sid);
            if (!alive)
                co_return;
            if (_remoteVideoEnabled)
                co_await room->setPublicationEnabled(identity, track.sid, true);
        } catch (...) {
            logCaughtFailure(mediaEngineLog(), "receiving a remote screen share in full", QtDebugMsg);
        }
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> CallMediaEngine::setRemoteVideoEnabled(bool enabled)
{
    _remoteVideoEnabled = enabled;
    if (!enabled)
        clearRemoteVideo();
    if (!_room)
        co_return;
    const AliveGuard alive = _alive.guard();
    const QList<MediaRemoteParticipant> participants = _room->remoteParticipants();
    for (const MediaRemoteParticipant& participant : participants) {
        co_await applyRemoteVideo(participant.identity, enabled);
        if (!alive)
            co_return;
    }
}

bool CallMediaEngine::isRecording() const { return _room && _room->isRecording(); }

bool CallMediaEngine::isScreenSharing() const
{
    return _room && _room->hasLocalParticipant() && _room->isScreenShareEnabled();
}

bool CallMediaEngine::hasVideo(const QString& identity) const
{
    if (!_remoteVideoEnabled)
        return false;
    const std::optional<MediaRemoteParticipant> participant = remoteParticipant(identity);
    if (!participant)
        return false;
    for (const MediaRemoteTrack& track : participant->tracks) {
        if (track.source == MediaTrackSource::camera && track.subscribed && !track.muted)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- video

CallVideoSource* CallMediaEngine::videoView(const QString& identity, bool screen)
{
    // A view that would stay black forever is none: the card keeps its avatar.
    if (screen && identity == _credentials.identity && !_deps.client.previewsLocalScreenShare())
        return nullptr;
    const QString key = callVideoKey(identity, screen);
    if (CallVideoSource* known = _videoViews.value(key))
        return known;
    auto* source = new CallVideoSource(identity, screen, this);
    _videoViews.insert(key, source);
    return source;
}

void CallMediaEngine::onVideoFrame(const MediaVideoFrame& frame)
{
    if (!isVideoSource(frame.source) || frame.image.isNull())
        return;
    const bool screen = frame.source == MediaTrackSource::screenShare;
    const QString& identity = frame.local ? _credentials.identity : frame.identity;
    // Nobody asked for this feed: nothing is kept (the next frame is a moment away).
    CallVideoSource* view = _videoViews.value(callVideoKey(identity, screen));
    if (!view || !videoLive(identity, frame.local, screen))
        return;
    view->setFrame(frame.image);
}

bool CallMediaEngine::videoLive(const QString& identity, bool local, bool screen) const
{
    if (!_room || !_room->hasLocalParticipant())
        return false;
    if (local)
        return screen ? _room->isScreenShareEnabled() : _room->isCameraEnabled();
    if (!_remoteVideoEnabled)
        return false;
    const std::optional<MediaRemoteParticipant> participant = remoteParticipant(identity);
    if (!participant)
        return false;
    const MediaTrackSource wanted = screen ? MediaTrackSource::screenShare : MediaTrackSource::camera;
    return std::any_of(participant->tracks.begin(), participant->tracks.end(), [wanted](const MediaRemoteTrack& track) {
        return track.source == wanted && track.subscribed && !track.muted;
    });
}

void CallMediaEngine::clearVideo(const QString& identity, bool screen)
{
    if (CallVideoSource* view = _videoViews.value(callVideoKey(identity, screen)))
        view->clear();
}

void CallMediaEngine::clearRemoteVideo()
{
    for (CallVideoSource* view : std::as_const(_videoViews)) {
        if (view->identity() != _credentials.identity)
            view->clear();
    }
}

void CallMediaEngine::clearAllVideo()
{
    for (CallVideoSource* view : std::as_const(_videoViews))
        view->clear();
}

// ---------------------------------------------------------------- devices

QCoro::Task<QList<CallMediaDevice>> CallMediaEngine::devices(CallMediaDeviceKind kind)
{
    const MediaDeviceKind wanted = mediaDeviceKindOf(kind);
    QList<CallMediaDevice> found;
    const QList<MediaDeviceInfo> all = co_await _deps.client.devices();
    for (const MediaDeviceInfo& info : all) {
        if (info.kind != wanted || info.id.isEmpty())
            continue;
        const QString label = info.label.trimmed();
        found.append(CallMediaDevice{info.id, label.isEmpty() ? CallMediaDevice::defaultLabel(kind) : label, kind});
    }
    co_return found;
}

QCoro::Task<void> CallMediaEngine::selectDevice(CallMediaDevice device)
{
    if (!_room)
        co_return;
    const AliveGuard alive = _alive.guard();
    QList<MediaDeviceInfo> all;
    try {
        all = co_await _deps.client.devices();
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "listing the call devices");
        co_return;
    }
    if (!alive)
        co_return;
    const QString id = device.id;
    const bool attached =
        std::any_of(all.cbegin(), all.cend(), [&id](const MediaDeviceInfo& info) { return info.id == id; });
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!attached || !room)
        co_return;
    if (device.kind == CallMediaDeviceKind::camera)
        _rememberedCamera = id;
    try {
        co_await room->selectDevice(mediaDeviceKindOf(device.kind), id);
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "switching a call device");
    }
}

std::optional<QString> CallMediaEngine::selectedDeviceId(CallMediaDeviceKind kind) const
{
    if (kind == CallMediaDeviceKind::camera) {
        if (_room) {
            if (auto selected = _room->selectedDevice(MediaDeviceKind::videoInput))
                return selected;
        }
        return _rememberedCamera;
    }
    if (!_room)
        return std::nullopt;
    return _room->selectedDevice(mediaDeviceKindOf(kind));
}

// ---------------------------------------------------------------- effects

void CallMediaEngine::setNoiseCancellation(bool on)
{
    _options.noiseCancellation = on;
    spawn(matchWebRtcSuppression(), "matching the built-in noise suppression");
}

void CallMediaEngine::setBackgroundBlur(bool on) { _options.backgroundBlur = on; }

QCoro::Task<void> CallMediaEngine::matchWebRtcSuppression()
{
    auto step = [this, alive = _alive.guard()]() -> QCoro::Task<void> {
        if (alive)
            co_await matchWebRtcSuppressionStep();
    };
    QCoro::Task<void> queued = _suppressionChain.enqueue(std::move(step));
    co_await std::move(queued);
}

QCoro::Task<void> CallMediaEngine::matchWebRtcSuppressionStep()
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !room->hasMicrophoneTrack() || _left)
        co_return;
    const bool wanted = wantsWebRtcSuppression();
    if (_micSuppression == wanted)
        co_return;
    const AliveGuard alive = _alive.guard();
    QString failure;
    try {
        const bool muted = !room->isMicrophoneEnabled();
        co_await room->restartMicrophone(audioCapture(wanted));
        if (!alive)
            co_return;
        _micSuppression = wanted;
        if (muted)
            co_await room->setMicrophoneEnabled(false, audioCapture(wanted));
        if (!alive)
            co_return;
        room->setMicrophoneVolume(_micVolume / 100.0);
        trace(QStringLiteral("webrtc noise suppression switched"), Json{{"on", wanted}});
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (alive)
        trace(QStringLiteral("could not switch webrtc noise suppression"), Json{{"on", wanted}, {"detail", failure}});
}

// ---------------------------------------------------------------- statistics

QCoro::Task<void> CallMediaEngine::sampleStats()
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !isConnected())
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        CallQualitySampler::Sample sample;
        const QList<Json> sent = co_await room->microphoneSenderStats();
        if (!alive)
            co_return;
        sample.rttSeconds = rttSecondsOf(sent);
        const QList<MediaRemoteParticipant> participants = room->remoteParticipants();
        for (const MediaRemoteParticipant& participant : participants) {
            for (const MediaRemoteTrack& track : participant.tracks) {
                if (track.source != MediaTrackSource::microphone || !track.subscribed)
                    continue;
                const QList<Json> received = co_await room->receiverStats(participant.identity, track.sid);
                if (!alive)
                    co_return;
                const Json* inbound = inboundRtpOf(received);
                if (!inbound)
                    continue;
                if (auto jitter = mediaStatNumber(*inbound, "jitter"))
                    sample.jitterSeconds.append(*jitter);
                CallAudioPackets packets;
                packets.lost = static_cast<qint64>(mediaStatNumber(*inbound, "packetsLost").value_or(0));
                packets.received = static_cast<qint64>(mediaStatNumber(*inbound, "packetsReceived").value_or(0));
                sample.audioPackets.insert(track.sid, packets);
            }
        }
        bool screenFound = false;
        for (const MediaRemoteParticipant& participant : participants) {
            for (const MediaRemoteTrack& track : participant.tracks) {
                if (track.source != MediaTrackSource::screenShare || !track.subscribed)
                    continue;
                const QList<Json> received = co_await room->receiverStats(participant.identity, track.sid);
                if (!alive)
                    co_return;
                const Json* inbound = inboundRtpOf(received);
                const std::optional<double> fps = inbound ? mediaStatNumber(*inbound, "framesPerSecond") : std::nullopt;
                if (!fps)
                    continue;
                sample.screenShareFps = fps;
                if (auto height = mediaStatNumber(*inbound, "frameHeight"))
                    sample.screenShareHeight = static_cast<qint64>(*height);
                screenFound = true;
                break;
            }
            if (screenFound)
                break;
        }
        _sampler.add(sample);
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "sampling call statistics", QtDebugMsg);
    }
}

// ---------------------------------------------------------------- screen share and effects

MediaScreenCapture CallMediaEngine::screenShareCapture(std::optional<QString> sourceId)
{
    MediaScreenCapture capture;
    capture.sourceId = std::move(sourceId);
    return capture;
}

MediaScreenSharePublish CallMediaEngine::screenSharePublish() { return MediaScreenSharePublish{}; }

QCoro::Task<QList<ScreenShareSource>> CallMediaEngine::screenShareSources()
{
    QCoro::Task<QList<MediaScreenShareListing>> listing =
        _deps.client.screenShareListing(QSize(kThumbnailWidth, kThumbnailHeight));
    const QList<MediaScreenShareListing> listed = co_await std::move(listing);
    co_return screenShareSourcesFrom(listed);
}

QCoro::Task<bool> CallMediaEngine::requestScreenCapturePermission()
{
    HostChannels* host = _deps.host;
    std::function<QCoro::Task<bool>()> check = [host]() -> QCoro::Task<bool> {
        if (!host)
            co_return false;
        CaptureEngineService capture(*host);
        co_return co_await capture.checkPermission();
    };
    std::function<QCoro::Task<bool>()> request = [host]() -> QCoro::Task<bool> {
        if (!host)
            co_return false;
        CaptureEngineService capture(*host);
        co_return co_await capture.requestPermission();
    };
    QCoro::Task<bool> ensuring = ensureScreenRecordingPermission(_callId, std::move(check), std::move(request));
    co_return co_await std::move(ensuring);
}

QCoro::Task<bool> CallMediaEngine::startScreenShare(ScreenShareSource source)
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !room->hasLocalParticipant())
        co_return false;
    const AliveGuard alive = _alive.guard();
    QString failure;
    try {
        co_await room->publishScreenShare(screenShareCapture(source.id), screenSharePublish());
        if (!alive)
            co_return false;
        co_return room->hasLocalParticipant() && room->isScreenShareEnabled();
    } catch (const MediaScreenShareCancelled&) {
        throw; // the caller's to hear: no failure to trace
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (alive) {
        CallTraceOptions options;
        options.callId = _callId;
        options.level = TraceLevel::error;
        options.errorCode = TraceErrorCode::media;
        options.errorMessage = failure;
        traceCall(QStringLiteral("media"), QStringLiteral("screen share failed to start"), std::move(options));
    }
    co_return false;
}

QCoro::Task<void> CallMediaEngine::stopScreenShare()
{
    const std::shared_ptr<CallMediaRoom> room = _room;
    if (!room || !room->hasLocalParticipant())
        co_return;
    const AliveGuard alive = _alive.guard();
    _stopRequested = true;
    try {
        co_await room->disableScreenShare();
    } catch (...) {
        logCaughtFailure(mediaEngineLog(), "stopping the screen share", QtDebugMsg);
    }
    if (alive)
        _stopRequested = false;
}

QCoro::Task<CallEffectsSupport> CallMediaEngine::effectsSupport(HostChannels& host)
{
    Json answer;
    try {
        answer = co_await host.invoke(QStringLiteral("tolvik/call_effects"), QStringLiteral("support"), Json());
    } catch (const HostChannelError&) {
        // No handler, or the host failed: the effects are not available here.
        co_return CallEffectsSupport{};
    }
    auto exactlyTrue = [&answer](const char* key) {
        if (!answer.is_object())
            return false;
        const auto it = answer.find(key);
        return it != answer.end() && it->is_boolean() && it->get<bool>();
    };
    CallEffectsSupport support;
    support.backgroundBlur = exactlyTrue("blur");
    support.noiseCancellation = exactlyTrue("noiseSuppression");
    co_return support;
}

QCoro::Task<void> CallMediaEngine::loadEffectsSupport()
{
    if (!_deps.host)
        co_return;
    const AliveGuard alive = _alive.guard();
    QCoro::Task<CallEffectsSupport> asking = effectsSupport(*_deps.host);
    const CallEffectsSupport support = co_await std::move(asking);
    if (alive)
        _deps.effects = support;
}

} // namespace tolvik
