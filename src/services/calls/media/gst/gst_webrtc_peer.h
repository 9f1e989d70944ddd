#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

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
    };

    explicit GstWebRtcPeer(QObject* parent = nullptr);
    ~GstWebRtcPeer() override;

    // webrtcbin and the codecs a call needs are installed.
    static bool available();
    static QString withInactiveAsSendOnly(const QString& offerSdp);

    // Builds and plays the pipeline; false with a reason when an element is missing.
    bool start(const Sources& sources, QString* error = nullptr);
    void createOffer();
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

Q_SIGNALS:
    void localDescription(const QString& type, const QString& sdp);
    void iceCandidate(int mlineIndex, const QString& candidate);
    // A decoded remote camera frame (BGRx as RGB32).
    void videoFrame(const QImage& frame);
    // The loudest remote audio of the last interval, in dB (0 is full scale).
    void audioLevel(double peakDb);

public:
    struct Private; // the GStreamer side; its callbacks reach it by pointer

private:
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
