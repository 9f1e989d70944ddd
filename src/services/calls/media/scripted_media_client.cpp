#include "services/calls/media/scripted_media_client.h"

#include "utils/json/json.h"

#include <stdexcept>

namespace tolvik {

ScriptedMediaRoom::ScriptedMediaRoom(ScriptedMediaClient& client, MediaRoomOptions roomOptions)
    : options(std::move(roomOptions)), _client(client)
{
    _client._rooms.append(this);
}

ScriptedMediaRoom::~ScriptedMediaRoom() { _client._rooms.removeAll(this); }

void ScriptedMediaRoom::setListener(std::function<void(const MediaRoomEvent&)> listener)
{
    _listener = std::move(listener);
}

void ScriptedMediaRoom::setVideoListener(std::function<void(const MediaVideoFrame&)> listener)
{
    _videoListener = std::move(listener);
}

void ScriptedMediaRoom::pushFrame(const QString& identity, MediaTrackSource source, QImage image)
{
    if (_videoListener)
        _videoListener(MediaVideoFrame{identity, false, source, std::move(image)});
}

void ScriptedMediaRoom::pushLocalFrame(QImage image, MediaTrackSource source)
{
    if (_videoListener)
        _videoListener(MediaVideoFrame{QString(), true, source, std::move(image)});
}

QCoro::Task<void> ScriptedMediaRoom::connect(QString url, QString token)
{
    co_await _client.scriptedConnect(std::move(url), std::move(token));
    connected = true;
    participants = _client.participantsOnConnect;
    recording = _client.recordingOnConnect;
}

QCoro::Task<void> ScriptedMediaRoom::disconnect()
{
    if (onDisconnect)
        onDisconnect();
    disconnected = true;
    connected = false;
    microphoneTrack = false;
    cameraTrack = false;
    microphoneEnabled = false;
    cameraEnabled = false;
    screenShareEnabled = false;
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::setMicrophoneEnabled(bool enabled, MediaAudioCapture capture)
{
    microphoneCalls.append({enabled, capture});
    if (_client.failMicrophone)
        throw std::runtime_error("microphone refused");
    if (enabled)
        microphoneTrack = true;
    microphoneEnabled = enabled;
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::setCameraEnabled(bool enabled, MediaCameraCapture)
{
    cameraCalls.append(enabled);
    if (_client.failCamera)
        throw std::runtime_error("camera refused");
    if (enabled && _client.noCamera)
        throw MediaNoCamera();
    if (enabled)
        cameraTrack = true;
    cameraEnabled = enabled;
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::restartMicrophone(MediaAudioCapture capture)
{
    microphoneRestarts.append(capture);
    microphoneEnabled = true;
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::publishScreenShare(MediaScreenCapture capture, MediaScreenSharePublish publish)
{
    screenSharePublishes.append({capture, publish});
    if (_client.failScreenShare)
        throw std::runtime_error("screen share refused");
    if (_client.cancelScreenShare)
        throw MediaScreenShareCancelled();
    screenShareEnabled = true;
    MediaRoomEvent event;
    event.kind = MediaRoomEvent::Kind::localTrackPublished;
    event.local = true;
    event.source = MediaTrackSource::screenShare;
    play(event);
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::disableScreenShare()
{
    ++screenShareStops;
    if (screenShareEnabled)
        endScreenShareBySystem();
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::setPublicationHighestQuality(QString identity, QString sid)
{
    highestQualityAsked.append(identity + QLatin1Char('/') + sid);
    co_return;
}

void ScriptedMediaRoom::endScreenShareBySystem()
{
    screenShareEnabled = false;
    MediaRoomEvent event;
    event.kind = MediaRoomEvent::Kind::localTrackUnpublished;
    event.local = true;
    event.source = MediaTrackSource::screenShare;
    play(event);
}

void ScriptedMediaRoom::setMicrophoneVolume(double gain) { microphoneGains.append(gain); }

void ScriptedMediaRoom::setParticipantVolume(const QString& identity, double gain)
{
    participantGains[identity].append(gain);
}

QCoro::Task<void> ScriptedMediaRoom::setPublicationEnabled(QString identity, QString sid, bool enabled)
{
    publicationsEnabled.insert(identity + QLatin1Char('/') + sid, enabled);
    for (MediaRemoteParticipant& participant : participants) {
        if (participant.identity != identity)
            continue;
        for (MediaRemoteTrack& track : participant.tracks) {
            if (track.sid == sid)
                track.enabled = enabled;
        }
    }
    co_return;
}

QCoro::Task<void> ScriptedMediaRoom::selectDevice(MediaDeviceKind kind, QString deviceId)
{
    selected[kind] = deviceId;
    co_return;
}

std::optional<QString> ScriptedMediaRoom::selectedDevice(MediaDeviceKind kind) const
{
    const auto it = selected.find(kind);
    if (it == selected.end())
        return std::nullopt;
    return it->second;
}

QCoro::Task<QList<Json>> ScriptedMediaRoom::microphoneSenderStats() { co_return QList<Json>(senderStats); }

QCoro::Task<QList<Json>> ScriptedMediaRoom::receiverStats(QString, QString sid)
{
    co_return receiverStatsBySid.value(sid);
}

void ScriptedMediaRoom::play(const MediaRoomEvent& event)
{
    if (_listener)
        _listener(event);
}

ScriptedMediaClient::ScriptedMediaClient() = default;

ScriptedMediaClient::~ScriptedMediaClient()
{
    // Connects still held end with the client.
    releaseConnects();
}

std::unique_ptr<CallMediaRoom> ScriptedMediaClient::createRoom(const MediaRoomOptions& options)
{
    ++roomsCreated;
    return std::make_unique<ScriptedMediaRoom>(*this, options);
}

QCoro::Task<void> ScriptedMediaClient::prepareConnection(QString url, QString token)
{
    warmUps.append({url, token});
    co_return;
}

QCoro::Task<QList<MediaDeviceInfo>> ScriptedMediaClient::devices() { co_return QList<MediaDeviceInfo>(attachedDevices); } // a copy: co_return may move a member away

int ScriptedMediaClient::subscribeDeviceChanges(std::function<void()> onChange)
{
    const int id = _nextSubscription++;
    _deviceListeners.insert(id, std::move(onChange));
    return id;
}

void ScriptedMediaClient::unsubscribeDeviceChanges(int subscription) { _deviceListeners.remove(subscription); }

void ScriptedMediaClient::changeDevices(QList<MediaDeviceInfo> devices)
{
    attachedDevices = std::move(devices);
    const auto listeners = _deviceListeners;
    for (const auto& listener : listeners)
        listener();
}

void ScriptedMediaClient::failNextConnects(QList<MediaConnectError> errors)
{
    for (MediaConnectError& error : errors)
        _failures.push_back(std::move(error));
}

void ScriptedMediaClient::releaseConnects()
{
    auto held = std::exchange(_held, {});
    for (Completer<void>& completer : held)
        completer.complete();
}

QCoro::Task<void> ScriptedMediaClient::scriptedConnect(QString url, QString token)
{
    connects.append({url, token});
    std::optional<MediaConnectError> failure;
    if (!_failures.empty()) {
        failure = _failures.front();
        _failures.pop_front();
    }
    if (_holdConnects) {
        Completer<void> gate;
        _held.push_back(gate);
        co_await gate.task();
    }
    if (failure)
        throw *failure;
}

QCoro::Task<QList<MediaScreenShareListing>> ScriptedMediaClient::screenShareListing(QSize thumbnail)
{
    listingThumbnails.append(thumbnail);
    if (failShareListing)
        throw std::runtime_error("the screens could not be listed");
    co_return shareListing;
}

} // namespace tolvik
