#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// One WebRTC peer connection over GStreamer's webrtcbin, in a pipeline of its own: optionally
// publishes a microphone (Opus) and a camera (VP8, one layer, 640x480 at 30), and decodes what
// the far side sends. Everything it reports arrives on the thread that made it, by queued calls.
class GstWebRtcPeer : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        // gst-launch descriptions of the capture elements; tests use the test sources.
        QString audio = QStringLiteral("autoaudiosrc");
        QString video = QStringLiteral("autovideosrc");
        bool publishAudio = true;
        bool publishVideo = true;
        // A capture device: set on the capture element as its device property, never parsed, so
        // an id cannot change the pipeline. The description must end in that one element.
        std::optional<QString> audioDevice;
        std::optional<QString> videoDevice;
        // What plays the far side's audio, and on which device (set as above).
        QString audioSink = QStringLiteral("autoaudiosink");
        std::optional<QString> audioSinkDevice;
        // The stream ids the offer names the published tracks with (the client's track ids).
        QString audioStreamId;
        QString videoStreamId;
        // The microphone's voice processing (webrtcdsp), where installed.
        bool noiseSuppression = false;
        bool autoGainControl = false;
        bool highPassFilter = false;
        // A screen share: a gst-launch branch ending in RTP into "webrtc." (GstScreenCapture makes
        // it from numbers it read from the X server, never from outside text); none: no screen.
        std::optional<QString> screen;
        QString screenStreamId;
        // Echo cancellation on the microphone, reading the far side's audio from the echo probe
        // of this name (a mix peer's echoProbe()); off without one.
        bool echoCancellation = false;
        QString echoProbe;
        // Remote audio plays through one lasting mix made at start (silence until a track comes),
        // through an echo probe where installed, into audioSink; a switch of sink moves it.
        // Without it each remote track gets a sink of its own.
        bool playbackMix = false;
        // The camera is also decoded for this device's own preview (previewFrame), after the
        // valve: a camera turned off sends no preview either.
        bool cameraPreview = false;
    };

    // One statistics report of webrtcbin, as WebRTC names it: "type" ("inbound-rtp",
    // "outbound-rtp", "remote-inbound-rtp", "candidate-pair"...), "kind" ("audio"/"video") for
    // RTP reports, and the numbers in camelCase ("packetsLost", "jitter", "roundTripTime"...).
    // Seconds for times.

    explicit GstWebRtcPeer(QObject* parent = nullptr);
    ~GstWebRtcPeer() override;

    // webrtcbin and the codecs a call needs are installed.
    static bool available();
    // The first element a call needs that is not installed; empty when none is missing.
    static QString missingElement();
    static QString withInactiveAsSendOnly(const QString& offerSdp);
    // webrtcdsp is installed: noise suppression, gain control and the high-pass filter can run.
    static bool voiceProcessingAvailable();
    // The gst-launch step that processes the microphone as `sources` asks ("" for none, or when
    // webrtcdsp is missing: the call goes on unprocessed).
    static QString voiceProcessing(const Sources& sources);
    // A GStreamer element of this name is installed.
    static bool elementInstalled(const QString& name);
    // webrtcdsp's echo canceller and its probe are installed.
    static bool echoCancellationAvailable();
    // How many peers' pipelines exist in this process now: none once every call's media is gone.
    static int livePipelines();
    // The name of the echo probe in this peer's playback mix; empty without one.
    QString echoProbe() const;

    // Builds and plays the pipeline; false with a reason when an element is missing.
    bool start(const Sources& sources, QString* error = nullptr);
    void createOffer();
    // Adds a track to a started peer, as `sources` describes it (its capture, device and stream
    // id): one connection renegotiated (webrtcbin asks for a new offer), its other tracks untouched.
    // False with a reason when the peer sends that track already or the branch will not start.
    // While a negotiation is in flight (an offer out, or a description webrtcbin has not finished
    // setting) the track is held and joins, in the order tracks were added, once that is done; its
    // mute and gain can be set meanwhile. A held track that then will not link is told by trackFailed.
    enum class Track { microphone, camera, screen };
    bool addTrack(Track track, const Sources& sources, QString* error = nullptr);
    // Takes the screen share out of a started peer: its branch stops and its section goes
    // inactive, one connection renegotiated (webrtcbin asks for a new offer), so the other tracks
    // flow on untouched. A share still held just goes. False when the peer sends none.
    bool removeScreen();
    // Whether the peer sends that track (or holds it to join after the negotiation in flight).
    bool hasTrack(Track track) const;
    // How many added tracks wait for the negotiation in flight to end.
    int heldTracks() const;
    // An offer is answered by itself (localDescription). Its "a=inactive" sections are read as
    // sendonly: webrtcbin 1.22 stops negotiating the other sections of an offer with one.
    // False (and nothing set) for text that is not SDP, or an answer whose m-lines do not match
    // our offer's.
    bool setRemoteDescription(const QString& type, const QString& sdp);
    void addIceCandidate(int mlineIndex, const QString& candidate);
    // Silences the microphone; capture and the track keep running.
    void setMicrophoneMuted(bool muted);
    // Capture gain of the microphone, 0..1.
    void setMicrophoneGain(double gain);
    // Stops sending camera frames; the track stays negotiated.
    void setCameraMuted(bool muted);
    // Playback gain of every remote audio track no other gain names, 0..1 (the level told is
    // after it).
    void setPlaybackGain(double gain);
    // Playback gain of the remote audio track the far side's offer calls `trackId` (the part of
    // its stream id after '|', or all of it), now and when it arrives later.
    void setTrackPlaybackGain(const QString& trackId, double gain);
    // The track id of an offer's stream id ("<participant>|<track>" or just "<track>").
    static QString trackIdOfStream(const QString& streamId);
    // Where remote audio plays (see Sources): with a playback mix, at once; else what arrives
    // from now on.
    void setAudioSink(const QString& sink, const std::optional<QString>& device);
    // The peer's statistics reports (see above) through `done`, on this thread; empty when the
    // pipeline is not running.
    void requestStats(std::function<void(QList<QJsonObject>)> done);

    // What the peer receives, at one moment, for a log when someone's media never arrives.
    struct ReceivedRtp
    {
        quint32 ssrc = 0;
        bool named = false;   // a description named it; RTP of one none named is dropped on arrival
        quint64 packets = 0;  // that arrived, let on or dropped
    };
    struct ReceivingState
    {
        // webrtcbin's states, by their GStreamer names; empty when the pipeline is not running.
        QString signaling;
        QString connection;
        QString ice;
        QList<QPair<QString, QString>> tracksByMid; // the far side's offers: mid, the track it names
        QList<QPair<QString, QString>> decoders;    // a decoder per incoming pad: its mid, its track
        QList<ReceivedRtp> rtp;                     // in order of SSRC
    };
    ReceivingState receiving() const;

Q_SIGNALS:
    void localDescription(const QString& type, const QString& sdp);
    // `mid`: the m-line's mid in the local description (empty when it has none).
    void iceCandidate(int mlineIndex, const QString& candidate, const QString& mid);
    // A decoded remote video frame (BGRx as RGB32). Frames are converted on the streaming thread
    // and only the newest one of each track waits for this thread: a busy thread skips frames.
    void videoFrame(const QImage& frame);
    // The same frame with the remote track the far side's offer named (see setTrackPlaybackGain);
    // empty when it named none.
    void trackVideoFrame(const QString& trackId, const QImage& frame);
    // A frame of this peer's own camera (Sources::cameraPreview).
    void previewFrame(const QImage& frame);
    // The loudest remote audio of the last interval, in dB (0 is full scale).
    void audioLevel(double peakDb);
    // The same for one remote track the far side's offer named (see setTrackPlaybackGain).
    void trackAudioLevel(const QString& trackId, double peakDb);
    // The pipeline stopped on an error (a capture device that would not run, say).
    void pipelineError(const QString& text);
    // A track addTrack held would not link once the negotiation in flight ended.
    void trackFailed(const QString& why);

public:
    struct Private; // the GStreamer side; its callbacks reach it by pointer

private:
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
