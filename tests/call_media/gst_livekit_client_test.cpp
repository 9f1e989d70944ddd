#include "services/calls/media/gst/gst_livekit_client.h"

#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "services/calls/media/gst/livekit_signal.h"

#include <support/fakes/fake_clock.h>
#include <support/pump_until.h>
#include <support/wait_for_task.h>

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik {
namespace {

namespace lk = livekit;

// The media service as far as one client needs it: answers the join, names published tracks,
// answers the client's offers with a receiving peer of its own, and records every request.
struct ScriptedSignalServer
{
    QWebSocketServer server{QStringLiteral("media"), QWebSocketServer::NonSecureMode};
    QWebSocket* client = nullptr;
    QUrl requestUrl;
    lk::JoinResponse join;
    std::vector<lk::SignalRequest> requests;
    // The receiving side of the client's publisher: made again for an offer with new ICE
    // credentials (a new connection), renegotiated for one with the same, as the service does.
    std::unique_ptr<GstWebRtcPeer> receiver;
    QString receiverUfrag;
    // The number of the last offer the current receiver was given, which its answer carries.
    std::shared_ptr<quint32> receiverOffer;
    int frames = 0;
    QSize frameSize;
    double peakDb = -700;
    // A peer that sends to the client's subscriber.
    std::unique_ptr<GstWebRtcPeer> sender;
    bool answerSeen = false;
    // While set, answers to the client's offers are kept back (in the order they were made).
    bool holdAnswers = false;
    std::vector<lk::SignalResponse> heldAnswers;
    // Whether answers carry the number of the offer they answer, as the service's do.
    bool numbersAnswers = true;
    // Whether keep-alive pings are answered.
    bool answersPings = true;

    ScriptedSignalServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            client = server.nextPendingConnection();
            requestUrl = client->requestUrl();
            QObject::connect(client, &QWebSocket::binaryMessageReceived,
                             [this](const QByteArray& bytes) { onRequest(bytes); });
            lk::SignalResponse response;
            response.kind = lk::SignalResponse::Kind::join;
            response.join = join;
            respond(response);
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    void respond(const lk::SignalResponse& response)
    {
        if (client)
            client->sendBinaryMessage(lk::encodeResponse(response));
    }

    void trickle(int index, const QString& candidate, lk::SignalTarget target)
    {
        lk::SignalResponse response;
        response.kind = lk::SignalResponse::Kind::trickle;
        QJsonObject init{{QStringLiteral("candidate"), candidate}, {QStringLiteral("sdpMLineIndex"), index}};
        response.trickle = lk::Trickle{QString::fromUtf8(QJsonDocument(init).toJson()), target, false};
        respond(response);
    }

    void onRequest(const QByteArray& bytes)
    {
        const std::optional<lk::SignalRequest> request = lk::decodeRequest(bytes);
        ASSERT_TRUE(request);
        requests.push_back(*request);
        switch (request->kind) {
        case lk::SignalRequest::Kind::addTrack: {
            lk::SignalResponse response;
            response.kind = lk::SignalResponse::Kind::trackPublished;
            response.trackPublished.cid = request->addTrack.cid;
            response.trackPublished.track.sid = QStringLiteral("TR_") + request->addTrack.cid;
            respond(response);
            break;
        }
        case lk::SignalRequest::Kind::offer:
            answerOffer(request->description.sdp, request->description.id);
            break;
        case lk::SignalRequest::Kind::pingReq:
            if (answersPings) {
                lk::SignalResponse pong;
                pong.kind = lk::SignalResponse::Kind::pongResp;
                pong.pongResp = lk::Pong{request->pingReq.timestamp, request->pingReq.timestamp + 1};
                respond(pong);
            }
            break;
        case lk::SignalRequest::Kind::answer:
            answerSeen = true;
            if (sender)
                sender->setRemoteDescription(QStringLiteral("answer"), request->description.sdp);
            break;
        case lk::SignalRequest::Kind::trickle: {
            const QJsonObject init = QJsonDocument::fromJson(request->trickle.candidateInit.toUtf8()).object();
            GstWebRtcPeer* peer
                = request->trickle.target == lk::SignalTarget::publisher ? receiver.get() : sender.get();
            if (peer)
                peer->addIceCandidate(init.value(QStringLiteral("sdpMLineIndex")).toInt(),
                                      init.value(QStringLiteral("candidate")).toString());
            break;
        }
        default:
            break;
        }
    }

    void answerOffer(const QString& offer, quint32 offerId)
    {
        static const QRegularExpression ufragLine(QStringLiteral("a=ice-ufrag:(\\S+)"));
        const QString ufrag = ufragLine.match(offer).captured(1);
        if (receiver && ufrag == receiverUfrag) {
            *receiverOffer = offerId;
            receiver->setRemoteDescription(QStringLiteral("offer"), offer);
            return;
        }
        receiverUfrag = ufrag;
        receiverOffer = std::make_shared<quint32>(offerId);
        receiver = std::make_unique<GstWebRtcPeer>();
        QObject::connect(receiver.get(), &GstWebRtcPeer::localDescription,
                         [this, answers = receiverOffer](const QString& type, const QString& sdp) {
            lk::SignalResponse response;
            response.kind = lk::SignalResponse::Kind::answer;
            response.description = lk::SessionDescription{type, sdp, numbersAnswers ? *answers : 0u};
            if (holdAnswers)
                heldAnswers.push_back(response);
            else
                respond(response);
        });
        QObject::connect(receiver.get(), &GstWebRtcPeer::iceCandidate, [this](int index, const QString& candidate) {
            trickle(index, candidate, lk::SignalTarget::publisher);
        });
        QObject::connect(receiver.get(), &GstWebRtcPeer::videoFrame, [this](const QImage& frame) {
            frameSize = frame.size();
            ++frames;
        });
        QObject::connect(receiver.get(), &GstWebRtcPeer::audioLevel, [this](double peak) { peakDb = peak; });
        GstWebRtcPeer::Sources none;
        none.publishAudio = false;
        none.publishVideo = false;
        ASSERT_TRUE(receiver->start(none));
        receiver->setRemoteDescription(QStringLiteral("offer"), offer);
    }

    // Offers the client a tone on its subscriber connection.
    void offerToSubscriber()
    {
        sender = std::make_unique<GstWebRtcPeer>();
        QObject::connect(sender.get(), &GstWebRtcPeer::localDescription, [this](const QString& type, const QString& sdp) {
            lk::SignalResponse response;
            response.kind = lk::SignalResponse::Kind::offer;
            response.description = lk::SessionDescription{type, sdp};
            respond(response);
        });
        QObject::connect(sender.get(), &GstWebRtcPeer::iceCandidate, [this](int index, const QString& candidate) {
            trickle(index, candidate, lk::SignalTarget::subscriber);
        });
        GstWebRtcPeer::Sources tone;
        tone.audio = QStringLiteral("audiotestsrc is-live=true wave=sine");
        tone.publishVideo = false;
        ASSERT_TRUE(sender->start(tone));
    }

    std::vector<lk::SignalRequest> requestsOf(lk::SignalRequest::Kind kind) const
    {
        std::vector<lk::SignalRequest> out;
        for (const lk::SignalRequest& request : requests) {
            if (request.kind == kind)
                out.push_back(request);
        }
        return out;
    }
};

lk::ParticipantInfo participant(const QString& sid, const QString& identity, QList<lk::TrackInfo> tracks = {})
{
    lk::ParticipantInfo info;
    info.sid = sid;
    info.identity = identity;
    info.name = identity;
    info.state = lk::ParticipantInfo::State::active;
    info.tracks = std::move(tracks);
    return info;
}

lk::TrackInfo track(const QString& sid, lk::TrackType type, lk::TrackSource source, bool muted = false)
{
    lk::TrackInfo info;
    info.sid = sid;
    info.type = type;
    info.source = source;
    info.muted = muted;
    return info;
}

GstLiveKitClient::Options testSources()
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    // Tests play nothing aloud (and need no sound server).
    options.audioSink = QStringLiteral("fakesink");
    // A test tone is no voice: noise suppression and gain control would level it.
    options.voiceProcessing = false;
    options.responseTimeoutMs = 3000;
    return options;
}

struct RecordedEvents
{
    std::vector<MediaRoomEvent> events;
    std::function<void(const MediaRoomEvent&)> listener()
    {
        return [this](const MediaRoomEvent& event) { events.push_back(event); };
    }
    bool has(MediaRoomEvent::Kind kind, const QString& identity) const
    {
        return std::any_of(events.begin(), events.end(), [&](const MediaRoomEvent& event) {
            return event.kind == kind && event.identity == identity;
        });
    }
};

TEST(GstLiveKitClient, JoinsPublishesMutesAndFollowsTheRoomOverTheServicesSignalling)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    ScriptedSignalServer service;
    service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
    service.join.otherParticipants = {participant(
        QStringLiteral("PA_bea"), QStringLiteral("bea"),
        {track(QStringLiteral("TR_bea_mic"), lk::TrackType::audio, lk::TrackSource::microphone)})};

    GstLiveKitClient client(testSources());
    std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
    RecordedEvents seen;
    room->setListener(seen.listener());
    test::waitForTask(room->connect(service.url(), QStringLiteral("tok&en=+/")));

    // The token travels as one query item, whatever it holds.
    EXPECT_EQ(service.requestUrl.path(), QStringLiteral("/rtc"));
    EXPECT_EQ(QUrlQuery(service.requestUrl).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
              QStringLiteral("tok&en=+/"));
    ASSERT_TRUE(room->hasLocalParticipant());
    const QList<MediaRemoteParticipant> present = room->remoteParticipants();
    ASSERT_EQ(present.size(), 1);
    EXPECT_EQ(present[0].identity, QStringLiteral("bea"));
    EXPECT_TRUE(present[0].microphoneEnabled);
    ASSERT_EQ(present[0].tracks.size(), 1);
    EXPECT_EQ(present[0].tracks[0].sid, QStringLiteral("TR_bea_mic"));

    // Publishing: each track is announced, then the offer carries it; media reaches the service.
    test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(room->setCameraEnabled(true, MediaCameraCapture{}));
    const auto added = service.requestsOf(lk::SignalRequest::Kind::addTrack);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].addTrack.source, lk::TrackSource::microphone);
    EXPECT_EQ(added[0].addTrack.type, lk::TrackType::audio);
    EXPECT_EQ(added[1].addTrack.source, lk::TrackSource::camera);
    EXPECT_EQ(added[1].addTrack.type, lk::TrackType::video);
    EXPECT_TRUE(room->isMicrophoneEnabled());
    EXPECT_TRUE(room->isCameraEnabled());
    EXPECT_TRUE(seen.has(MediaRoomEvent::Kind::localTrackPublished, QStringLiteral("me")));
    ASSERT_TRUE(test::pumpUntil([&] { return service.frames >= 5 && service.peakDb > -20; }, 30000))
        << "frames " << service.frames << ", peak " << service.peakDb << " dB";
    EXPECT_EQ(service.frameSize, QSize(640, 480));
    const auto offers = service.requestsOf(lk::SignalRequest::Kind::offer);
    ASSERT_FALSE(offers.empty());
    EXPECT_TRUE(offers.back().description.sdp.contains(QStringLiteral("OPUS")));
    EXPECT_TRUE(offers.back().description.sdp.contains(QStringLiteral("VP8")));
    // Every candidate names its m-line's mid too: the service's own clients refuse one without.
    const auto trickles = service.requestsOf(lk::SignalRequest::Kind::trickle);
    ASSERT_FALSE(trickles.empty());
    for (const lk::SignalRequest& trickle : trickles) {
        EXPECT_FALSE(QJsonDocument::fromJson(trickle.trickle.candidateInit.toUtf8())
                         .object()
                         .value(QStringLiteral("sdpMid"))
                         .toString()
                         .isEmpty())
            << trickle.trickle.candidateInit.toStdString();
    }

    // A mute is told on the wire with the service's track id and silences the live track.
    test::waitForTask(room->setMicrophoneEnabled(false, MediaAudioCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return !service.requestsOf(lk::SignalRequest::Kind::mute).empty(); }));
    const auto mutes = service.requestsOf(lk::SignalRequest::Kind::mute);
    ASSERT_EQ(mutes.size(), 1u);
    EXPECT_EQ(mutes[0].mute, (lk::MuteTrack{QStringLiteral("TR_microphone"), true}));
    EXPECT_TRUE(room->hasMicrophoneTrack());
    EXPECT_FALSE(room->isMicrophoneEnabled());
    const int framesAtMute = service.frames;
    EXPECT_TRUE(test::pumpUntil([&] { return service.peakDb < -60; }, 10000)) << service.peakDb << " dB";
    EXPECT_TRUE(test::pumpUntil([&] { return service.frames > framesAtMute + 5; }, 10000));

    // The service's offer on the subscriber connection is answered.
    service.offerToSubscriber();
    EXPECT_TRUE(test::pumpUntil([&] { return service.answerSeen; }, 10000));

    // Participant updates become the room's events.
    lk::SignalResponse update;
    update.kind = lk::SignalResponse::Kind::update;
    update.participants = {
        participant(QStringLiteral("PA_cy"), QStringLiteral("cy"),
                    {track(QStringLiteral("TR_cy_cam"), lk::TrackType::video, lk::TrackSource::camera)}),
        participant(QStringLiteral("PA_bea"), QStringLiteral("bea"),
                    {track(QStringLiteral("TR_bea_mic"), lk::TrackType::audio, lk::TrackSource::microphone, true)}),
    };
    service.respond(update);
    lk::SignalResponse speakers;
    speakers.kind = lk::SignalResponse::Kind::speakersChanged;
    speakers.speakers = {lk::Speaker{QStringLiteral("PA_cy"), 0.8f, true}, lk::Speaker{QStringLiteral("PA_me"), 0.5f, true}};
    service.respond(speakers);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !seen.events.empty() && seen.events.back().kind == MediaRoomEvent::Kind::activeSpeakersChanged;
    }));
    EXPECT_TRUE(seen.has(MediaRoomEvent::Kind::participantConnected, QStringLiteral("cy")));
    EXPECT_TRUE(seen.has(MediaRoomEvent::Kind::trackSubscribed, QStringLiteral("cy")));
    EXPECT_TRUE(seen.has(MediaRoomEvent::Kind::trackMuted, QStringLiteral("bea")));
    EXPECT_FALSE(seen.has(MediaRoomEvent::Kind::participantConnected, QStringLiteral("bea")));
    EXPECT_EQ(seen.events.back().speakers, (QStringList{QStringLiteral("cy"), QStringLiteral("me")}));
    EXPECT_EQ(room->remoteParticipants().size(), 2);
    EXPECT_FALSE(room->remoteParticipants()[0].microphoneEnabled);

    lk::SignalResponse gone;
    gone.kind = lk::SignalResponse::Kind::update;
    lk::ParticipantInfo left = participant(QStringLiteral("PA_cy"), QStringLiteral("cy"));
    left.state = lk::ParticipantInfo::State::disconnected;
    gone.participants = {left};
    service.respond(gone);
    ASSERT_TRUE(test::pumpUntil([&] { return seen.has(MediaRoomEvent::Kind::participantDisconnected, QStringLiteral("cy")); }));
    EXPECT_EQ(room->remoteParticipants().size(), 1);

    // The service ends the session: the reason reaches the listener and the room is closed.
    lk::SignalResponse leave;
    leave.kind = lk::SignalResponse::Kind::leave;
    leave.leave.reason = lk::DisconnectReason::duplicateIdentity;
    service.respond(leave);
    ASSERT_TRUE(test::pumpUntil([&] { return seen.events.back().kind == MediaRoomEvent::Kind::disconnected; }));
    EXPECT_EQ(seen.events.back().reason, MediaDisconnectReason::duplicateIdentity);
    EXPECT_FALSE(room->hasLocalParticipant());
    EXPECT_THROW(test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{})), std::runtime_error);
}

// Every publication is a new publisher with an offer of its own. A device change replaces the
// publisher while the service has not answered its offer yet: the new offer waits, and whether the
// old answer comes late, never, or only after the client gave up on it and the new offer went out,
// the new publisher ends up with its own answer and its media reaches the service. (The old answer
// has as many m-lines as the new offer: only the offer's number, when the service sends it back,
// tells them apart.)
TEST(GstLiveKitClient, APublishersOfferWaitsForTheAnswerToTheOneItReplaced)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    enum class Old { comesLate, neverComes, comesAfterTheClientGaveUp };
    struct Case
    {
        const char* name;
        Old oldAnswer;
        bool numbered; // the service sends each offer's number back with its answer
    };
    for (const Case& c : {Case{"comes late", Old::comesLate, true}, Case{"never comes", Old::neverComes, true},
                          Case{"comes after the client gave up", Old::comesAfterTheClientGaveUp, true},
                          Case{"comes late, unnumbered", Old::comesLate, false}}) {
        SCOPED_TRACE(c.name);
        ScriptedSignalServer service;
        service.numbersAnswers = c.numbered;
        service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
        GstLiveKitClient::Options options = testSources();
        // A device the system does not list: capture starts again on the default source.
        options.deviceElement = [](MediaDeviceKind, const QString&) -> std::optional<QString> { return std::nullopt; };
        GstLiveKitClient client(options);
        std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
        test::waitForTask(room->connect(service.url(), QStringLiteral("t")));
        const auto offers = [&] { return service.requestsOf(lk::SignalRequest::Kind::offer).size(); };
        test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(room->setCameraEnabled(true, MediaCameraCapture{}));
        ASSERT_TRUE(test::pumpUntil([&] { return service.frames >= 5 && service.peakDb > -20; }, 30000));

        service.holdAnswers = true;
        const size_t before = offers();
        test::waitForTask(room->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-2")));
        ASSERT_TRUE(test::pumpUntil([&] { return service.heldAnswers.size() == 1; }, 10000));
        test::waitForTask(room->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-3")));
        // Well inside the client's wait for an answer (testSources: 3 s).
        test::pumpUntil([&] { return offers() > before + 1; }, 800);
        EXPECT_EQ(offers(), before + 1) << "the new publisher offered before the old offer was answered";

        if (c.oldAnswer == Old::comesAfterTheClientGaveUp) {
            // The client gives up on the old answer and offers anew; both answers are then sent,
            // the stale one first.
            ASSERT_TRUE(test::pumpUntil([&] { return service.heldAnswers.size() == 2; }, 10000));
            EXPECT_EQ(offers(), before + 2);
        }
        service.holdAnswers = false;
        const std::vector<lk::SignalResponse> late = std::exchange(service.heldAnswers, {});
        if (c.oldAnswer != Old::neverComes) {
            for (const lk::SignalResponse& answer : late)
                service.respond(answer);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return offers() == before + 2; }, 10000));
        service.frames = 0;
        service.peakDb = -700;
        EXPECT_TRUE(test::pumpUntil([&] { return service.frames >= 5 && service.peakDb > -20; }, 30000))
            << "the last publisher's media did not arrive: frames " << service.frames << ", peak "
            << service.peakDb << " dB";
    }
}

TEST(GstLiveKitClient, LeavingTellsTheServiceAndALostSocketIsJoinedAgainElseReportedAsSignalClosed)
{
    ScriptedSignalServer service;
    service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
    GstLiveKitClient::Options options = testSources();
    options.resumeIntervalMs = 100;
    options.resumeWindowMs = 1000;
    GstLiveKitClient client(options);

    std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
    test::waitForTask(room->connect(service.url(), QStringLiteral("t")));
    test::waitForTask(room->disconnect());
    ASSERT_TRUE(test::pumpUntil([&] { return !service.requestsOf(lk::SignalRequest::Kind::leave).empty(); }));
    EXPECT_EQ(service.requestsOf(lk::SignalRequest::Kind::leave)[0].leave.reason,
              lk::DisconnectReason::clientInitiated);
    EXPECT_FALSE(room->hasLocalParticipant());

    // The rejoin window runs on the time the room is given, not on the wall clock.
    test::FakeClock clock;
    MediaRoomOptions rejoining;
    rejoining.clock = &clock;
    rejoining.scheduler = &clock;
    std::unique_ptr<CallMediaRoom> second = client.createRoom(rejoining);
    RecordedEvents seen;
    second->setListener(seen.listener());
    test::waitForTask(second->connect(service.url(), QStringLiteral("t")));
    // The link drops with the service still there: told at once, then joined again one interval on.
    QWebSocket* first = service.client;
    first->abort();
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.events.empty(); }));
    EXPECT_EQ(seen.events.front().kind, MediaRoomEvent::Kind::reconnecting);
    ASSERT_EQ(clock.pendingTimersDueInMs(100), 1) << "the rejoin waits on the room's scheduler";
    // The user sets the wall clock a day ahead: the window is not over for it.
    clock.setWallClock(clock.now().plusMillis(qint64(24) * 3600 * 1000));
    clock.advanceMs(100);
    ASSERT_TRUE(test::pumpUntil([&] { return seen.events.back().kind == MediaRoomEvent::Kind::reconnected; }, 5000));
    EXPECT_NE(service.client, first);
    EXPECT_TRUE(second->hasLocalParticipant());

    // The service gone for longer than the window: tried every interval, then told disconnected
    // once the window's time has passed.
    seen.events.clear();
    service.server.close();
    service.client->abort();
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.events.empty(); }));
    EXPECT_EQ(seen.events.front().kind, MediaRoomEvent::Kind::reconnecting);
    const auto over = [&] { return seen.events.back().kind == MediaRoomEvent::Kind::disconnected; };
    qint64 waited = 0;
    while (!over() && waited <= 2000) {
        ASSERT_TRUE(test::pumpUntil([&] { return over() || clock.pendingTimersDueInMs(100) == 1; }, 5000));
        if (over())
            break;
        clock.advanceMs(100);
        waited += 100;
    }
    ASSERT_TRUE(test::pumpUntil(over, 5000));
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 1100);
    EXPECT_EQ(seen.events.back().reason, MediaDisconnectReason::signalClosed);
    EXPECT_FALSE(second->hasLocalParticipant());
}

// The client asks for the service's current protocol and pings on the interval the join answer
// gives; a service that stops answering for the timeout has lost the link, as a closed socket.
// The pongs stop: the call is told as reconnecting once a ping goes unanswered for the interval
// (here shorter than 2 s), and as lost only once the timeout passes. A timeout of two intervals
// made both fall on the same tick, and which came first was the timers' luck.
TEST(GstLiveKitClient, PingsOnTheGivenIntervalAndTakesALinkWithoutPongsAsLost)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        ScriptedSignalServer service;
        service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
        service.join.pingInterval = 1;
        service.join.pingTimeout = 4; // quiet from about 2 s, lost from about 5 s
        service.answersPings = answered;
        GstLiveKitClient::Options options = testSources();
        options.resumeWindowMs = 0; // a lost link is told as it is
        GstLiveKitClient client(options);
        std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
        RecordedEvents seen;
        room->setListener(seen.listener());
        test::waitForTask(room->connect(service.url(), QStringLiteral("t")));
        EXPECT_EQ(QUrlQuery(service.requestUrl).queryItemValue(QStringLiteral("protocol")),
                  QString::number(lk::kProtocolVersion));
        if (answered) {
            // Several timeouts long, still joined.
            test::pumpUntil([&] { return !seen.events.empty(); }, 5000);
            EXPECT_GE(service.requestsOf(lk::SignalRequest::Kind::pingReq).size(), 3u);
            EXPECT_TRUE(room->hasLocalParticipant());
            EXPECT_TRUE(seen.events.empty());
        } else {
            // Quiet first (told as reconnecting while the link is kept), then lost, and nothing else.
            ASSERT_TRUE(test::pumpUntil([&] { return !seen.events.empty(); }, 10000));
            EXPECT_EQ(seen.events.front().kind, MediaRoomEvent::Kind::reconnecting);
            EXPECT_TRUE(room->hasLocalParticipant()) << "the link is kept until the timeout";
            ASSERT_TRUE(test::pumpUntil(
                [&] { return seen.events.back().kind == MediaRoomEvent::Kind::disconnected; }, 15000));
            std::vector<MediaRoomEvent::Kind> kinds;
            for (const MediaRoomEvent& event : seen.events)
                kinds.push_back(event.kind);
            EXPECT_EQ(kinds, (std::vector<MediaRoomEvent::Kind>{MediaRoomEvent::Kind::reconnecting,
                                                                MediaRoomEvent::Kind::disconnected}));
            EXPECT_EQ(seen.events.back().reason, MediaDisconnectReason::signalClosed);
            EXPECT_FALSE(room->hasLocalParticipant());
        }
    }
}

// A service that goes quiet with the socket open (paused) is told as reconnecting as soon as a
// ping goes unanswered, well before the timeout, and as reconnected when it answers again.
TEST(GstLiveKitClient, AQuietServiceIsToldAsReconnectingUntilItAnswersAgain)
{
    ScriptedSignalServer service;
    service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
    service.join.pingInterval = 1;
    service.join.pingTimeout = 30;
    GstLiveKitClient client(testSources());
    std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
    RecordedEvents seen;
    room->setListener(seen.listener());
    test::waitForTask(room->connect(service.url(), QStringLiteral("t")));
    service.answersPings = false;
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.events.empty(); }, 10000));
    EXPECT_EQ(seen.events.front().kind, MediaRoomEvent::Kind::reconnecting);
    EXPECT_TRUE(room->hasLocalParticipant()) << "the link is kept while the service is quiet";
    QWebSocket* link = service.client;
    service.answersPings = true;
    ASSERT_TRUE(test::pumpUntil([&] { return seen.events.back().kind == MediaRoomEvent::Kind::reconnected; }, 10000));
    EXPECT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(service.client, link) << "the same link, never joined again";
}

// The pong timeout runs on the room's clock: unanswered pings with its time standing still (and
// the wall clock set a day ahead) keep the link; once its time passes the timeout, the link is lost.
TEST(GstLiveKitClient, ThePongTimeoutRunsOnTheRoomsClock)
{
    ScriptedSignalServer service;
    service.join.participant = participant(QStringLiteral("PA_me"), QStringLiteral("me"));
    service.join.pingInterval = 1;
    service.join.pingTimeout = 2;
    GstLiveKitClient::Options options = testSources();
    options.resumeWindowMs = 0; // a lost link is told as it is
    GstLiveKitClient client(options);
    test::FakeClock clock;
    MediaRoomOptions timed;
    timed.clock = &clock;
    timed.scheduler = &clock;
    std::unique_ptr<CallMediaRoom> room = client.createRoom(timed);
    RecordedEvents seen;
    room->setListener(seen.listener());
    test::waitForTask(room->connect(service.url(), QStringLiteral("t")));
    service.answersPings = false;
    clock.setWallClock(clock.now().plusMillis(qint64(24) * 3600 * 1000));
    const auto pings = [&] { return service.requestsOf(lk::SignalRequest::Kind::pingReq).size(); };
    const std::size_t before = pings();
    // Past the timeout in real time: still pinging, the link kept.
    ASSERT_TRUE(test::pumpUntil([&] { return pings() >= before + 5 || !room->hasLocalParticipant(); }, 20000));
    EXPECT_TRUE(room->hasLocalParticipant()) << "the link was ended on the wall clock";
    ASSERT_FALSE(seen.events.empty());
    EXPECT_EQ(seen.events.back().kind, MediaRoomEvent::Kind::reconnecting);

    clock.advanceMs(2001);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return seen.events.back().kind == MediaRoomEvent::Kind::disconnected; }, 10000));
    EXPECT_EQ(seen.events.back().reason, MediaDisconnectReason::signalClosed);
    EXPECT_FALSE(room->hasLocalParticipant());
}

TEST(GstLiveKitClient, ARefusedOrSilentJoinFailsWithAConnectError)
{
    // A refusal keeps its HTTP status, so the engine can renew the credentials.
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = refusing.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    GstLiveKitClient::Options options = testSources();
    options.responseTimeoutMs = 500;
    GstLiveKitClient client(options);
    std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
    try {
        test::waitForTask(room->connect(QStringLiteral("http://127.0.0.1:%1").arg(refusing.serverPort()),
                                        QStringLiteral("old")));
        ADD_FAILURE() << "a refused join connected";
    } catch (const MediaConnectError& error) {
        EXPECT_EQ(error.status(), 401) << error.what();
        EXPECT_TRUE(error.isRefusal());
    }
    EXPECT_FALSE(room->hasLocalParticipant());

    // A socket that opens but never gets a join times out, and is not a refusal.
    QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<CallMediaRoom> waiting = client.createRoom(MediaRoomOptions{});
    try {
        test::waitForTask(waiting->connect(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                                           QStringLiteral("t")));
        ADD_FAILURE() << "a join without an answer connected";
    } catch (const MediaConnectError& error) {
        EXPECT_FALSE(error.isRefusal()) << error.what();
    }
    EXPECT_FALSE(waiting->hasLocalParticipant());
}

// The owner lets a room go as soon as its join fails, inside the failure itself (the join's waiter
// resumes at once). A service that refuses with a leave, or closes before the join, leaves the room
// nothing to do after telling the failure; run under valgrind, the old order read the freed room.
TEST(GstLiveKitClient, ARoomLetGoAsItsJoinFailsIsNotTouchedAgain)
{
    for (const bool byLeave : {true, false}) {
        SCOPED_TRACE(byLeave ? "refused by a leave" : "closed before the join");
        QWebSocketServer refusing(QStringLiteral("refusing"), QWebSocketServer::NonSecureMode);
        ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&refusing, &QWebSocketServer::newConnection, [&] {
            QWebSocket* socket = refusing.nextPendingConnection();
            if (byLeave) {
                lk::SignalResponse leave;
                leave.kind = lk::SignalResponse::Kind::leave;
                leave.leave.reason = lk::DisconnectReason::joinFailure;
                socket->sendBinaryMessage(lk::encodeResponse(leave));
            } else {
                socket->close();
            }
        });
        GstLiveKitClient client(testSources());
        std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
        std::optional<QString> failure;
        auto joining = [](std::unique_ptr<CallMediaRoom>& held, QString url,
                          std::optional<QString>& failed) -> QCoro::Task<void> {
            try {
                co_await held->connect(url, QStringLiteral("t"));
            } catch (const MediaConnectError& error) {
                failed = QString::fromUtf8(error.what());
            }
            held.reset();
        };
        QCoro::Task<void> task = joining(room, QStringLiteral("http://127.0.0.1:%1").arg(refusing.serverPort()), failure);
        ASSERT_TRUE(test::pumpUntil([&] { return failure.has_value(); }, 10000));
        EXPECT_FALSE(room);
        test::pumpUntil([] { return false; }, 100);
    }
}

// The warm-up reaches the server without joining anything, and fails where nothing listens.
TEST(GstLiveKitClient, AWarmUpOpensTheWayWithoutJoining)
{
    ScriptedSignalServer service;
    GstLiveKitClient client(testSources());
    test::waitForTask(client.prepareConnection(service.url(), QStringLiteral("t")));
    test::drainEvents();
    EXPECT_EQ(service.client, nullptr);
    EXPECT_TRUE(service.requests.empty());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_THROW(test::waitForTask(client.prepareConnection(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                                            QStringLiteral("t"))),
                 std::runtime_error);
}

TEST(GstLiveKitClient, SignalAddressesAndRefusalStatuses)
{
    struct Case
    {
        QString url;
        QString start;
    };
    for (const Case& c : {Case{QStringLiteral("https://media.example"), QStringLiteral("wss://media.example/rtc?")},
                          Case{QStringLiteral("http://127.0.0.1:7880/base/"), QStringLiteral("ws://127.0.0.1:7880/base/rtc?")},
                          Case{QStringLiteral("wss://media.example/"), QStringLiteral("wss://media.example/rtc?")}}) {
        const QString address = GstLiveKitClient::signalUrl(c.url, QStringLiteral("a&b"));
        EXPECT_TRUE(address.startsWith(c.start)) << address.toStdString();
        EXPECT_EQ(QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
                  QStringLiteral("a&b"));
    }
    EXPECT_EQ(GstLiveKitClient::refusedStatusOf(
                  QStringLiteral("QWebSocketPrivate::processHandshake: Unhandled http status code: 403 (Forbidden).")),
              403);
    EXPECT_EQ(GstLiveKitClient::refusedStatusOf(QStringLiteral("Connection refused")), 0);
}

} // namespace
} // namespace tolvik
