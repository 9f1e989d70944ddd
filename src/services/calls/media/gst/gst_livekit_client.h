#pragma once

#include "services/calls/media/call_media_client.h"
#include "services/calls/media/call_media_maker.h"

#include "platform/linux/screen_cast_portal.h"

#include <QString>
#include <QStringList>

class QImage;

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The media client over the media service's own signalling (protobuf over a WebSocket) and
// GStreamer's webrtcbin: one publisher peer for this device's tracks, one subscriber peer the
// service offers the others' tracks on. Opus and VP8 in one layer.
class GstLiveKitClient final : public CallMediaClient
{
public:
    static constexpr const char* kSystemCamera = "autovideosrc";

    struct Options
    {
        // gst-launch descriptions of the capture elements; tests use the test sources.
        QString audioSource = QStringLiteral("autoaudiosrc");
        QString videoSource = QString::fromLatin1(kSystemCamera);
        // What plays the far side's audio ("fakesink" in tests).
        QString audioSink = QStringLiteral("autoaudiosink");
        // The microphone goes through noise suppression, gain control and the high-pass filter
        // as the capture asks (where webrtcdsp is installed); off, it is sent as captured.
        bool voiceProcessing = true;
        // Where capture falls back when the system's source will not start (no sound server or
        // camera, as on a headless machine): the call still connects, sending silence and black.
        QString fallbackAudioSource = QStringLiteral("audiotestsrc is-live=true wave=silence");
        QString fallbackVideoSource = QStringLiteral("videotestsrc is-live=true pattern=black");
        // The user's saved devices, asked when capture or playback starts; a device picked in the
        // call wins over them.
        MediaDevicePicks devicePicks;
        // The element that captures or plays a device, as a gst-launch description made by code
        // (never from the id, which is set on the element as its device property); unset: the
        // element GStreamer's device monitor makes the device with.
        std::function<std::optional<QString>(MediaDeviceKind kind, const QString& deviceId)> deviceElement;
        // How long a join or a track publication may wait for the service.
        int responseTimeoutMs = 10'000;
        // A link lost mid-call is joined again, told as reconnecting, every resumeIntervalMs for up
        // to resumeWindowMs (the service back within it: the call goes on with the same tracks);
        // past it, or with a window of 0, the room is told disconnected.
        int resumeWindowMs = 15'000;
        int resumeIntervalMs = 1'000;
        // Told every decoded remote camera frame and remote audio level (dB), of any participant.
        std::function<void(const QImage&)> remoteFrame;
        std::function<void(double)> remoteAudioLevel;
        // The same level for each remote participant whose audio the service named.
        std::function<void(const QString& identity, double peakDb)> remoteParticipantAudioLevel;
        // Told every decoded remote video frame with the track id its stream was named by (empty
        // when none), whether or not a known publication has that id.
        std::function<void(const QString& trackSid)> remoteTrackFrame;
        // Whether this computer has a camera to capture; unset: the device listing is asked when
        // the camera is the system's, else there is one. Without one the camera does not go on
        // (MediaNoCamera) and nothing is sent: the system's source would send test bars.
        std::function<bool()> cameraListed;
        // The desktop portal a Wayland share asks for its stream; unset: the session bus's.
        std::function<std::unique_ptr<ScreenCastSource>()> screenCast;
    };

    GstLiveKitClient();
    explicit GstLiveKitClient(Options options);
    ~GstLiveKitClient() override;

    std::unique_ptr<CallMediaRoom> createRoom(const MediaRoomOptions& options) override;
    // Opens and closes a TCP connection to the server, so its name and route are warm for the join.
    [[nodiscard]] QCoro::Task<void> prepareConnection(QString url, QString token) override;
    [[nodiscard]] QCoro::Task<QList<MediaDeviceInfo>> devices() override;
    int subscribeDeviceChanges(std::function<void()> onChange) override;
    void unsubscribeDeviceChanges(int subscription) override;
    // X11 screens and windows with thumbnails, the portal's entry on Wayland (GstScreenCapture).
    [[nodiscard]] QCoro::Task<QList<MediaScreenShareListing>> screenShareListing(QSize thumbnail) override;

    // The signalling address of a room: "<url>/rtc" with the token as a query item, ws(s) for http(s).
    static QString signalUrl(const QString& url, const QString& token);
    // The HTTP status of a refused WebSocket handshake, from Qt's error text; 0 when none.
    static int refusedStatusOf(const QString& errorText);

    // What each room of this client receives at this moment (its receiving connection's states,
    // the tracks the service's offers name by mid, the decoders made, the RTP that came per SSRC),
    // as lines for a log when someone's media never arrives.
    QStringList describeReceiving() const;

    struct Rooms; // the rooms alive, shared with each room so it leaves the list as it goes

private:
    struct Devices;
    Options _options;
    std::unique_ptr<Devices> _devices;
    std::shared_ptr<Rooms> _rooms;
};

} // namespace tolvik
