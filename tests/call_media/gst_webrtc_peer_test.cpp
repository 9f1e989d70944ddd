#include "services/calls/media/gst/gst_webrtc_peer.h"

#include <support/pump_until.h>

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {
namespace {

// Two peers on this machine: one publishes the test tone and test picture, the other only
// receives. Offers, answers and candidates pass between them as the signalling would carry them.
struct PeerPair
{
    GstWebRtcPeer sender;
    GstWebRtcPeer receiver;
    QImage lastFrame;
    int frames = 0;
    double lastPeakDb = -700;

    bool start()
    {
        QObject::connect(&sender, &GstWebRtcPeer::localDescription, &receiver, &GstWebRtcPeer::setRemoteDescription);
        QObject::connect(&receiver, &GstWebRtcPeer::localDescription, &sender, &GstWebRtcPeer::setRemoteDescription);
        QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::videoFrame, [this](const QImage& frame) {
            lastFrame = frame;
            ++frames;
        });
        QObject::connect(&receiver, &GstWebRtcPeer::audioLevel, [this](double peak) { lastPeakDb = peak; });
        GstWebRtcPeer::Sources published;
        published.audio = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
        published.video = QStringLiteral("videotestsrc is-live=true pattern=smpte");
        GstWebRtcPeer::Sources none;
        none.publishAudio = false;
        none.publishVideo = false;
        QString error;
        if (!receiver.start(none, &error) || !sender.start(published, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return true;
    }
};

TEST(GstWebRtcPeer, OpusAndVp8ArriveDecodedAndAMuteSilencesTheLiveTrack)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    PeerPair pair;
    ASSERT_TRUE(pair.start());

    ASSERT_TRUE(test::pumpUntil([&] { return pair.frames >= 5 && pair.lastPeakDb > -20; }, 30000))
        << "frames " << pair.frames << ", peak " << pair.lastPeakDb << " dB";
    EXPECT_EQ(pair.lastFrame.size(), QSize(640, 480));
    // The test picture's first bar is white-ish: decoded pixels, not an empty image.
    EXPECT_GT(qGray(pair.lastFrame.pixel(10, 10)), 150);

    // Muted: the tone stops reaching the far side while its frames keep coming.
    pair.sender.setMicrophoneMuted(true);
    const int framesAtMute = pair.frames;
    EXPECT_TRUE(test::pumpUntil([&] { return pair.lastPeakDb < -60; }, 10000)) << pair.lastPeakDb << " dB";
    EXPECT_TRUE(test::pumpUntil([&] { return pair.frames > framesAtMute + 5; }, 10000));

    pair.sender.setMicrophoneMuted(false);
    EXPECT_TRUE(test::pumpUntil([&] { return pair.lastPeakDb > -20; }, 10000)) << pair.lastPeakDb << " dB";
}

// An answer cut short (one m-line of two) is refused rather than handed to webrtcbin; the whole
// answer is then taken and media flows.
TEST(GstWebRtcPeer, RefusesAnAnswerWhoseSectionsDoNotMatchTheOffer)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GstWebRtcPeer sender;
    GstWebRtcPeer receiver;
    QString answer;
    int frames = 0;
    QObject::connect(&sender, &GstWebRtcPeer::localDescription, &receiver, &GstWebRtcPeer::setRemoteDescription);
    QObject::connect(&receiver, &GstWebRtcPeer::localDescription,
                     [&](const QString&, const QString& sdp) { answer = sdp; });
    QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
    QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
    QObject::connect(&receiver, &GstWebRtcPeer::videoFrame, [&](const QImage&) { ++frames; });
    GstWebRtcPeer::Sources published;
    published.audio = QStringLiteral("audiotestsrc is-live=true");
    published.video = QStringLiteral("videotestsrc is-live=true");
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    ASSERT_TRUE(receiver.start(none));
    ASSERT_TRUE(sender.start(published));
    ASSERT_TRUE(test::pumpUntil([&] { return !answer.isEmpty(); }, 10000));

    const qsizetype video = answer.indexOf(QStringLiteral("m=video"));
    ASSERT_GT(video, 0);
    EXPECT_FALSE(sender.setRemoteDescription(QStringLiteral("answer"), answer.left(video)));
    EXPECT_FALSE(sender.setRemoteDescription(QStringLiteral("answer"), answer + QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 0\r\n")));
    EXPECT_TRUE(sender.setRemoteDescription(QStringLiteral("answer"), answer));
    EXPECT_TRUE(test::pumpUntil([&] { return frames >= 3; }, 30000)) << frames;
}

// An offer whose first section is paused ("a=inactive") still gets the other sections
// negotiated: the camera's frames arrive, and the tone of the paused section too.
TEST(GstWebRtcPeer, AnOfferWithAnInactiveSectionStillDeliversTheOthers)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GstWebRtcPeer sender;
    GstWebRtcPeer receiver;
    int frames = 0;
    bool paused = false;
    QObject::connect(&sender, &GstWebRtcPeer::localDescription, [&](const QString& type, const QString& sdp) {
        QStringList lines = sdp.split(QStringLiteral("\r\n"));
        for (QString& line : lines) {
            if (line == QLatin1String("a=sendrecv") || line == QLatin1String("a=sendonly")) {
                line = QStringLiteral("a=inactive");
                paused = true;
                break;
            }
        }
        receiver.setRemoteDescription(type, lines.join(QStringLiteral("\r\n")));
    });
    QObject::connect(&receiver, &GstWebRtcPeer::localDescription, &sender, &GstWebRtcPeer::setRemoteDescription);
    QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
    QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
    QObject::connect(&receiver, &GstWebRtcPeer::videoFrame, [&](const QImage&) { ++frames; });
    double peakDb = -700;
    QObject::connect(&receiver, &GstWebRtcPeer::audioLevel, [&](double peak) { peakDb = peak; });
    GstWebRtcPeer::Sources published;
    published.audio = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
    published.video = QStringLiteral("videotestsrc is-live=true");
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    ASSERT_TRUE(receiver.start(none));
    ASSERT_TRUE(sender.start(published));
    EXPECT_TRUE(test::pumpUntil([&] { return frames >= 3 && peakDb > -20; }, 30000))
        << "frames " << frames << ", peak " << peakDb << " dB";
    EXPECT_TRUE(paused);
}

// The test passes the sender's offers on by hand, so a track can be added while one is out.
struct HeldOfferPair
{
    GstWebRtcPeer sender;
    GstWebRtcPeer receiver;
    QStringList offers;
    int frames = 0;
    double peakDb = -700;

    HeldOfferPair()
    {
        QObject::connect(&sender, &GstWebRtcPeer::localDescription,
                         [this](const QString&, const QString& sdp) { offers.append(sdp); });
        QObject::connect(&receiver, &GstWebRtcPeer::localDescription, &sender, &GstWebRtcPeer::setRemoteDescription);
        QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::videoFrame, [this](const QImage&) { ++frames; });
        QObject::connect(&receiver, &GstWebRtcPeer::audioLevel, [this](double peak) { peakDb = peak; });
    }

    static GstWebRtcPeer::Sources toneOnly()
    {
        GstWebRtcPeer::Sources tone;
        tone.audio = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
        tone.video = QStringLiteral("videotestsrc is-live=true");
        tone.publishVideo = false;
        return tone;
    }

    bool startWithTheToneOffered()
    {
        GstWebRtcPeer::Sources none;
        none.publishAudio = false;
        none.publishVideo = false;
        QString error;
        if (!receiver.start(none, &error) || !sender.start(toneOnly(), &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return test::pumpUntil([&] { return offers.size() == 1; }, 20000);
    }
};

// webrtcbin asserts when a sink pad requested mid-negotiation is linked before its transceiver
// has a transport: a track added while the offer is out waits for the answer, then gets an offer
// of its own, and its frames arrive beside the tone. Repeated: the race needed a loaded machine.
TEST(GstWebRtcPeer, ATrackAddedWhileAnOfferIsOutJoinsOnceTheAnswerIsIn)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HeldOfferPair pair;
        ASSERT_TRUE(pair.startWithTheToneOffered());
        EXPECT_EQ(pair.offers[0].count(QStringLiteral("m=")), 1);

        GstWebRtcPeer::Sources camera = HeldOfferPair::toneOnly();
        camera.publishVideo = true;
        QString error;
        ASSERT_TRUE(pair.sender.addTrack(GstWebRtcPeer::Track::camera, camera, &error)) << error.toStdString();
        EXPECT_EQ(pair.sender.heldTracks(), 1) << "the offer is out";
        EXPECT_FALSE(pair.sender.addTrack(GstWebRtcPeer::Track::camera, camera, &error)) << "held, it is sent already";
        EXPECT_EQ(error, QStringLiteral("the peer sends that track already"));

        pair.receiver.setRemoteDescription(QStringLiteral("offer"), pair.offers[0]);
        ASSERT_TRUE(test::pumpUntil([&] { return pair.offers.size() == 2; }, 20000)) << "the camera was never offered";
        EXPECT_EQ(pair.offers[1].count(QStringLiteral("m=")), 2);
        EXPECT_EQ(pair.sender.heldTracks(), 0);
        pair.receiver.setRemoteDescription(QStringLiteral("offer"), pair.offers[1]);
        EXPECT_TRUE(test::pumpUntil([&] { return pair.frames >= 3 && pair.peakDb > -20; }, 30000))
            << "frames " << pair.frames << ", peak " << pair.peakDb << " dB";
    }
}

// A peer closed while a track waits drops it with everything else: no pipeline stays behind.
TEST(GstWebRtcPeer, APeerClosedWithAHeldTrackLeavesNothingRunning)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    const int before = GstWebRtcPeer::livePipelines();
    {
        HeldOfferPair pair;
        ASSERT_TRUE(pair.startWithTheToneOffered());
        GstWebRtcPeer::Sources camera = HeldOfferPair::toneOnly();
        camera.publishVideo = true;
        ASSERT_TRUE(pair.sender.addTrack(GstWebRtcPeer::Track::camera, camera));
        ASSERT_EQ(pair.sender.heldTracks(), 1);
        pair.receiver.setRemoteDescription(QStringLiteral("offer"), pair.offers[0]);
    }
    test::drainEvents();
    EXPECT_EQ(GstWebRtcPeer::livePipelines(), before);
}

TEST(GstWebRtcPeer, ReadsOnlyWholeInactiveLinesAsSendOnly)
{
    const QString offer = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=inactive\r\n"
                                         "a=x-note:a=inactive\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=sendrecv\r\n");
    EXPECT_EQ(GstWebRtcPeer::withInactiveAsSendOnly(offer),
              QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=sendonly\r\n"
                             "a=x-note:a=inactive\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=sendrecv\r\n"));
}

} // namespace
} // namespace tolvik
