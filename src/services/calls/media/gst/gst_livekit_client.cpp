#include "services/calls/media/gst/gst_livekit_client.h"

#include "services/calls/media/gst/gst_screen_capture.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "services/calls/media/gst/livekit_signal.h"
#include "services/calls/media/gst/webrtc_candidates.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/async/scheduler_wait.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <gst/gst.h>


#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <map>
#include <optional>
#include <utility>

namespace tolvik {

namespace lk = livekit;

namespace {

MediaTrackSource sourceOf(lk::TrackSource source, lk::TrackType type)
{
    switch (source) {
    case lk::TrackSource::camera:
        return MediaTrackSource::camera;
    case lk::TrackSource::microphone:
        return MediaTrackSource::microphone;
    case lk::TrackSource::screenShare:
        return MediaTrackSource::screenShare;
    case lk::TrackSource::screenShareAudio:
        return MediaTrackSource::screenShareAudio;
    case lk::TrackSource::unknown:
        break;
    }
    return type == lk::TrackType::video ? MediaTrackSource::camera : MediaTrackSource::microphone;
}

CallNetworkQuality qualityOf(lk::ConnectionQuality quality)
{
    switch (quality) {
    case lk::ConnectionQuality::excellent:
        return CallNetworkQuality::excellent;
    case lk::ConnectionQuality::good:
        return CallNetworkQuality::good;
    case lk::ConnectionQuality::poor:
        return CallNetworkQuality::poor;
    case lk::ConnectionQuality::lost:
        return CallNetworkQuality::lost;
    }
    return CallNetworkQuality::unknown;
}

MediaDisconnectReason reasonOf(lk::DisconnectReason reason)
{
    switch (reason) {
    case lk::DisconnectReason::clientInitiated:
        return MediaDisconnectReason::clientInitiated;
    case lk::DisconnectReason::duplicateIdentity:
        return MediaDisconnectReason::duplicateIdentity;
    case lk::DisconnectReason::participantRemoved:
        return MediaDisconnectReason::participantRemoved;
    case lk::DisconnectReason::roomDeleted:
        return MediaDisconnectReason::roomDeleted;
    case lk::DisconnectReason::stateMismatch:
        return MediaDisconnectReason::stateMismatch;
    case lk::DisconnectReason::joinFailure:
        return MediaDisconnectReason::joinFailure;
    case lk::DisconnectReason::serverShutdown:
    case lk::DisconnectReason::unknown:
        break;
    }
    return MediaDisconnectReason::unknown;
}

MediaRemoteParticipant participantOf(const lk::ParticipantInfo& info, const MediaRemoteParticipant* previous)
{
    MediaRemoteParticipant out;
    out.identity = info.identity;
    out.name = info.name;
    if (previous)
        out.quality = previous->quality;
    for (const lk::TrackInfo& track : info.tracks) {
        MediaRemoteTrack remote;
        remote.sid = track.sid;
        remote.source = sourceOf(track.source, track.type);
        // Remote tracks are subscribed as soon as they are published.
        remote.subscribed = true;
        remote.muted = track.muted;
        if (previous) {
            for (const MediaRemoteTrack& known : previous->tracks) {
                if (known.sid == remote.sid)
                    remote.enabled = known.enabled;
            }
        }
        const bool live = !track.muted;
        switch (remote.source) {
        case MediaTrackSource::microphone:
            out.microphoneEnabled = out.microphoneEnabled || live;
            break;
        case MediaTrackSource::camera:
            out.cameraEnabled = out.cameraEnabled || live;
            break;
        case MediaTrackSource::screenShare:
            out.screenShareEnabled = out.screenShareEnabled || live;
            break;
        case MediaTrackSource::screenShareAudio:
            break;
        }
        out.tracks.append(remote);
    }
    return out;
}

using DeviceElements = std::function<std::optional<QString>(MediaDeviceKind kind, const QString& deviceId)>;

// Statistics reports as the engine reads them.
QList<Json> jsonReports(const QList<QJsonObject>& reports, const std::function<bool(const QJsonObject&)>& keep)
{
    QList<Json> out;
    for (const QJsonObject& report : reports) {
        if (keep(report))
            out.append(Json::parse(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString(), nullptr, false));
    }
    return out;
}

QCoro::Task<QList<QJsonObject>> statsOf(GstWebRtcPeer* peer)
{
    Completer<QList<QJsonObject>> answered;
    peer->requestStats([answered](QList<QJsonObject> reports) mutable { answered.complete(std::move(reports)); });
    auto waiting = answered.task();
    co_return co_await std::move(waiting);
}

// The pong watch's time: monotonic, on the room's clock when it has one, so a wall clock set back
// or forward mid-call neither ends a live link nor keeps a dead one.
qint64 livekitPongWatchMs(const Clock* clock)
{
    if (clock)
        return clock->monotonicMicros() / 1000;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The service's answers to keep-alive pings: quiet once one goes unanswered for kLateMs (or the
// interval, when shorter), lost once none came for the whole timeout.
struct GstLiveKitPongWatch
{
    static constexpr int kLateMs = 2000;
    QTimer late;
    qint64 lastPong = 0;
    int timeoutMs = 0;
    bool quiet = false;
};

// A room as its client lists it while it lives: whose it is and its receiving connection, read for
// the client's describeReceiving().
class GstLiveKitListedRoom
{
public:
    GstLiveKitListedRoom(std::shared_ptr<GstLiveKitClient::Rooms> rooms, const QString* identity,
                         const std::unique_ptr<GstWebRtcPeer>* subscriber);
    ~GstLiveKitListedRoom();
    GstLiveKitListedRoom(const GstLiveKitListedRoom&) = delete;
    GstLiveKitListedRoom& operator=(const GstLiveKitListedRoom&) = delete;
    // Off the list (again nothing), before what it reads goes.
    void unlist();

    QStringList describeReceiving() const
    {
        const QString who = _identity->isEmpty() ? QStringLiteral("(not joined)") : *_identity;
        if (!*_subscriber)
            return {who + QStringLiteral(" receives on no connection")};
        const GstWebRtcPeer::ReceivingState state = (*_subscriber)->receiving();
        QStringList lines;
        lines << QStringLiteral("%1 receives on %2/ice %3, signalling %4")
                     .arg(who, state.connection, state.ice, state.signaling);
        for (const auto& [mid, track] : state.tracksByMid)
            lines << QStringLiteral("  offered mid %1: track %2").arg(mid, track.isEmpty() ? QStringLiteral("(unnamed)") : track);
        for (const auto& [mid, track] : state.decoders)
            lines << QStringLiteral("  decoder for mid %1: track %2")
                         .arg(mid.isEmpty() ? QStringLiteral("(none)") : mid, track.isEmpty() ? QStringLiteral("(unnamed)") : track);
        for (const GstWebRtcPeer::ReceivedRtp& rtp : state.rtp)
            lines << QStringLiteral("  RTP of SSRC %1: %2 packets%3")
                         .arg(rtp.ssrc)
                         .arg(rtp.packets)
                         .arg(rtp.named ? QString() : QStringLiteral(", dropped (no description named it)"));
        return lines;
    }

private:
    std::shared_ptr<GstLiveKitClient::Rooms> _rooms;
    const QString* _identity;
    const std::unique_ptr<GstWebRtcPeer>* _subscriber;
};

} // namespace

struct GstLiveKitClient::Rooms
{
    std::vector<const GstLiveKitListedRoom*> alive;
};

namespace {

GstLiveKitListedRoom::GstLiveKitListedRoom(std::shared_ptr<GstLiveKitClient::Rooms> rooms, const QString* identity,
                                           const std::unique_ptr<GstWebRtcPeer>* subscriber)
    : _rooms(std::move(rooms)), _identity(identity), _subscriber(subscriber)
{
    _rooms->alive.push_back(this);
}

GstLiveKitListedRoom::~GstLiveKitListedRoom()
{
    unlist();
}

void GstLiveKitListedRoom::unlist()
{
    std::erase(_rooms->alive, this);
}

// One room connection: the signalling socket and the two peers, listed by its client.
class GstLiveKitRoom final : private GstLiveKitListedRoom, public CallMediaRoom
{
public:
    GstLiveKitRoom(std::shared_ptr<GstLiveKitClient::Rooms> rooms, GstLiveKitClient::Options clientOptions,
                   MediaRoomOptions options, DeviceElements elements)
        : GstLiveKitListedRoom(std::move(rooms), &_localIdentity, &_subscriber), _clientOptions(std::move(clientOptions)),
          _options(std::move(options)), _elements(std::move(elements))
    {
    }

    ~GstLiveKitRoom() override
    {
        unlist();
        dropConnection();
    }

    void setListener(std::function<void(const MediaRoomEvent&)> listener) override { _listener = std::move(listener); }
    void setVideoListener(std::function<void(const MediaVideoFrame&)> listener) override
    {
        _videoListener = std::move(listener);
    }

    QCoro::Task<void> connect(QString url, QString token) override
    {
        if (!dropConnection())
            co_return;
        _url = url;
        _token = token;
        _leaving = false;
        _socket = std::make_unique<QWebSocket>();
        _context = std::make_unique<QObject>();
        _joined = Completer<lk::JoinResponse>();
        QWebSocket* socket = _socket.get();
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, _context.get(),
                         [this](const QByteArray& bytes) { onMessage(bytes); });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _context.get(), [this, socket] {
            const QString text = socket->errorString();
            _joined.fail(MediaConnectError(text.toStdString(), GstLiveKitClient::refusedStatusOf(text)));
        });
        QObject::connect(socket, &QWebSocket::disconnected, _context.get(), [this] { onSocketClosed(); });
        QTimer::singleShot(_clientOptions.responseTimeoutMs, _context.get(), [this] {
            _joined.fail(MediaConnectError("the media service did not answer the join"));
        });
        socket->open(QUrl(GstLiveKitClient::signalUrl(url, token)));

        auto joining = _joined.task();
        const lk::JoinResponse join = co_await std::move(joining);
        _localSid = join.participant.sid;
        _localIdentity = join.participant.identity;
        _recording = join.room.activeRecording;
        _participants.clear();
        for (const lk::ParticipantInfo& other : join.otherParticipants)
            storeParticipant(other, false);
        _connected = true;
        startPinging(join);
        makeSubscriber();
    }

    QCoro::Task<void> disconnect() override
    {
        _leaving = true;
        if (_socket && _socket->state() == QAbstractSocket::ConnectedState) {
            lk::SignalRequest leave;
            leave.kind = lk::SignalRequest::Kind::leave;
            leave.leave.reason = lk::DisconnectReason::clientInitiated;
            send(leave);
        }
        dropConnection();
        co_return;
    }

    QList<MediaRemoteParticipant> remoteParticipants() const override
    {
        QList<MediaRemoteParticipant> out;
        for (const QString& identity : _order)
            out.append(_participants.value(identity));
        return out;
    }
    bool isRecording() const override { return _recording; }

    bool hasLocalParticipant() const override { return _connected; }
    bool hasMicrophoneTrack() const override { return !_micSid.isEmpty(); }
    bool hasCameraTrack() const override { return !_cameraSid.isEmpty(); }
    bool isMicrophoneEnabled() const override { return hasMicrophoneTrack() && _micOn; }
    bool isCameraEnabled() const override { return hasCameraTrack() && _cameraOn; }
    bool isScreenShareEnabled() const override { return _screen.active(); }

    // ------------------------------------------------------------ screen share
    // A second video track of the publisher (gst_screen_capture.h), renegotiated into its
    // connection and out of it again when it ends.
    QCoro::Task<void> publishScreenShare(MediaScreenCapture capture, MediaScreenSharePublish /*publish*/) override
    {
        requireConnected();
        if (_screen.active())
            endScreenShare();
        if (!GstScreenCapture::available())
            throw std::runtime_error("screen capture needs ximagesrc on X11 or pipewiresrc on Wayland");
        std::optional<GstScreenCaptureTarget> target;
        ScreenCastPick portal;
        if (GstScreenCapture::onWayland()) {
            // The portal's dialog picks the source; a cancel leaves the call as it was.
            if (!_screenCast)
                _screenCast = _clientOptions.screenCast ? _clientOptions.screenCast()
                                                        : std::make_unique<DesktopScreenCast>(
                                                              QDBusConnection::sessionBus());
            const AliveGuard alive = _alive.guard();
            portal = co_await _screenCast->pick();
            if (!alive)
                co_return;
            if (portal.outcome == ScreenCastPick::Outcome::cancelled)
                throw MediaScreenShareCancelled();
            if (portal.outcome != ScreenCastPick::Outcome::started)
                throw std::runtime_error("the desktop refused the screen share");
            // pipewiresrc blocks its state change waiting on the remote: anything but a socket
            // would hold the main thread for its whole timeout.
            if (!GstScreenCapture::isPipeWireRemote(portal.stream)) {
                closePortal(portal);
                throw std::runtime_error("the desktop portal's PipeWire remote is not a socket");
            }
            target = GstScreenCapture::portalTarget(portal.stream);
        } else {
            target = capture.sourceId ? GstScreenCapture::targetOf(*capture.sourceId)
                                      : GstScreenCapture::primaryScreen();
            if (!target)
                throw std::runtime_error("the screen or window to share is gone");
            GstScreenCapture::keepXErrorsToTheCapture();
        }
        QString sid;
        try {
            auto publishing =
                publishTrack(QStringLiteral("screen"), lk::TrackType::video, lk::TrackSource::screenShare);
            sid = co_await std::move(publishing);
        } catch (...) {
            closePortal(portal);
            throw;
        }
        _screen = GstScreenShare{sid, capture.sourceId, *target, capture, portal};
        try {
            addToPublisher(GstWebRtcPeer::Track::screen);
        } catch (...) {
            // The new track goes again; the call keeps what it sent before.
            closePortal(std::exchange(_screen, GstScreenShare{}).portal);
            sendMute(sid, true);
            try {
                rebuildPublisher();
            } catch (...) {
                logCaughtFailure(logCategory("calls.media"), "restoring the publisher after a failed share");
            }
            throw;
        }
        notifyLocalPublished(MediaTrackSource::screenShare);
        // ximagesrc goes on quietly past a window that closed: look for it once a second.
        if (!_screenWatch) {
            _screenWatch = std::make_unique<QTimer>();
            _screenWatch->setInterval(GstScreenCapture::kLostCheckMs);
            QObject::connect(_screenWatch.get(), &QTimer::timeout, _context.get(), [this] {
                if (_screen.lost())
                    endScreenShare();
            });
        }
        _screenWatch->start();
    }

    // Ends the desktop's session of a portal share (its fd closes with the last copy of the pick).
    void closePortal(const ScreenCastPick& portal)
    {
        if (_screenCast && !portal.sessionHandle.isEmpty())
            _screenCast->close(portal.sessionHandle);
    }

    QCoro::Task<void> disableScreenShare() override
    {
        if (_screen.active())
            endScreenShare();
        co_return;
    }

    void endScreenShare()
    {
        if (_screenWatch)
            _screenWatch->stop();
        const GstScreenShare ended = std::exchange(_screen, GstScreenShare{});
        sendMute(ended.sid, true);
        // The share leaves the publisher's connection by renegotiation: a publisher made afresh
        // would take the microphone off the air for seconds while its new connection starts.
        if (_connected && _publisher && _publisher->hasTrack(GstWebRtcPeer::Track::screen)
            && !_publisher->removeScreen())
            rebuildPublisher();
        closePortal(ended.portal);
        MediaRoomEvent event;
        event.kind = MediaRoomEvent::Kind::localTrackUnpublished;
        event.local = true;
        event.identity = _localIdentity;
        event.source = MediaTrackSource::screenShare;
        tell(event);
    }

    QCoro::Task<void> setMicrophoneEnabled(bool enabled, MediaAudioCapture capture) override
    {
        requireConnected();
        _options.microphone = capture;
        if (_micSid.isEmpty()) {
            if (!enabled)
                co_return;
            auto publishing = publishTrack(QStringLiteral("microphone"), lk::TrackType::audio,
                                           lk::TrackSource::microphone);
            const QString sid = co_await std::move(publishing);
            _micSid = sid;
            _micOn = true;
            addToPublisher(GstWebRtcPeer::Track::microphone);
            notifyLocalPublished(MediaTrackSource::microphone);
            co_return;
        }
        // Capture keeps running: a mute only silences the live track.
        _micOn = enabled;
        if (_publisher)
            _publisher->setMicrophoneMuted(!enabled);
        sendMute(_micSid, !enabled);
    }

    QCoro::Task<void> setCameraEnabled(bool enabled, MediaCameraCapture capture) override
    {
        requireConnected();
        _options.camera = capture;
        if (enabled && _clientOptions.cameraListed && !_clientOptions.cameraListed())
            throw MediaNoCamera();
        if (_cameraSid.isEmpty()) {
            if (!enabled)
                co_return;
            auto publishing = publishTrack(QStringLiteral("camera"), lk::TrackType::video, lk::TrackSource::camera);
            const QString sid = co_await std::move(publishing);
            _cameraSid = sid;
            _cameraOn = true;
            addToPublisher(GstWebRtcPeer::Track::camera);
            notifyLocalPublished(MediaTrackSource::camera);
            co_return;
        }
        _cameraOn = enabled;
        // A publisher made while the camera was off carries no camera: it joins now.
        if (enabled && _publisher && !_publisher->hasTrack(GstWebRtcPeer::Track::camera))
            addToPublisher(GstWebRtcPeer::Track::camera);
        else if (_publisher)
            _publisher->setCameraMuted(!enabled);
        sendMute(_cameraSid, !enabled);
    }

    QCoro::Task<void> restartMicrophone(MediaAudioCapture capture) override
    {
        requireConnected();
        const bool processingChanged = capture.noiseSuppression != _options.microphone.noiseSuppression
            || capture.autoGainControl != _options.microphone.autoGainControl
            || capture.highPassFilter != _options.microphone.highPassFilter
            || capture.echoCancellation != _options.microphone.echoCancellation;
        _options.microphone = capture;
        // The microphone is captured afresh through the new processing (mute and gain kept).
        if (processingChanged && _publisher && !_micSid.isEmpty())
            rebuildPublisher();
        co_return;
    }

    void setMicrophoneVolume(double gain) override
    {
        _micGain = gain;
        if (_publisher)
            _publisher->setMicrophoneGain(gain);
    }

    // The service names each forwarded track's stream "<participant sid>|<track sid>": the gain
    // goes to that person's audio tracks alone.
    void setParticipantVolume(const QString& identity, double gain) override
    {
        _volumes.insert(identity, gain);
        applyPlaybackGain();
    }

    QCoro::Task<void> setPublicationEnabled(QString identity, QString sid, bool enabled) override
    {
        auto it = _participants.find(identity);
        if (it == _participants.end())
            throw std::runtime_error("no such participant");
        for (MediaRemoteTrack& track : it->tracks) {
            if (track.sid == sid)
                track.enabled = enabled;
        }
        co_return;
    }

    QCoro::Task<void> selectDevice(MediaDeviceKind kind, QString deviceId) override
    {
        _selected[kind] = deviceId;
        // Capture starts again on the new device (tried even after a fall-back); playback moves
        // for the audio that arrives next.
        if (kind != MediaDeviceKind::audioOutput && _publisher) {
            _capturingFallback = false;
            rebuildPublisher();
        }
        if (kind == MediaDeviceKind::audioOutput && _subscriber) {
            const Route sink = route(MediaDeviceKind::audioOutput, _clientOptions.audioSink);
            _subscriber->setAudioSink(sink.element, sink.device);
        }
        co_return;
    }

    std::optional<QString> selectedDevice(MediaDeviceKind kind) const override
    {
        const auto it = _selected.find(kind);
        if (it == _selected.end())
            return std::nullopt;
        return it->second;
    }

    // The publisher's audio RTP reports (with the far end's round trip) and its connection's.
    QCoro::Task<QList<Json>> microphoneSenderStats() override
    {
        if (!_publisher || _micSid.isEmpty())
            co_return QList<Json>{};
        const QPointer<GstWebRtcPeer> peer(_publisher.get());
        const QList<QJsonObject> reports = co_await statsOf(peer.data());
        co_return jsonReports(reports, [](const QJsonObject& report) {
            const QString type = report.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("candidate-pair") || type == QLatin1String("transport"))
                return true;
            return type.endsWith(QLatin1String("-rtp")) && report.value(QStringLiteral("kind")).toString() != QLatin1String("video");
        });
    }

    // The subscriber's inbound reports of the track's kind: one connection carries every remote
    // track, so a participant's track is told by its kind.
    QCoro::Task<QList<Json>> receiverStats(QString identity, QString sid) override
    {
        const auto it = _participants.constFind(identity);
        if (it == _participants.constEnd() || !_subscriber)
            co_return QList<Json>{};
        bool video = false;
        for (const MediaRemoteTrack& track : it->tracks) {
            if (track.sid == sid)
                video = track.source == MediaTrackSource::camera || track.source == MediaTrackSource::screenShare;
        }
        const QString kind = video ? QStringLiteral("video") : QStringLiteral("audio");
        const QList<QJsonObject> reports = co_await statsOf(_subscriber.get());
        co_return jsonReports(reports, [&kind](const QJsonObject& report) {
            return report.value(QStringLiteral("type")).toString() == QLatin1String("inbound-rtp")
                && report.value(QStringLiteral("kind")).toString() == kind;
        });
    }

private:
    struct Route
    {
        QString element;
        std::optional<QString> device;
    };

    // Where capture or playback of `kind` goes: the device picked in this call, else the user's
    // saved one, on the element that serves it; the default element when neither is attached.
    Route route(MediaDeviceKind kind, const QString& fallback) const
    {
        std::optional<QString> device;
        if (const auto it = _selected.find(kind); it != _selected.end())
            device = it->second;
        else if (_clientOptions.devicePicks)
            device = _clientOptions.devicePicks(kind);
        if (device && !device->isEmpty() && _elements) {
            // The element comes from GStreamer's registry (or the client's options), never from
            // the id, which is set on it as a property.
            const std::optional<QString> element = _elements(kind, *device);
            if (element && !element->isEmpty())
                return Route{*element, device};
        }
        return Route{fallback, std::nullopt};
    }

    void applyPlaybackGain()
    {
        if (!_subscriber)
            return;
        double loudest = _participants.isEmpty() ? 1.0 : 0.0;
        for (const QString& identity : _order) {
            const double gain = _volumes.value(identity, 1.0);
            loudest = std::max(loudest, gain);
            for (const MediaRemoteTrack& track : _participants.value(identity).tracks) {
                if (track.source == MediaTrackSource::microphone || track.source == MediaTrackSource::screenShareAudio)
                    _subscriber->setTrackPlaybackGain(track.sid, gain);
            }
        }
        // Audio on a stream the service named no track for plays at the loudest anyone asked.
        _subscriber->setPlaybackGain(loudest);
    }

    QString identityOfTrack(const QString& sid) const
    {
        for (const MediaRemoteParticipant& participant : _participants) {
            for (const MediaRemoteTrack& track : participant.tracks) {
                if (track.sid == sid)
                    return participant.identity;
            }
        }
        return {};
    }

    void requireConnected() const
    {
        if (!_connected)
            throw std::runtime_error("the room is not connected");
    }

    void tell(MediaRoomEvent event)
    {
        if (_listener)
            _listener(event);
    }

    void send(const lk::SignalRequest& request)
    {
        if (_socket && _socket->state() == QAbstractSocket::ConnectedState)
            _socket->sendBinaryMessage(lk::encodeRequest(request));
    }

    void sendMute(const QString& sid, bool muted)
    {
        lk::SignalRequest request;
        request.kind = lk::SignalRequest::Kind::mute;
        request.mute = lk::MuteTrack{sid, muted};
        send(request);
    }

    // Asks the service for a track and waits for its id.
    QCoro::Task<QString> publishTrack(QString cid, lk::TrackType type, lk::TrackSource source)
    {
        Completer<QString> published;
        _pendingTracks.insert(cid, published);
        QTimer::singleShot(_clientOptions.responseTimeoutMs, _context.get(), [published]() mutable {
            published.fail(std::runtime_error("the media service did not accept the track"));
        });
        lk::SignalRequest request;
        request.kind = lk::SignalRequest::Kind::addTrack;
        request.addTrack.cid = cid;
        request.addTrack.name = cid;
        request.addTrack.type = type;
        request.addTrack.source = source;
        if (type == lk::TrackType::video) {
            request.addTrack.width = 640;
            request.addTrack.height = 480;
        }
        send(request);
        auto waiting = published.task();
        co_return co_await std::move(waiting);
    }

    void notifyLocalPublished(MediaTrackSource source)
    {
        MediaRoomEvent event;
        event.kind = MediaRoomEvent::Kind::localTrackPublished;
        event.local = true;
        event.identity = _localIdentity;
        event.source = source;
        tell(event);
    }

    // A new track joins the publisher there is, whose one connection is renegotiated for it, as
    // the service's own clients do. The publisher is made afresh (a new connection) only where it
    // cannot take the track: there is none yet, or the track will not start in it.
    void addToPublisher(GstWebRtcPeer::Track track)
    {
        if (_publisher) {
            QString error;
            if (_publisher->addTrack(track, publisherSources(), &error)) {
                if (track == GstWebRtcPeer::Track::camera) {
                    _publisher->setCameraMuted(!_cameraOn);
                } else {
                    _publisher->setMicrophoneMuted(!_micOn);
                    _publisher->setMicrophoneGain(_micGain);
                }
                return;
            }
            logWarning("calls.media", QStringLiteral("the publisher would not take the track: ") + error);
        }
        rebuildPublisher();
    }

    // What the publisher sends and captures with, as the room stands.
    GstWebRtcPeer::Sources publisherSources() const
    {
        GstWebRtcPeer::Sources sources;
        sources.publishAudio = !_micSid.isEmpty();
        // A camera that is off stays out of a publisher made now: a branch whose valve is shut
        // from the start never gives webrtcbin its caps, and the connection then carries no
        // audio either. It joins by renegotiation when it goes on.
        sources.publishVideo = !_cameraSid.isEmpty() && _cameraOn;
        // The ids the tracks were added with, so the service can tell which stream is which.
        sources.audioStreamId = QStringLiteral("microphone");
        sources.videoStreamId = QStringLiteral("camera");
        const bool processing = _clientOptions.voiceProcessing;
        sources.noiseSuppression = processing && _options.microphone.noiseSuppression;
        sources.autoGainControl = processing && _options.microphone.autoGainControl;
        sources.highPassFilter = processing && _options.microphone.highPassFilter;
        sources.screen = _screen.branch();
        sources.screenStreamId = QStringLiteral("screen_share");
        sources.cameraPreview = sources.publishVideo;
        sources.echoCancellation = processing && _options.microphone.echoCancellation;
        sources.echoProbe = _subscriber ? _subscriber->echoProbe() : QString();
        if (_capturingFallback) {
            sources.audio = _clientOptions.fallbackAudioSource;
            sources.video = _clientOptions.fallbackVideoSource;
        } else {
            const Route audio = route(MediaDeviceKind::audioInput, _clientOptions.audioSource);
            const Route video = route(MediaDeviceKind::videoInput, _clientOptions.videoSource);
            sources.audio = audio.element;
            sources.audioDevice = audio.device;
            sources.video = video.element;
            sources.videoDevice = video.device;
        }
        return sources;
    }

    // The publisher made afresh with every track the room sends (a new connection, offered anew):
    // the first track, a track that would not join, or a capture changed.
    void rebuildPublisher()
    {
        _publisher.reset();
        const int serial = ++_publisherSerial;
        _publisherOffered = false;
        _heldOffer.clear();
        _heldCandidates.clear();
        auto peer = std::make_unique<GstWebRtcPeer>();
        GstWebRtcPeer* raw = peer.get();
        QObject::connect(raw, &GstWebRtcPeer::localDescription, _context.get(),
                         [this, serial](const QString& type, const QString& sdp) {
                             if (type != QLatin1String("offer") || serial != _publisherSerial)
                                 return;
                             if (_offerOut)
                                 _heldOffer = sdp;
                             else
                                 sendPublisherOffer(sdp);
                         });
        QObject::connect(raw, &GstWebRtcPeer::iceCandidate, _context.get(),
                         [this, serial](int index, const QString& text, const QString& mid) {
                             if (serial != _publisherSerial)
                                 return;
                             // The service takes a publisher's candidates for the connection of
                             // the last offer it had: none goes ahead of this publisher's offer.
                             const QString init = candidateInitJson(text, mid, index);
                             if (_publisherOffered)
                                 sendTrickle(init, lk::SignalTarget::publisher);
                             else
                                 _heldCandidates.append(init);
                         });
        const GstWebRtcPeer::Sources sources = publisherSources();
        if (!_capturingFallback) {
            // A capture that fails once running (no sound server behind the default source)
            // falls back too, a turn later: the peer is inside its own signal here.
            QObject::connect(raw, &GstWebRtcPeer::pipelineError, _context.get(), [this, raw] {
                if (_publisher.get() != raw || _capturingFallback)
                    return;
                QTimer::singleShot(0, _context.get(), [this, raw] {
                    if (_publisher.get() != raw || _capturingFallback)
                        return;
                    // A shared window that closed stops its capture: the share ends, the rest goes on.
                    if (_screen.lost()) {
                        endScreenShare();
                        return;
                    }
                    _capturingFallback = true;
                    try {
                        rebuildPublisher();
                    } catch (...) {
                        logCaughtFailure(logCategory("calls.media"), "falling back to test capture");
                    }
                });
            });
        }
        // A track held through a negotiation that then would not link: the publisher is made
        // afresh with it, a turn later (the peer is inside its own signal here).
        QObject::connect(raw, &GstWebRtcPeer::trackFailed, _context.get(), [this, raw](const QString& why) {
            logWarning("calls.media", QStringLiteral("the publisher would not take the track: ") + why);
            QTimer::singleShot(0, _context.get(), [this, raw] {
                if (_publisher.get() != raw)
                    return;
                try {
                    rebuildPublisher();
                } catch (...) {
                    logCaughtFailure(logCategory("calls.media"), "making the publisher afresh");
                }
            });
        });
        QString error;
        if (!raw->start(sources, &error)) {
            if (_capturingFallback)
                throw std::runtime_error("the capture would not start: " + error.toStdString());
            // The system's capture is not there: the call goes on with silence and black. The
            // failed peer goes first: its canceller may hold the echo probe the next one needs.
            _capturingFallback = true;
            peer.reset();
            rebuildPublisher();
            return;
        }
        QObject::connect(raw, &GstWebRtcPeer::previewFrame, _context.get(), [this](const QImage& image) {
            if (_videoListener)
                _videoListener(MediaVideoFrame{_localIdentity, true, MediaTrackSource::camera, image});
        });
        raw->setMicrophoneMuted(!_micOn);
        raw->setMicrophoneGain(_micGain);
        raw->setCameraMuted(!_cameraOn);
        _publisher = std::move(peer);
    }

    // One publisher offer is out at a time: a renegotiation waits for the answer before it, and a
    // publisher may be made again (a capture change, a track that would not join). An answer to a
    // replaced publisher's offer, arriving once its successor has offered too, would be taken by
    // the successor, which would then connect to a connection the service has already dropped and
    // refuse its own answer. So a new publisher's offer waits for the answer to the one out (or
    // for that answer's time to run out), and an answer only ever goes to the publisher whose
    // offer it answers. Offers are numbered; a service that sends the number back with its answer
    // also keeps an answer that comes after its offer was given up on from the next one.
    void sendPublisherOffer(const QString& sdp)
    {
        const int offer = ++_offerSerial;
        _offerOut = OfferOut{_publisherSerial, offer};
        _publisherOffered = true;
        lk::SignalRequest request;
        request.kind = lk::SignalRequest::Kind::offer;
        request.description = lk::SessionDescription{QStringLiteral("offer"), sdp, quint32(offer)};
        send(request);
        for (const QString& init : std::exchange(_heldCandidates, {}))
            sendTrickle(init, lk::SignalTarget::publisher);
        QTimer::singleShot(_clientOptions.responseTimeoutMs, _context.get(), [this, offer] {
            if (_offerOut && _offerOut->offer == offer)
                offerSettled();
        });
    }

    // The offer out was answered or given up on: a publisher offer waiting behind it goes now.
    void offerSettled()
    {
        _offerOut.reset();
        if (!_heldOffer.isEmpty())
            sendPublisherOffer(std::exchange(_heldOffer, QString()));
    }

    void onPublisherAnswer(const QString& sdp, quint32 answers)
    {
        // An answer with no offer out answers one already given up on; so does one that names
        // another offer than the one out (a service that numbers them says which).
        if (!_offerOut || (answers != 0 && answers != quint32(_offerOut->offer)))
            return;
        if (_publisher && _offerOut->publisher == _publisherSerial)
            _publisher->setRemoteDescription(QStringLiteral("answer"), sdp);
        offerSettled();
    }

    void sendTrickle(const QString& candidateInit, lk::SignalTarget target)
    {
        lk::SignalRequest request;
        request.kind = lk::SignalRequest::Kind::trickle;
        request.trickle = lk::Trickle{candidateInit, target, false};
        send(request);
    }

    // The peer the service offers the others' tracks on, made at connect: its playback mix carries
    // the echo probe the microphone's canceller reads, so it must run before capture starts.
    void makeSubscriber()
    {
        if (_subscriber)
            return;
        for (const bool mix : {true, false}) {
            _subscriber = std::make_unique<GstWebRtcPeer>();
            GstWebRtcPeer* raw = _subscriber.get();
            QObject::connect(raw, &GstWebRtcPeer::localDescription, _context.get(),
                             [this](const QString& type, const QString& answerSdp) {
                                 if (type != QLatin1String("answer"))
                                     return;
                                 lk::SignalRequest request;
                                 request.kind = lk::SignalRequest::Kind::answer;
                                 request.description = lk::SessionDescription{type, answerSdp, _subscriberOfferId};
                                 send(request);
                             });
            QObject::connect(raw, &GstWebRtcPeer::iceCandidate, _context.get(),
                             [this](int index, const QString& text, const QString& mid) {
                                 sendTrickle(candidateInitJson(text, mid, index), lk::SignalTarget::subscriber);
                             });
            if (_clientOptions.remoteFrame)
                QObject::connect(raw, &GstWebRtcPeer::videoFrame, _context.get(), _clientOptions.remoteFrame);
            // The service names each stream by its track: a frame goes to the participant and
            // source of that publication; a track nobody named is no one's video.
            QObject::connect(raw, &GstWebRtcPeer::trackVideoFrame, _context.get(),
                             [this](const QString& sid, const QImage& image) {
                                 if (_clientOptions.remoteTrackFrame)
                                     _clientOptions.remoteTrackFrame(sid);
                                 if (!_videoListener)
                                     return;
                                 for (const MediaRemoteParticipant& participant : std::as_const(_participants)) {
                                     for (const MediaRemoteTrack& track : participant.tracks) {
                                         if (track.sid == sid) {
                                             _videoListener(
                                                 MediaVideoFrame{participant.identity, false, track.source, image});
                                             return;
                                         }
                                     }
                                 }
                             });
            if (_clientOptions.remoteAudioLevel)
                QObject::connect(raw, &GstWebRtcPeer::audioLevel, _context.get(), _clientOptions.remoteAudioLevel);
            if (_clientOptions.remoteParticipantAudioLevel) {
                QObject::connect(raw, &GstWebRtcPeer::trackAudioLevel, _context.get(),
                                 [this](const QString& sid, double peakDb) {
                                     const QString identity = identityOfTrack(sid);
                                     if (!identity.isEmpty())
                                         _clientOptions.remoteParticipantAudioLevel(identity, peakDb);
                                 });
            }
            GstWebRtcPeer::Sources none;
            none.publishAudio = false;
            none.publishVideo = false;
            none.playbackMix = mix;
            const Route sink = route(MediaDeviceKind::audioOutput, _clientOptions.audioSink);
            none.audioSink = sink.element;
            none.audioSinkDevice = sink.device;
            QString error;
            if (raw->start(none, &error)) {
                applyPlaybackGain();
                return;
            }
            // An output that will not open leaves the call without the mix (and echo
            // cancellation), never without the others' media.
            logWarning("calls.media", QStringLiteral("the playback mix would not start: ") + error);
            _subscriber.reset();
        }
    }

    void onSubscriberOffer(const QString& sdp, quint32 id)
    {
        makeSubscriber();
        if (!_subscriber)
            return;
        _subscriberOfferId = id;
        _subscriber->setRemoteDescription(QStringLiteral("offer"), sdp);
    }

    void onTrickle(const lk::Trickle& trickle)
    {
        const std::optional<CandidateInit> init = readCandidateInit(trickle.candidateInit);
        if (!init)
            return;
        GstWebRtcPeer* peer = trickle.target == lk::SignalTarget::publisher ? _publisher.get() : _subscriber.get();
        if (peer)
            peer->addIceCandidate(init->mlineIndex, init->candidate);
    }

    void startPinging(const lk::JoinResponse& join)
    {
        _pinger.stop();
        if (join.pingInterval <= 0)
            return;
        _pongs.timeoutMs = join.pingTimeout > 0 ? join.pingTimeout * 1000 : 0;
        _pongs.lastPong = livekitPongWatchMs(_options.clock);
        _pinger.setInterval(join.pingInterval * 1000);
        _pinger.callOnTimeout(_context.get(), [this] { ping(); });
        _pinger.start();
        // The service went quiet (paused, or its network gone) with the socket still open: every
        // side hears silence, so it is told as reconnecting now, not only once the timeout ends the link.
        _pongs.late.setSingleShot(true);
        _pongs.late.setInterval(std::min(GstLiveKitPongWatch::kLateMs, join.pingInterval * 1000));
        _pongs.late.callOnTimeout(_context.get(), [this] {
            if (_pongs.quiet || !_connected || _leaving)
                return;
            _pongs.quiet = true;
            MediaRoomEvent event;
            event.kind = MediaRoomEvent::Kind::reconnecting;
            tell(event);
        });
    }

    void ping()
    {
        if (_pongs.timeoutMs > 0 && livekitPongWatchMs(_options.clock) - _pongs.lastPong > _pongs.timeoutMs) {
            // No answer for the whole timeout: the link is as good as closed.
            _pinger.stop();
            onSocketClosed();
            return;
        }
        lk::SignalRequest request;
        request.kind = lk::SignalRequest::Kind::pingReq;
        // The service echoes the stamp; it is wall time, as the protocol has it.
        const qint64 stamp = _options.clock ? _options.clock->now().millis() : QDateTime::currentMSecsSinceEpoch();
        request.pingReq = lk::Ping{stamp, 0};
        send(request);
        if (!_pongs.late.isActive())
            _pongs.late.start();
    }

    // Stores a participant's record and tells what changed; returns nothing.
    void storeParticipant(const lk::ParticipantInfo& info, bool announce)
    {
        if (info.identity.isEmpty() || info.sid == _localSid)
            return;
        _identityBySid.insert(info.sid, info.identity);
        const auto known = _participants.constFind(info.identity);
        if (info.state == lk::ParticipantInfo::State::disconnected) {
            if (known == _participants.constEnd())
                return;
            _participants.remove(info.identity);
            _order.removeAll(info.identity);
            if (announce)
                tell(remoteEvent(MediaRoomEvent::Kind::participantDisconnected, info.identity));
            return;
        }
        const bool isNew = known == _participants.constEnd();
        const MediaRemoteParticipant previous = isNew ? MediaRemoteParticipant{} : *known;
        const MediaRemoteParticipant next = participantOf(info, isNew ? nullptr : &previous);
        _participants.insert(info.identity, next);
        if (isNew)
            _order.append(info.identity);
        if (!announce)
            return;
        if (isNew) {
            tell(remoteEvent(MediaRoomEvent::Kind::participantConnected, info.identity));
            for (const MediaRemoteTrack& track : next.tracks) {
                tell(remoteEvent(MediaRoomEvent::Kind::trackPublished, info.identity, track.source));
                tell(remoteEvent(MediaRoomEvent::Kind::trackSubscribed, info.identity, track.source));
            }
            return;
        }
        if (previous.name != next.name)
            tell(remoteEvent(MediaRoomEvent::Kind::participantNameUpdated, info.identity));
        for (const MediaRemoteTrack& track : next.tracks) {
            const MediaRemoteTrack* before = nullptr;
            for (const MediaRemoteTrack& old : previous.tracks) {
                if (old.sid == track.sid)
                    before = &old;
            }
            if (!before) {
                tell(remoteEvent(MediaRoomEvent::Kind::trackPublished, info.identity, track.source));
                tell(remoteEvent(MediaRoomEvent::Kind::trackSubscribed, info.identity, track.source));
            } else if (before->muted != track.muted) {
                tell(remoteEvent(track.muted ? MediaRoomEvent::Kind::trackMuted : MediaRoomEvent::Kind::trackUnmuted,
                                 info.identity, track.source));
            }
        }
        for (const MediaRemoteTrack& old : previous.tracks) {
            const bool kept = std::any_of(next.tracks.begin(), next.tracks.end(),
                                          [&](const MediaRemoteTrack& track) { return track.sid == old.sid; });
            if (!kept)
                tell(remoteEvent(MediaRoomEvent::Kind::trackUnpublished, info.identity, old.source));
        }
    }

    static MediaRoomEvent remoteEvent(MediaRoomEvent::Kind kind, const QString& identity,
                                      MediaTrackSource source = MediaTrackSource::microphone)
    {
        MediaRoomEvent event;
        event.kind = kind;
        event.identity = identity;
        event.source = source;
        return event;
    }

    void onMessage(const QByteArray& bytes)
    {
        const std::optional<lk::SignalResponse> message = lk::decodeResponse(bytes);
        if (!message)
            return;
        using Kind = lk::SignalResponse::Kind;
        switch (message->kind) {
        case Kind::join:
            _joined.complete(message->join);
            break;
        case Kind::answer:
            onPublisherAnswer(message->description.sdp, message->description.id);
            break;
        case Kind::offer:
            onSubscriberOffer(message->description.sdp, message->description.id);
            break;
        case Kind::trickle:
            onTrickle(message->trickle);
            break;
        case Kind::update:
            for (const lk::ParticipantInfo& info : message->participants)
                storeParticipant(info, true);
            applyPlaybackGain();
            break;
        case Kind::trackPublished: {
            const auto it = _pendingTracks.find(message->trackPublished.cid);
            if (it != _pendingTracks.end()) {
                Completer<QString> published = it.value();
                _pendingTracks.erase(it);
                published.complete(message->trackPublished.track.sid);
            }
            break;
        }
        case Kind::leave: {
            // A leave before the join answer is the service refusing us.
            // Failing the join resumes its waiter at once, which may let this room go: it comes last.
            if (!_joined.isDone()) {
                if (dropConnection())
                    _joined.fail(MediaConnectError("the media service refused the join", 0, true));
                break;
            }
            const MediaDisconnectReason reason = reasonOf(message->leave.reason);
            if (!dropConnection())
                break;
            MediaRoomEvent event;
            event.kind = MediaRoomEvent::Kind::disconnected;
            event.reason = reason;
            tell(event);
            break;
        }
        case Kind::speakersChanged: {
            MediaRoomEvent event;
            event.kind = MediaRoomEvent::Kind::activeSpeakersChanged;
            for (const lk::Speaker& speaker : message->speakers) {
                if (!speaker.active)
                    continue;
                if (speaker.sid == _localSid)
                    event.speakers.append(_localIdentity);
                else if (_identityBySid.contains(speaker.sid))
                    event.speakers.append(_identityBySid.value(speaker.sid));
            }
            tell(event);
            break;
        }
        case Kind::roomUpdate:
            if (message->room.activeRecording != _recording) {
                _recording = message->room.activeRecording;
                MediaRoomEvent event;
                event.kind = MediaRoomEvent::Kind::recordingStatusChanged;
                event.active = _recording;
                tell(event);
            }
            break;
        case Kind::connectionQuality:
            for (const lk::QualityInfo& info : message->qualities) {
                MediaRoomEvent event;
                event.kind = MediaRoomEvent::Kind::connectionQualityUpdated;
                event.quality = qualityOf(info.quality);
                if (info.participantSid == _localSid) {
                    event.local = true;
                    event.identity = _localIdentity;
                } else {
                    event.identity = _identityBySid.value(info.participantSid);
                    auto it = _participants.find(event.identity);
                    if (it == _participants.end())
                        continue;
                    it->quality = event.quality;
                }
                tell(event);
            }
            break;
        case Kind::pong:
        case Kind::pongResp:
            _pongs.lastPong = livekitPongWatchMs(_options.clock);
            _pongs.late.stop();
            if (std::exchange(_pongs.quiet, false)) {
                MediaRoomEvent back;
                back.kind = MediaRoomEvent::Kind::reconnected;
                tell(back);
            }
            break;
        case Kind::mute:
        case Kind::reconnect:
        case Kind::none:
            break;
        }
    }

    void onSocketClosed()
    {
        // Still joining: the join fails, and its waiter (resumed at once) may let this room go.
        if (!_connected) {
            _joined.fail(MediaConnectError("the media service closed the connection"));
            return;
        }
        const ResumeWants wants{!_micSid.isEmpty(), _micOn, !_cameraSid.isEmpty(), _cameraOn};
        // A share does not come back by itself: it ends as the link goes.
        if (_screen.active()) {
            if (_screenWatch)
                _screenWatch->stop();
            closePortal(std::exchange(_screen, GstScreenShare{}).portal);
            MediaRoomEvent ended;
            ended.kind = MediaRoomEvent::Kind::localTrackUnpublished;
            ended.local = true;
            ended.identity = _localIdentity;
            ended.source = MediaTrackSource::screenShare;
            tell(ended);
        }
        if (!dropConnection())
            return;
        if (_clientOptions.resumeWindowMs <= 0 || _leaving || !_options.clock || !_options.scheduler) {
            MediaRoomEvent event;
            event.kind = MediaRoomEvent::Kind::disconnected;
            event.reason = MediaDisconnectReason::signalClosed;
            tell(event);
            return;
        }
        MediaRoomEvent event;
        event.kind = MediaRoomEvent::Kind::reconnecting;
        tell(event);
        static_cast<void>(resume(wants));
    }

    struct ResumeWants
    {
        bool microphone = false;
        bool microphoneOn = false;
        bool camera = false;
        bool cameraOn = false;
    };

    // Joins again while the window lasts, then publishes what was sent before; the room is told
    // reconnected, or disconnected once the window is over. Runs detached: every failure ends here.
    QCoro::Task<void> resume(ResumeWants wants)
    {
        const AliveGuard alive = _alive.guard();
        // Monotonic: a wall clock set back or forward mid-call must not stretch or end the window.
        Clock& clock = *_options.clock;
        Scheduler& scheduler = *_options.scheduler;
        const qint64 until = clock.monotonicMicros() + qint64(_clientOptions.resumeWindowMs) * 1000;
        for (;;) {
            co_await waitOn(scheduler, _clientOptions.resumeIntervalMs);
            if (!alive || _leaving)
                co_return;
            bool joined = false;
            try {
                co_await connect(_url, _token);
                joined = alive && _connected;
            } catch (const std::exception& error) {
                if (alive)
                    logWarning("calls.media", QStringLiteral("joining the media service again failed: ")
                                                  + QString::fromUtf8(error.what()));
            }
            if (!alive || _leaving)
                co_return;
            if (joined)
                break;
            if (clock.monotonicMicros() >= until) {
                dropConnection();
                MediaRoomEvent event;
                event.kind = MediaRoomEvent::Kind::disconnected;
                event.reason = MediaDisconnectReason::signalClosed;
                tell(event);
                co_return;
            }
        }
        // The tracks of the lost session are gone with it: published afresh, mutes kept.
        _micSid.clear();
        _cameraSid.clear();
        try {
            if (wants.microphone) {
                co_await setMicrophoneEnabled(true, _options.microphone);
                if (alive && !wants.microphoneOn)
                    co_await setMicrophoneEnabled(false, _options.microphone);
            }
            if (alive && wants.camera && wants.cameraOn)
                co_await setCameraEnabled(true, _options.camera);
        } catch (const std::exception& error) {
            if (alive)
                logWarning("calls.media", QStringLiteral("publishing again after a rejoin failed: ")
                                              + QString::fromUtf8(error.what()));
        }
        if (!alive || _leaving)
            co_return;
        MediaRoomEvent event;
        event.kind = MediaRoomEvent::Kind::reconnected;
        tell(event);
    }

    // Closes the socket and the peers without telling the listener. Publishes still waiting fail
    // last: their waiters resume at once and may let this room go. False when they did (nothing of
    // the room may be touched then).
    bool dropConnection()
    {
        _connected = false;
        _pinger.stop();
        _pongs.late.stop();
        _pongs.quiet = false;
        // The context goes first: nothing the socket or the peers emit from here reaches us.
        _context.reset();
        _publisher.reset();
        _subscriber.reset();
        _offerOut.reset();
        _heldOffer.clear();
        _heldCandidates.clear();
        _publisherOffered = false;
        if (_socket) {
            // Possibly inside one of the socket's own signals: it goes on a later turn.
            _socket->close();
            _socket.release()->deleteLater();
        }
        const QHash<QString, Completer<QString>> pending = std::exchange(_pendingTracks, {});
        _screen = GstScreenShare{};
        _screenWatch.reset();
        _micSid.clear();
        _cameraSid.clear();
        _micOn = false;
        _cameraOn = false;
        const AliveGuard alive = _alive.guard();
        for (Completer<QString> each : pending)
            each.fail(std::runtime_error("the room was closed"));
        return alive.isAlive();
    }

    GstLiveKitClient::Options _clientOptions;
    MediaRoomOptions _options;
    std::function<void(const MediaRoomEvent&)> _listener;
    std::function<void(const MediaVideoFrame&)> _videoListener;
    std::unique_ptr<QWebSocket> _socket;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<GstWebRtcPeer> _publisher;
    std::unique_ptr<GstWebRtcPeer> _subscriber;
    // Which publisher is current (each one made counts one up), and the publisher offer out.
    int _publisherSerial = 0;
    int _offerSerial = 0;
    struct OfferOut
    {
        int publisher = 0;
        int offer = 0;
    };
    std::optional<OfferOut> _offerOut;
    // The number of the service's last offer on the subscriber connection, sent back with our answer.
    quint32 _subscriberOfferId = 0;
    // The current publisher's offer and candidates while an earlier offer is still out.
    bool _publisherOffered = false;
    QString _heldOffer;
    QList<QString> _heldCandidates; // as trickled
    // Keeps the link alive as the join answer asks: a ping every interval, and a link with no
    // answer for the timeout is lost.
    QTimer _pinger;
    GstLiveKitPongWatch _pongs;
    Completer<lk::JoinResponse> _joined;
    QHash<QString, Completer<QString>> _pendingTracks;
    bool _connected = false;
    bool _leaving = false; // disconnect() was asked: a lost link is not joined again
    QString _url;
    QString _token;
    bool _recording = false;
    QString _localSid;
    QString _localIdentity;
    QString _micSid;
    QString _cameraSid;
    bool _micOn = false;
    bool _cameraOn = false;
    GstScreenShare _screen;
    std::unique_ptr<QTimer> _screenWatch;
    std::unique_ptr<ScreenCastSource> _screenCast;
    AliveToken _alive;
    double _micGain = 1.0;
    QHash<QString, MediaRemoteParticipant> _participants;
    QStringList _order;
    QHash<QString, QString> _identityBySid;
    QHash<QString, double> _volumes;
    std::map<MediaDeviceKind, QString> _selected;
    DeviceElements _elements;
    // The system's capture failed in this room: test sources stand in from now on.
    bool _capturingFallback = false;
};

} // namespace

// The system's capture and playback devices, watched for changes from the first listing on.
// A provider that cannot start (PulseAudio with no server) is probed again by every listing, and
// that probe leaks its context (about 60 KB): while the monitor runs, a listing is kept until its
// bus tells a change, so each call page's listing no longer costs one.
struct GstLiveKitClient::Devices
{
    GstDeviceMonitor* monitor = nullptr;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::map<int, std::function<void()>> listeners;
    int nextId = 1;
    bool watchTried = false;
    bool watching = false; // the monitor runs, so its bus tells every change
    std::optional<QList<MediaDeviceInfo>> known; // the listing since the last change, while watching
    // The element each listed device is made with, by kind and id.
    std::map<std::pair<MediaDeviceKind, QString>, QString> elements;

    Devices()
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    }

    ~Devices()
    {
        GstBus* bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }

    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Devices*>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED
            || type == GST_MESSAGE_DEVICE_CHANGED) {
            QMetaObject::invokeMethod(
                self->context.get(),
                [self] {
                    self->known.reset();
                    const auto listeners = self->listeners;
                    for (const auto& [id, listener] : listeners)
                        listener();
                },
                Qt::QueuedConnection);
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void watch()
    {
        if (watchTried)
            return;
        watchTried = true;
        GstBus* bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_sync_handler(bus, onBus, this, nullptr);
        gst_object_unref(bus);
        watching = gst_device_monitor_start(monitor);
    }

    QList<MediaDeviceInfo> list()
    {
        watch();
        if (watching && known)
            return *known;
        QList<MediaDeviceInfo> out = probe();
        if (watching)
            known = out;
        return out;
    }

    QList<MediaDeviceInfo> probe()
    {
        QList<MediaDeviceInfo> out;
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* item = devices; item; item = item->next) {
            auto* device = GST_DEVICE(item->data);
            MediaDeviceInfo info;
            gchar* deviceClass = gst_device_get_device_class(device);
            const QString kind = QString::fromUtf8(deviceClass);
            g_free(deviceClass);
            if (kind.contains(QLatin1String("Video/Source")))
                info.kind = MediaDeviceKind::videoInput;
            else if (kind.contains(QLatin1String("Audio/Sink")))
                info.kind = MediaDeviceKind::audioOutput;
            else
                info.kind = MediaDeviceKind::audioInput;
            gchar* name = gst_device_get_display_name(device);
            info.label = QString::fromUtf8(name);
            g_free(name);
            if (GstStructure* properties = gst_device_get_properties(device)) {
                for (const char* key : {"node.name", "device.path", "api.v4l2.path", "device.name"}) {
                    if (const gchar* value = gst_structure_get_string(properties, key)) {
                        info.id = QString::fromUtf8(value);
                        break;
                    }
                }
                gst_structure_free(properties);
            }
            if (info.id.isEmpty())
                info.id = info.label;
            if (GstElement* element = gst_device_create_element(device, nullptr)) {
                if (GstElementFactory* factory = gst_element_get_factory(element))
                    elements[{info.kind, info.id}] = QString::fromUtf8(GST_OBJECT_NAME(factory));
                gst_object_unref(element);
            }
            out.append(info);
        }
        g_list_free_full(devices, gst_object_unref);
        return out;
    }
};

GstLiveKitClient::GstLiveKitClient() : GstLiveKitClient(Options{}) {}

GstLiveKitClient::GstLiveKitClient(Options options) : _options(std::move(options)) {}

GstLiveKitClient::~GstLiveKitClient() = default;

std::unique_ptr<CallMediaRoom> GstLiveKitClient::createRoom(const MediaRoomOptions& options)
{
    DeviceElements elements = _options.deviceElement;
    if (!elements) {
        elements = [this](MediaDeviceKind kind, const QString& deviceId) -> std::optional<QString> {
            if (!_devices)
                _devices = std::make_unique<Devices>();
            auto found = _devices->elements.find({kind, deviceId});
            if (found == _devices->elements.end()) {
                _devices->list();
                found = _devices->elements.find({kind, deviceId});
            }
            if (found == _devices->elements.end())
                return std::nullopt;
            return found->second;
        };
    }
    Options roomOptions = _options;
    if (!roomOptions.cameraListed && roomOptions.videoSource == QLatin1String(kSystemCamera)) {
        roomOptions.cameraListed = [this] {
            if (!_devices)
                _devices = std::make_unique<Devices>();
            const QList<MediaDeviceInfo> listed = _devices->list();
            return std::any_of(listed.begin(), listed.end(),
                               [](const MediaDeviceInfo& device) { return device.kind == MediaDeviceKind::videoInput; });
        };
    }
    if (!_rooms)
        _rooms = std::make_shared<Rooms>();
    return std::make_unique<GstLiveKitRoom>(_rooms, roomOptions, options, std::move(elements));
}

QStringList GstLiveKitClient::describeReceiving() const
{
    QStringList lines;
    if (_rooms) {
        for (const GstLiveKitListedRoom* room : _rooms->alive)
            lines << room->describeReceiving();
    }
    return lines;
}

QCoro::Task<void> GstLiveKitClient::prepareConnection(QString url, QString)
{
    // Only the way to the server is opened (name lookup and TCP): a join would show us in the room.
    const QUrl address(url);
    const bool secure = address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("wss");
    // The answer resumes this from inside the socket's own signal, which goes on reading the
    // socket after it: it is deleted once that is over, on every way out.
    const auto dropSocket = [](QTcpSocket* s) {
        QObject::disconnect(s, nullptr, s, nullptr);
        s->deleteLater();
    };
    std::unique_ptr<QTcpSocket, decltype(dropSocket)> socket(new QTcpSocket, dropSocket);
    Completer<void> opened;
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [opened]() mutable { opened.complete(); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [opened, raw = socket.get()]() mutable {
        opened.fail(std::runtime_error(raw->errorString().toStdString()));
    });
    QTimer::singleShot(_options.responseTimeoutMs, socket.get(), [opened]() mutable {
        opened.fail(std::runtime_error("the media server did not answer"));
    });
    socket->connectToHost(address.host(), quint16(address.port(secure ? 443 : 80)));
    auto waiting = opened.task();
    co_await std::move(waiting);
    socket->disconnectFromHost();
}

QCoro::Task<QList<MediaDeviceInfo>> GstLiveKitClient::devices()
{
    if (!_devices)
        _devices = std::make_unique<Devices>();
    co_return _devices->list();
}

int GstLiveKitClient::subscribeDeviceChanges(std::function<void()> onChange)
{
    if (!_devices)
        _devices = std::make_unique<Devices>();
    _devices->watch();
    const int id = _devices->nextId++;
    _devices->listeners.emplace(id, std::move(onChange));
    return id;
}

void GstLiveKitClient::unsubscribeDeviceChanges(int subscription)
{
    if (_devices)
        _devices->listeners.erase(subscription);
}

QCoro::Task<QList<MediaScreenShareListing>> GstLiveKitClient::screenShareListing(QSize thumbnail)
{
    co_return GstScreenCapture::list(thumbnail);
}

QString GstLiveKitClient::signalUrl(const QString& url, const QString& token)
{
    QUrl address(url);
    if (address.scheme() == QLatin1String("https"))
        address.setScheme(QStringLiteral("wss"));
    else if (address.scheme() == QLatin1String("http"))
        address.setScheme(QStringLiteral("ws"));
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + QStringLiteral("/rtc"));
    // Every character of the token that means something in a query is escaped ('+' reads as a space).
    address.setQuery(QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token))
                     + QStringLiteral("&auto_subscribe=1&protocol=%1").arg(lk::kProtocolVersion));
    return address.toString(QUrl::FullyEncoded);
}

int GstLiveKitClient::refusedStatusOf(const QString& errorText)
{
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const QRegularExpressionMatch match = status.match(errorText);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace tolvik
