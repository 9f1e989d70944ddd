#pragma once

#include "services/calls/media/call_media_client.h"
#include "utils/async/completer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class ScriptedMediaClient;

// A media room that does what its client's script says and records what was
// asked of it; remote participants and events are played in by the script.
class ScriptedMediaRoom final : public CallMediaRoom
{
public:
    ScriptedMediaRoom(ScriptedMediaClient& client, MediaRoomOptions options);
    ~ScriptedMediaRoom() override;

    void setListener(std::function<void(const MediaRoomEvent&)> listener) override;
    void setVideoListener(std::function<void(const MediaVideoFrame&)> listener) override;
    [[nodiscard]] QCoro::Task<void> connect(QString url, QString token) override;
    [[nodiscard]] QCoro::Task<void> disconnect() override;
    QList<MediaRemoteParticipant> remoteParticipants() const override { return participants; }
    bool isRecording() const override { return recording; }
    bool hasLocalParticipant() const override { return connected; }
    bool hasMicrophoneTrack() const override { return microphoneTrack; }
    bool hasCameraTrack() const override { return cameraTrack; }
    bool isMicrophoneEnabled() const override { return microphoneEnabled; }
    bool isCameraEnabled() const override { return cameraEnabled; }
    bool isScreenShareEnabled() const override { return screenShareEnabled; }
    [[nodiscard]] QCoro::Task<void> setMicrophoneEnabled(bool enabled, MediaAudioCapture capture) override;
    [[nodiscard]] QCoro::Task<void> setCameraEnabled(bool enabled, MediaCameraCapture capture) override;
    [[nodiscard]] QCoro::Task<void> restartMicrophone(MediaAudioCapture capture) override;
    void setMicrophoneVolume(double gain) override;
    void setParticipantVolume(const QString& identity, double gain) override;
    [[nodiscard]] QCoro::Task<void> setPublicationEnabled(QString identity, QString sid, bool enabled) override;
    [[nodiscard]] QCoro::Task<void> selectDevice(MediaDeviceKind kind, QString deviceId) override;
    std::optional<QString> selectedDevice(MediaDeviceKind kind) const override;
    [[nodiscard]] QCoro::Task<QList<Json>> microphoneSenderStats() override;
    [[nodiscard]] QCoro::Task<QList<Json>> receiverStats(QString identity, QString sid) override;
    [[nodiscard]] QCoro::Task<void> publishScreenShare(MediaScreenCapture capture,
                                                       MediaScreenSharePublish publish) override;
    [[nodiscard]] QCoro::Task<void> disableScreenShare() override;
    [[nodiscard]] QCoro::Task<void> setPublicationHighestQuality(QString identity, QString sid) override;
    // The system ended this device's share (the window closed, the portal stopped it).
    void endScreenShareBySystem();

    // Plays an event to the engine, as the media service would send it.
    void play(const MediaRoomEvent& event);
    bool hasListener() const { return static_cast<bool>(_listener); }
    // Pushes a decoded frame of a remote participant's track, or of this device's camera
    // preview, as a client's streaming thread would hand it over.
    void pushFrame(const QString& identity, MediaTrackSource source, QImage image);
    void pushLocalFrame(QImage image, MediaTrackSource source = MediaTrackSource::camera);
    bool hasVideoListener() const { return static_cast<bool>(_videoListener); }

    MediaRoomOptions options;
    bool connected = false;
    bool disconnected = false;
    bool recording = false;
    bool microphoneTrack = false;
    bool cameraTrack = false;
    bool microphoneEnabled = false;
    bool cameraEnabled = false;
    bool screenShareEnabled = false;
    QList<MediaRemoteParticipant> participants;
    // What the engine asked, in order.
    QList<QPair<bool, MediaAudioCapture>> microphoneCalls;
    QList<bool> cameraCalls;
    QList<MediaAudioCapture> microphoneRestarts;
    QList<double> microphoneGains;
    QHash<QString, QList<double>> participantGains;
    QHash<QString, bool> publicationsEnabled; // "identity/sid" -> enabled
    std::map<MediaDeviceKind, QString> selected;
    QList<Json> senderStats;
    QHash<QString, QList<Json>> receiverStatsBySid;
    QList<QPair<MediaScreenCapture, MediaScreenSharePublish>> screenSharePublishes;
    int screenShareStops = 0;
    QStringList highestQualityAsked; // "identity/sid"
    // Called as disconnect() begins, where a real client fails what still waits on the room.
    std::function<void()> onDisconnect;

private:
    ScriptedMediaClient& _client;
    std::function<void(const MediaRoomEvent&)> _listener;
    std::function<void(const MediaVideoFrame&)> _videoListener;
};

// The media client of tests and galleries: every connect follows the script
// (succeed, refuse, or wait until released), rooms start with the script's
// participants, and everything asked is recorded.
class ScriptedMediaClient final : public CallMediaClient
{
public:
    ScriptedMediaClient();
    ~ScriptedMediaClient() override;

    std::unique_ptr<CallMediaRoom> createRoom(const MediaRoomOptions& options) override;
    [[nodiscard]] QCoro::Task<void> prepareConnection(QString url, QString token) override;
    [[nodiscard]] QCoro::Task<QList<MediaDeviceInfo>> devices() override;
    int subscribeDeviceChanges(std::function<void()> onChange) override;
    void unsubscribeDeviceChanges(int subscription) override;
    [[nodiscard]] QCoro::Task<QList<MediaScreenShareListing>> screenShareListing(QSize thumbnail) override;

    // The next connects fail with these errors, in order; later ones succeed.
    void failNextConnects(QList<MediaConnectError> errors);
    // Connects wait until releaseConnects (true) or fail on it (false).
    void holdConnects(bool hold) { _holdConnects = hold; }
    void releaseConnects();
    int heldConnects() const { return static_cast<int>(_held.size()); }
    // Every turn-on or off of the microphone or camera fails.
    bool failMicrophone = false;
    bool failCamera = false;
    // This computer has no camera: turning it on fails as the real client's does.
    bool noCamera = false;

    // Who is in a room when it connects.
    QList<MediaRemoteParticipant> participantsOnConnect;
    bool recordingOnConnect = false;
    QList<MediaDeviceInfo> attachedDevices;
    void changeDevices(QList<MediaDeviceInfo> devices);

    bool previewsLocalScreenShare() const override { return previewLocalScreen; }
    bool previewLocalScreen = true;

    // Screen share: what the capturer lists, whether listing or publishing
    // fails (or the desktop's dialog is cancelled), and the thumbnail sizes asked.
    QList<MediaScreenShareListing> shareListing;
    bool failShareListing = false;
    bool failScreenShare = false;
    bool cancelScreenShare = false;
    QList<QSize> listingThumbnails;

    // Every connect asked, as (url, token).
    QList<QPair<QString, QString>> connects;
    QList<QPair<QString, QString>> warmUps;
    int roomsCreated = 0;
    // The newest room still alive, or nullptr.
    ScriptedMediaRoom* room() const { return _rooms.isEmpty() ? nullptr : _rooms.last(); }
    int liveRooms() const { return static_cast<int>(_rooms.size()); }

private:
    friend class ScriptedMediaRoom;
    [[nodiscard]] QCoro::Task<void> scriptedConnect(QString url, QString token);

    std::deque<MediaConnectError> _failures;
    bool _holdConnects = false;
    std::deque<Completer<void>> _held;
    QList<ScriptedMediaRoom*> _rooms;
    QHash<int, std::function<void()>> _deviceListeners;
    int _nextSubscription = 1;
};

} // namespace tolvik
