#include "services/calls/media/gst/gst_webrtc_peer.h"

#include <support/pump_until.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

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

// The SSRC lines of each media section of `sdp`, in order.
std::vector<QStringList> ssrcLinesBySection(const QString& sdp)
{
    std::vector<QStringList> sections;
    for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("m=")))
            sections.emplace_back();
        else if (!sections.empty() && line.startsWith(QLatin1String("a=ssrc:")))
            sections.back().append(line);
    }
    return sections;
}

// A camera whose first frame comes seconds after the offer (a device slow to open, an encoder
// still starting) is still named by SSRC in the offer that carries it, whether it starts with the
// peer, joins before the first offer is made or joins by renegotiation: the far side takes only
// named streams, so its frames show only then.
TEST(GstWebRtcPeer, AnOfferMadeBeforeTheCamerasFirstFrameNamesItsStream)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    // A decoder sets its output caps with its first frame, which the queue holds for three
    // seconds: the branch has no caps when its section is offered.
    const QString slowCamera = QStringLiteral("videotestsrc is-live=true ! vp8enc deadline=1 ! "
                                              "queue min-threshold-time=3000000000 max-size-time=0 "
                                              "max-size-buffers=0 max-size-bytes=0 ! vp8dec");
    enum class Joins { atStart, beforeTheFirstOffer, byRenegotiation };
    for (const Joins joins : {Joins::atStart, Joins::beforeTheFirstOffer, Joins::byRenegotiation}) {
        SCOPED_TRACE(joins == Joins::atStart                 ? "at start"
                     : joins == Joins::beforeTheFirstOffer ? "before the first offer"
                                                           : "by renegotiation");
        GstWebRtcPeer sender;
        GstWebRtcPeer receiver;
        QStringList offers;
        int frames = 0;
        QObject::connect(&sender, &GstWebRtcPeer::localDescription, [&](const QString& type, const QString& sdp) {
            offers.append(sdp);
            receiver.setRemoteDescription(type, sdp);
        });
        QObject::connect(&receiver, &GstWebRtcPeer::localDescription, &sender, &GstWebRtcPeer::setRemoteDescription);
        QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
        QObject::connect(&receiver, &GstWebRtcPeer::videoFrame, [&](const QImage&) { ++frames; });
        GstWebRtcPeer::Sources published;
        published.audio = QStringLiteral("audiotestsrc is-live=true");
        published.video = slowCamera;
        published.publishVideo = joins == Joins::atStart;
        GstWebRtcPeer::Sources none;
        none.publishAudio = false;
        none.publishVideo = false;
        ASSERT_TRUE(receiver.start(none));
        ASSERT_TRUE(sender.start(published));
        if (joins == Joins::byRenegotiation)
            ASSERT_TRUE(test::pumpUntil([&] { return !offers.isEmpty(); }, 10000));
        if (joins != Joins::atStart) {
            published.publishVideo = true;
            ASSERT_TRUE(sender.addTrack(GstWebRtcPeer::Track::camera, published));
        }
        const auto lastOffer = [&] { return offers.isEmpty() ? QString() : offers.back(); };
        ASSERT_TRUE(test::pumpUntil([&] { return ssrcLinesBySection(lastOffer()).size() == 2; }, 10000));
        const std::vector<QStringList> sections = ssrcLinesBySection(lastOffer());
        ASSERT_FALSE(sections[0].isEmpty() || sections[1].isEmpty()) << lastOffer().toStdString();
        const auto ssrcOf = [](const QStringList& lines) { return lines[0].section(QLatin1Char(' '), 0, 0); };
        EXPECT_NE(ssrcOf(sections[0]), ssrcOf(sections[1]));
        EXPECT_TRUE(test::pumpUntil([&] { return frames >= 3; }, 30000)) << "frames " << frames;
    }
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

// The answer that ends a negotiation is handed to webrtcbin, which reads stable as soon as it
// starts setting it and only then gives the answered sections their transport: a track added right
// after the answer went in waits until webrtcbin is done with it, then joins by an offer of its own.
TEST(GstWebRtcPeer, ATrackAddedAsTheAnswerGoesInWaitsUntilItIsSet)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HeldOfferPair pair;
        ASSERT_TRUE(pair.startWithTheToneOffered());
        GstWebRtcPeer::Sources camera = HeldOfferPair::toneOnly();
        camera.publishVideo = true;
        int heldAsTheAnswerWentIn = -1;
        // Runs right after the pair's own connection has handed the answer to the sender.
        QObject::connect(&pair.receiver, &GstWebRtcPeer::localDescription, [&](const QString& type, const QString&) {
            if (type != QLatin1String("answer") || heldAsTheAnswerWentIn >= 0)
                return;
            QString error;
            EXPECT_TRUE(pair.sender.addTrack(GstWebRtcPeer::Track::camera, camera, &error)) << error.toStdString();
            heldAsTheAnswerWentIn = pair.sender.heldTracks();
        });
        pair.receiver.setRemoteDescription(QStringLiteral("offer"), pair.offers[0]);
        ASSERT_TRUE(test::pumpUntil([&] { return pair.offers.size() == 2; }, 20000)) << "the camera was never offered";
        EXPECT_EQ(heldAsTheAnswerWentIn, 1) << "linked while webrtcbin was still setting the answer";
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

// A far side made of webrtcbin alone, as the forwarding service's is: its data channel takes the
// first section and each track joins by renegotiation. Its offers go through `edit` on the way.
class BareOfferer
{
public:
    explicit BareOfferer(GstWebRtcPeer& answerer) : _answerer(answerer)
    {
        _pipeline = gst_pipeline_new(nullptr);
        _webrtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(_webrtc, "bundle-policy", 3 /* max-bundle */, nullptr);
        gst_bin_add(GST_BIN(_pipeline), _webrtc);
        g_signal_connect(_webrtc, "on-negotiation-needed", G_CALLBACK(&BareOfferer::negotiate), this);
        g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(&BareOfferer::candidate), this);
        QObject::connect(&answerer, &GstWebRtcPeer::localDescription, &_context,
                         [this](const QString& type, const QString& sdp) { answered(type, sdp); });
        QObject::connect(&answerer, &GstWebRtcPeer::iceCandidate, &_context, [this](int index, const QString& text) {
            g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(index), text.toUtf8().constData());
        });
    }
    ~BareOfferer()
    {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        if (_channel)
            g_object_unref(_channel);
        gst_object_unref(_pipeline);
    }

    std::function<QString(const QString&)> edit = [](const QString& sdp) { return sdp; };
    std::atomic<int> answers{0};
    // The m-line count of each offer made, in order.
    std::vector<guint> offeredMedia() const
    {
        const std::lock_guard<std::mutex> lock(_offersLock);
        return _offeredMedia;
    }

    // webrtcbin asks for negotiation as soon as it starts, before the channel can be made (it
    // refuses one while stopped), and an offer made then carries no m-line at all: its answer
    // would be counted as the channel's. Such an ask waits for the channel, and webrtcbin does not
    // ask again for what it asked already, so the offer is made here.
    bool start()
    {
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        g_signal_emit_by_name(_webrtc, "create-data-channel", "_reliable", nullptr, &_channel);
        if (!_channel)
            return false;
        bool askedEarly = false;
        {
            const std::lock_guard<std::mutex> lock(_offersLock);
            _channelMade = true;
            askedEarly = std::exchange(_askedEarly, false);
        }
        if (askedEarly)
            createOffer(_webrtc, this);
        return true;
    }

    // A tone of `freq` Hz as a track the far side knows as `trackId`.
    bool addTone(int freq, const QString& trackId)
    {
        const QString description = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1 ! "
                                                   "audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                                                   "opusenc ! rtpopuspay pt=111")
                                        .arg(freq);
        GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, nullptr);
        if (!bin)
            return false;
        gst_bin_add(GST_BIN(_pipeline), bin);
        GstPad* out = gst_element_get_static_pad(bin, "src");
        GstPad* in = gst_element_request_pad_simple(_webrtc, "sink_%u");
        g_object_set(in, "msid", (QStringLiteral("PA_far|") + trackId).toUtf8().constData(), nullptr);
        const bool linked = gst_pad_link(out, in) == GST_PAD_LINK_OK;
        gst_object_unref(out);
        gst_object_unref(in);
        gst_element_sync_state_with_parent(bin);
        return linked;
    }

private:
    static void negotiate(GstElement* webrtc, gpointer data)
    {
        auto* self = static_cast<BareOfferer*>(data);
        {
            const std::lock_guard<std::mutex> lock(self->_offersLock);
            if (!self->_channelMade) {
                self->_askedEarly = true;
                return;
            }
        }
        createOffer(webrtc, data);
    }

    static void createOffer(GstElement* webrtc, gpointer data)
    {
        g_signal_emit_by_name(webrtc, "create-offer", nullptr,
                              gst_promise_new_with_change_func(&BareOfferer::offered, data, nullptr));
    }

    static void offered(GstPromise* promise, gpointer data)
    {
        auto* self = static_cast<BareOfferer*>(data);
        GstWebRTCSessionDescription* offer = nullptr;
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
            gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                              nullptr);
        gst_promise_unref(promise);
        if (!offer)
            return;
        {
            const std::lock_guard<std::mutex> lock(self->_offersLock);
            self->_offeredMedia.push_back(gst_sdp_message_medias_len(offer->sdp));
        }
        g_signal_emit_by_name(self->_webrtc, "set-local-description", offer, nullptr);
        gchar* text = gst_sdp_message_as_text(offer->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(offer);
        QMetaObject::invokeMethod(&self->_context, [self, sdp] {
            self->_answerer.setRemoteDescription(QStringLiteral("offer"), self->edit(sdp));
        }, Qt::QueuedConnection);
    }

    static void candidate(GstElement*, guint mline, gchar* text, gpointer data)
    {
        auto* self = static_cast<BareOfferer*>(data);
        QMetaObject::invokeMethod(&self->_context, [self, mline, line = QString::fromUtf8(text)] {
            self->_answerer.addIceCandidate(int(mline), line);
        }, Qt::QueuedConnection);
    }

    void answered(const QString& type, const QString& sdp)
    {
        if (type != QLatin1String("answer"))
            return;
        GstSDPMessage* message = nullptr;
        gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
        GstWebRTCSessionDescription* answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        g_signal_emit_by_name(_webrtc, "set-remote-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
        ++answers;
    }

    GstWebRtcPeer& _answerer;
    QObject _context;
    GstElement* _pipeline = nullptr;
    GstElement* _webrtc = nullptr;
    GstWebRTCDataChannel* _channel = nullptr;
    // Under _offersLock: the offers' m-line counts, and whether an ask came before the channel.
    mutable std::mutex _offersLock;
    std::vector<guint> _offeredMedia;
    bool _channelMade = false;
    bool _askedEarly = false;
};

// The offer's last section without its SSRC lines: the far side names that stream nowhere.
QString withoutLastSsrcs(const QString& sdp)
{
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const QString& line) { return line.startsWith(QLatin1String("m=")); });
    const qsizetype from = lines.size() - 1 - (last - lines.rbegin());
    for (qsizetype i = lines.size() - 1; i > from; --i) {
        if (lines[i].startsWith(QLatin1String("a=ssrc")))
            lines.removeAt(i);
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Counts GLib's warnings and criticals of any domain while it lives.
class PeerGLibWarnings
{
public:
    PeerGLibWarnings() { _previous = g_log_set_default_handler(&PeerGLibWarnings::heard, this); }
    ~PeerGLibWarnings() { g_log_set_default_handler(_previous, nullptr); }
    QStringList heard() const
    {
        const std::lock_guard<std::mutex> lock(_lock);
        return _heard;
    }

private:
    static void heard(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
    {
        auto* self = static_cast<PeerGLibWarnings*>(data);
        if (!(level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
            return;
        // libnice's port mapping binds ports of its own, which programs run beside this one may
        // hold: its complaints say nothing of the media.
        if (domain && g_str_has_prefix(domain, "gupnp"))
            return;
        const std::lock_guard<std::mutex> lock(self->_lock);
        self->_heard.append(QString::fromUtf8(domain ? domain : "") + QStringLiteral(": ") + QString::fromUtf8(message));
    }
    GLogFunc _previous = nullptr;
    mutable std::mutex _lock;
    QStringList _heard;
};

// A renegotiation adds two tracks of one codec to a bundle whose first section is the data
// channel, and one of them comes without SSRC lines (so nothing maps it to its transceiver): the
// named track plays, the unnamed one is dropped, and the receiving side stays up past the point
// where the unmapped stream used to crash its jitter buffer's thread.
TEST(GstWebRtcPeer, AStreamTheOfferNeverNamedIsDroppedAndTheNamedOnePlays)
{
    if (!GstWebRtcPeer::available() || !GstWebRtcPeer::elementInstalled(QStringLiteral("sctpenc"))
        || !GstWebRtcPeer::elementInstalled(QStringLiteral("audiomixer")))
        GTEST_SKIP() << "GStreamer's webrtcbin, its data channels or the Opus elements are not installed";
    PeerGLibWarnings warnings;
    GstWebRtcPeer receiver;
    std::map<QString, double> levels;
    QObject::connect(&receiver, &GstWebRtcPeer::trackAudioLevel,
                     [&](const QString& track, double peakDb) { levels[track] = peakDb; });
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    none.playbackMix = true;
    none.audioSink = QStringLiteral("fakesink");
    ASSERT_TRUE(receiver.start(none));
    BareOfferer far(receiver);
    ASSERT_TRUE(far.start());
    ASSERT_TRUE(test::pumpUntil([&] { return far.answers.load() >= 1; }, 10000)) << "the data channel was never answered";
    EXPECT_EQ(far.offeredMedia().front(), 1u) << "the first offer did not carry the data channel";

    far.edit = withoutLastSsrcs;
    ASSERT_TRUE(far.addTone(440, QStringLiteral("TR_named")));
    ASSERT_TRUE(far.addTone(880, QStringLiteral("TR_unnamed")));
    const auto level = [&](const char* track) {
        const auto it = levels.find(QString::fromLatin1(track));
        return it == levels.end() ? -700.0 : it->second;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return level("TR_named") > -20; }, 20000)) << level("TR_named") << " dB";

    // The unmapped stream's packets kept coming all along; the named track still plays after.
    test::pumpUntil([] { return false; }, 12000);
    levels.clear();
    EXPECT_TRUE(test::pumpUntil([&] { return level("TR_named") > -20; }, 10000)) << level("TR_named") << " dB";
    EXPECT_EQ(levels.count(QStringLiteral("TR_unnamed")), 0u);
    EXPECT_TRUE(warnings.heard().isEmpty()) << warnings.heard().join(QStringLiteral("\n")).toStdString();

    // The receiver's own account, read for a log, tells the same: the named track offered by its
    // mid with a decoder (the other's stream id went with its SSRC lines), and the unnamed
    // stream's packets counted as dropped.
    const GstWebRtcPeer::ReceivingState state = receiver.receiving();
    EXPECT_EQ(state.connection, QStringLiteral("connected"));
    EXPECT_EQ(state.signaling, QStringLiteral("stable"));
    const auto byTrack = [](const QList<QPair<QString, QString>>& mids, const char* track) {
        return std::count_if(mids.cbegin(), mids.cend(),
                             [track](const QPair<QString, QString>& each) { return each.second == QLatin1String(track); });
    };
    EXPECT_EQ(byTrack(state.tracksByMid, "TR_named"), 1);
    EXPECT_EQ(byTrack(state.tracksByMid, "TR_unnamed"), 0);
    EXPECT_EQ(byTrack(state.decoders, "TR_named"), 1);
    EXPECT_EQ(byTrack(state.decoders, "TR_unnamed"), 0);
    const auto arrived = [&state](bool named) {
        return std::any_of(state.rtp.cbegin(), state.rtp.cend(),
                           [named](const GstWebRtcPeer::ReceivedRtp& rtp) { return rtp.named == named && rtp.packets > 0; });
    };
    EXPECT_TRUE(arrived(true)) << "no packets of the named stream counted";
    EXPECT_TRUE(arrived(false)) << "the unnamed stream's dropped packets were not counted";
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
