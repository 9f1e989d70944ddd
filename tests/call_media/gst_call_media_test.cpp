#include "media/media_forwarder.h"
#include "forwarder_engines.h"

#include "dev_backend.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_call_media.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "utils/json/json.h"

#include "support/fixtures/devbackend_fixture.h"
#include <support/fakes/fake_clock.h>
#include <support/pump_until.h>
#include <support/fixtures/task_outcome.h>
#include <support/wait_for_task.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tolvik {
namespace {

#define SKIP_WITHOUT_WEBRTC()                                                                                          \
    if (!GstWebRtcPeer::available())                                                                                   \
    GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed"

GstLiveKitClient::Options callTestSources()
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    options.audioSink = QStringLiteral("fakesink");
    // A test tone is no voice: noise suppression and gain control would level it.
    options.voiceProcessing = false;
    options.responseTimeoutMs = 5000;
    return options;
}

// What one client sees of the other's media.
struct CallReceived
{
    int frames = 0;
    int cornerGray = -1;
    double peakDb = -700;
    int levels = 0;
};

GstLiveKitClient::Options callReceiving(GstLiveKitClient::Options options, CallReceived& seen)
{
    options.remoteFrame = [&seen](const QImage& frame) {
        ++seen.frames;
        seen.cornerGray = qGray(frame.pixel(10, 10));
    };
    options.remoteAudioLevel = [&seen](double peak) {
        ++seen.levels;
        seen.peakDb = peak;
    };
    return options;
}

// Ana publishes to Ben through the forwarder; answers once Ben's side has seen `ready`.
struct CallTwoInARoom
{
    devbackend::MediaForwarder forwarder{test::admitToCallOne};
    CallReceived seen;
    std::unique_ptr<GstLiveKitClient> anaClient;
    std::unique_ptr<GstLiveKitClient> benClient;
    std::unique_ptr<CallMediaRoom> ana;
    std::unique_ptr<CallMediaRoom> ben;

    bool start(GstLiveKitClient::Options anaOptions, GstLiveKitClient::Options benOptions)
    {
        if (!forwarder.start())
            return false;
        anaClient = std::make_unique<GstLiveKitClient>(std::move(anaOptions));
        benClient = std::make_unique<GstLiveKitClient>(callReceiving(std::move(benOptions), seen));
        ana = anaClient->createRoom(MediaRoomOptions{});
        ben = benClient->createRoom(MediaRoomOptions{});
        test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
        test::waitForTask(ben->connect(forwarder.url(), QStringLiteral("tok-ben")));
        test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(ana->setCameraEnabled(true, MediaCameraCapture{}));
        return ana->hasLocalParticipant() && ben->hasLocalParticipant();
    }
};

const Json* callReportOf(const QList<Json>& reports, const char* type)
{
    for (const Json& report : reports) {
        if (report.value("type", std::string()) == type)
            return &report;
    }
    return nullptr;
}

// Tokens come from the stand-in's call store: those in the call meet in its room; someone of
// the conversation who is not in the call is refused, and so is a token after its holder left.
TEST(GstCallMedia, TheStandInsTokensLetOnlyThoseInTheCallIntoItsRoom)
{
    SKIP_WITHOUT_WEBRTC();
    test::DevBackendFixture server;
    QNetworkAccessManager http;
    const test::DevBackendAccount ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    const test::DevBackendAccount ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
    const test::DevBackendAccount cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                            {ana.userId, ben.userId, cy.userId});
    devbackend::MediaForwarder forwarder([&server](const QString& token) -> std::optional<devbackend::MediaForwarder::Grant> {
        const std::optional<devbackend::MediaTokenGrant> grant = server->admitMediaToken(token);
        if (!grant)
            return std::nullopt;
        return devbackend::MediaForwarder::Grant{grant->room, grant->identity};
    });
    ASSERT_TRUE(forwarder.start());
    server->setMediaUrl(forwarder.url());
    // The media block of a call intent's answer.
    const auto post = [&](const test::DevBackendAccount& who, const QByteArray& method, const QString& path,
                          const Json& body = {}) -> std::optional<CallMediaCredentials> {
        QUrl url = server.baseUrl();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            http.sendCustomRequest(request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())));
        EXPECT_TRUE(test::pumpUntil([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << path.toStdString();
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        return CallMediaCredentials::tryParse(answer.is_object() ? answer.value("media", Json()) : Json());
    };
    const std::optional<CallMediaCredentials> anas =
        post(ana, "PUT", QStringLiteral("/api/v1/calls/c9"),
             Json{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}});
    const std::optional<CallMediaCredentials> bens = post(ben, "POST", QStringLiteral("/api/v1/calls/c9/accept"));
    const std::optional<CallMediaCredentials> cys = post(cy, "POST", QStringLiteral("/api/v1/calls/c9/token"));
    ASSERT_TRUE(anas && bens && cys);
    EXPECT_EQ(anas->url, forwarder.url());

    GstLiveKitClient client(callTestSources());
    std::unique_ptr<CallMediaRoom> anaRoom = client.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = client.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> cyRoom = client.createRoom(MediaRoomOptions{});
    test::waitForTask(anaRoom->connect(anas->url, anas->token));
    test::waitForTask(benRoom->connect(bens->url, bens->token));
    ASSERT_EQ(benRoom->remoteParticipants().size(), 1);
    EXPECT_EQ(benRoom->remoteParticipants()[0].identity, ana.userId);

    auto cyJoin = test::followTask(cyRoom->connect(cys->url, cys->token));
    ASSERT_TRUE(test::pumpUntil([&] { return cyJoin->done; }, 10000));
    EXPECT_TRUE(cyJoin->error);
    EXPECT_EQ(forwarder.participantCount(), 2);

    // Ana leaves the call: her token no longer opens the room.
    test::waitForTask(anaRoom->disconnect());
    post(ana, "POST", QStringLiteral("/api/v1/calls/c9/leave"));
    std::unique_ptr<CallMediaRoom> again = client.createRoom(MediaRoomOptions{});
    auto rejoin = test::followTask(again->connect(anas->url, anas->token));
    ASSERT_TRUE(test::pumpUntil([&] { return rejoin->done; }, 10000));
    EXPECT_TRUE(rejoin->error);
}

// The client's statistics are WebRTC's, per track: the sender's bitrate and the far end's round
// trip, the receiver's packets and jitter; the engine turns them into the quality report.
TEST(GstCallMedia, StatisticsTellBitratePacketsAndRoundTripForTheQualityReport)
{
    SKIP_WITHOUT_WEBRTC();
    CallTwoInARoom call;
    ASSERT_TRUE(call.start(callTestSources(), callTestSources()));
    ASSERT_TRUE(test::pumpUntil([&] { return call.seen.frames >= 10 && call.seen.peakDb > -20; }, 30000));
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<MediaRemoteParticipant> others = call.ben->remoteParticipants();
        return others.size() == 1 && others[0].microphoneEnabled;
    }));
    const MediaRemoteParticipant anaSeen = call.ben->remoteParticipants()[0];
    QString micSid;
    QString cameraSid;
    for (const MediaRemoteTrack& track : anaSeen.tracks)
        (track.source == MediaTrackSource::microphone ? micSid : cameraSid) = track.sid;
    ASSERT_FALSE(micSid.isEmpty());

    // Bitrate needs two readings.
    test::waitForTask(call.ana->microphoneSenderStats());
    test::pumpUntil([] { return false; }, 600);
    const QList<Json> sent = test::waitForTask(call.ana->microphoneSenderStats());
    const Json* outbound = callReportOf(sent, "outbound-rtp");
    ASSERT_NE(outbound, nullptr) << Json(sent).dump();
    EXPECT_EQ(outbound->value("kind", std::string()), "audio");
    EXPECT_GT(outbound->value("bitrate", 0.0), 1000.0) << outbound->dump();
    for (const Json& report : sent)
        EXPECT_NE(report.value("kind", std::string()), "video") << "the microphone's stats carry a video report";

    const QList<Json> audio = test::waitForTask(call.ben->receiverStats(anaSeen.identity, micSid));
    const Json* inbound = callReportOf(audio, "inbound-rtp");
    ASSERT_NE(inbound, nullptr) << Json(audio).dump();
    EXPECT_EQ(inbound->value("kind", std::string()), "audio");
    EXPECT_GT(inbound->value("packetsReceived", 0.0), 20.0);
    EXPECT_TRUE(inbound->contains("packetsLost"));
    EXPECT_TRUE(inbound->contains("jitter"));
    const QList<Json> video = test::waitForTask(call.ben->receiverStats(anaSeen.identity, cameraSid));
    ASSERT_NE(callReportOf(video, "inbound-rtp"), nullptr) << Json(audio).dump();
    EXPECT_EQ(callReportOf(video, "inbound-rtp")->value("kind", std::string()), "video");
    EXPECT_TRUE(test::waitForTask(call.ben->receiverStats(QStringLiteral("nobody"), micSid)).isEmpty());
}

// The engine over the real client samples every 5 s and reports the measured loss.
TEST(GstCallMedia, TheEnginesQualityReportCarriesMeasuredLoss)
{
    SKIP_WITHOUT_WEBRTC();
    CallTrace::instance().clear();
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    test::FakeClock clock;
    GstLiveKitClient anaClient(callTestSources());
    GstLiveKitClient benClient(callTestSources());
    std::unique_ptr<CallMediaEngine> ana = test::forwarderEngine(anaClient, clock, forwarder.url(), QStringLiteral("ana"));
    std::unique_ptr<CallMediaEngine> ben = test::forwarderEngine(benClient, clock, forwarder.url(), QStringLiteral("ben"));
    auto anaJoined = test::followTask(ana->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return anaJoined->done; }, 10000));
    auto benJoined = test::followTask(ben->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return benJoined->done; }, 10000));
    ASSERT_TRUE(test::pumpUntil([&] { return ben->peers().value(QStringLiteral("ana")).mic; }, 10000));
    test::pumpUntil([] { return false; }, 1500);
    // Receiver reports can take several stats rounds to name their packets on a loaded machine.
    for (int i = 0; i < 10 && !ben->measuredQuality().toJson().contains("packet_loss_pct"); ++i) {
        clock.advanceMs(CallMediaEngine::kStatsIntervalMs);
        test::pumpUntil([&] { return ben->measuredQuality().toJson().contains("packet_loss_pct"); }, 2000);
    }
    const Json report = ben->measuredQuality().toJson();
    ASSERT_TRUE(report.contains("packet_loss_pct")) << report.dump();
    EXPECT_LT(report["packet_loss_pct"].get<double>(), 5.0);
    auto anaLeft = test::followTask(ana->leave());
    auto benLeft = test::followTask(ben->leave());
    EXPECT_TRUE(test::pumpUntil([&] { return anaLeft->done && benLeft->done; }));
}

// A participant's volume is the playback gain of their audio: 0 silences what is played (the
// level is read after the gain) and 1 brings it back.
TEST(GstCallMedia, AParticipantsVolumeSetsTheGainOfTheirAudio)
{
    SKIP_WITHOUT_WEBRTC();
    CallTwoInARoom call;
    ASSERT_TRUE(call.start(callTestSources(), callTestSources()));
    ASSERT_TRUE(test::pumpUntil([&] { return call.seen.peakDb > -20; }, 30000)) << call.seen.peakDb;
    call.ben->setParticipantVolume(QStringLiteral("ana"), 0.0);
    EXPECT_TRUE(test::pumpUntil([&] { return call.seen.peakDb < -60; }, 5000)) << call.seen.peakDb;
    call.ben->setParticipantVolume(QStringLiteral("ana"), 0.25);
    EXPECT_TRUE(test::pumpUntil([&] { return call.seen.peakDb > -30 && call.seen.peakDb < -12; }, 5000))
        << call.seen.peakDb;
    call.ben->setParticipantVolume(QStringLiteral("ana"), 1.0);
    EXPECT_TRUE(test::pumpUntil([&] { return call.seen.peakDb > -10; }, 5000)) << call.seen.peakDb;
}

// Capture and playback run on the devices the user picked, on the element that serves each one;
// without the picks, the (here broken) defaults would carry nothing.
TEST(GstCallMedia, CaptureAndPlaybackFollowThePickedDevices)
{
    SKIP_WITHOUT_WEBRTC();
    const auto broken = [] {
        GstLiveKitClient::Options options = callTestSources();
        options.audioSource = QStringLiteral("nosuchaudiosrc");
        options.videoSource = QStringLiteral("nosuchvideosrc");
        options.fallbackAudioSource = QStringLiteral("nosuchaudiosrc");
        options.fallbackVideoSource = QStringLiteral("nosuchvideosrc");
        options.audioSink = QStringLiteral("nosuchaudiosink");
        return options;
    };
    QList<QPair<MediaDeviceKind, QString>> asked;
    const auto elements = [&asked](MediaDeviceKind kind, const QString& id) -> std::optional<QString> {
        asked.append({kind, id});
        if (kind == MediaDeviceKind::audioInput && id == QLatin1String("desk-mic"))
            return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
        if (kind == MediaDeviceKind::videoInput && id == QLatin1String("front-cam"))
            return QStringLiteral("videotestsrc is-live=true pattern=smpte");
        if (kind == MediaDeviceKind::videoInput && id == QLatin1String("side-cam"))
            return QStringLiteral("videotestsrc is-live=true pattern=black");
        if (kind == MediaDeviceKind::audioOutput && id == QLatin1String("headset"))
            return QStringLiteral("fakesink");
        return std::nullopt;
    };
    GstLiveKitClient::Options anaOptions = broken();
    anaOptions.deviceElement = elements;
    anaOptions.devicePicks = [](MediaDeviceKind kind) -> std::optional<QString> {
        switch (kind) {
        case MediaDeviceKind::audioInput:
            return QStringLiteral("desk-mic");
        case MediaDeviceKind::videoInput:
            return QStringLiteral("front-cam");
        case MediaDeviceKind::audioOutput:
            return std::nullopt;
        }
        return std::nullopt;
    };
    GstLiveKitClient::Options benOptions = broken();
    benOptions.deviceElement = elements;
    benOptions.devicePicks = [](MediaDeviceKind kind) -> std::optional<QString> {
        return kind == MediaDeviceKind::audioOutput ? std::optional<QString>(QStringLiteral("headset")) : std::nullopt;
    };

    CallTwoInARoom call;
    ASSERT_TRUE(call.start(anaOptions, benOptions));
    EXPECT_TRUE(test::pumpUntil([&] { return call.seen.frames >= 5 && call.seen.peakDb > -20; }, 30000))
        << "frames " << call.seen.frames << ", peak " << call.seen.peakDb;
    EXPECT_GT(call.seen.cornerGray, 150);
    EXPECT_TRUE(asked.contains(qMakePair(MediaDeviceKind::audioOutput, QStringLiteral("headset"))));

    // A camera picked in the call wins over the saved one: the frames turn to the new camera's.
    test::waitForTask(call.ana->selectDevice(MediaDeviceKind::videoInput, QStringLiteral("side-cam")));
    EXPECT_EQ(call.ana->selectedDevice(MediaDeviceKind::videoInput), QStringLiteral("side-cam"));
    EXPECT_TRUE(test::pumpUntil([&] { return call.seen.cornerGray >= 0 && call.seen.cornerGray < 40; }, 30000))
        << "corner " << call.seen.cornerGray;
}

// A capture source that will not start (no sound server or camera) falls back to silence and
// black: the call still connects and the far side gets frames.
TEST(GstCallMedia, CaptureThatWillNotStartFallsBackToSilenceAndBlack)
{
    SKIP_WITHOUT_WEBRTC();
    GstLiveKitClient::Options anaOptions = callTestSources();
    anaOptions.audioSource = QStringLiteral("nosuchaudiosrc");
    anaOptions.videoSource = QStringLiteral("nosuchvideosrc");
    CallTwoInARoom call;
    ASSERT_TRUE(call.start(anaOptions, callTestSources()));
    ASSERT_TRUE(test::pumpUntil([&] { return call.seen.frames >= 5 && call.seen.levels >= 3; }, 30000))
        << "frames " << call.seen.frames << ", levels " << call.seen.levels;
    EXPECT_LT(call.seen.cornerGray, 40);
    EXPECT_LT(call.seen.peakDb, -60);
    EXPECT_TRUE(call.ana->isMicrophoneEnabled());
}

// The product's maker gives a real client where webrtcbin is installed, and names what is missing
// where it is not.
TEST(GstCallMedia, TheMakerGivesAClientOrSaysWhatIsMissing)
{
    QString whyNot;
    std::unique_ptr<CallMediaClient> client = gstCallMediaMaker()({}, whyNot);
    if (GstWebRtcPeer::available()) {
        EXPECT_NE(dynamic_cast<GstLiveKitClient*>(client.get()), nullptr);
        EXPECT_TRUE(whyNot.isEmpty());
    } else {
        EXPECT_EQ(client, nullptr);
        EXPECT_TRUE(whyNot.contains(GstWebRtcPeer::missingElement()));
    }
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Someone leaving the stand-in's room takes only their own branches: the one still watching keeps
// getting frames, and someone joining afterwards gets them too.
TEST(GstCallMedia, OneLeavingDoesNotStopTheMediaOfThoseWhoStayOrCome)
{
    SKIP_WITHOUT_WEBRTC();
    devbackend::MediaForwarder forwarder([](const QString& token) -> std::optional<devbackend::MediaForwarder::Grant> {
        return devbackend::MediaForwarder::Grant{QStringLiteral("call-1"), token};
    });
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient anaClient(callTestSources());
    std::unique_ptr<CallMediaRoom> ana = anaClient.createRoom(MediaRoomOptions{});
    test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("ana")));
    test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(ana->setCameraEnabled(true, MediaCameraCapture{}));

    struct Viewer
    {
        CallReceived seen;
        std::unique_ptr<GstLiveKitClient> client;
        std::unique_ptr<CallMediaRoom> room;
    };
    const auto watch = [&](const QString& identity) {
        auto viewer = std::make_unique<Viewer>();
        viewer->client = std::make_unique<GstLiveKitClient>(callReceiving(callTestSources(), viewer->seen));
        viewer->room = viewer->client->createRoom(MediaRoomOptions{});
        test::waitForTask(viewer->room->connect(forwarder.url(), identity));
        return viewer;
    };
    std::unique_ptr<Viewer> ben = watch(QStringLiteral("ben"));
    std::unique_ptr<Viewer> cy = watch(QStringLiteral("cy"));
    ASSERT_TRUE(test::pumpUntil([&] { return ben->seen.frames > 5 && cy->seen.frames > 5; }, 15000));

    test::waitForTask(ben->room->disconnect());
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 3; }));
    const int cysFrames = cy->seen.frames;
    EXPECT_TRUE(test::pumpUntil([&] { return cy->seen.frames > cysFrames + 15; }, 8000))
        << "the one who stayed got " << cy->seen.frames - cysFrames << " frames after the other left";
    std::unique_ptr<Viewer> dan = watch(QStringLiteral("dan"));
    EXPECT_TRUE(test::pumpUntil([&] { return dan->seen.frames > 5; }, 8000)) << "a later joiner got no frames";
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Opus sends with DTX: a muted microphone's silence goes out as a packet now and then instead of
// fifty a second, while the track stays live.
TEST(GstCallMedia, AMutedMicrophoneSendsAlmostNoPacketsWithDtx)
{
    SKIP_WITHOUT_WEBRTC();
    CallTwoInARoom call;
    ASSERT_TRUE(call.start(callTestSources(), callTestSources()));
    ASSERT_TRUE(test::pumpUntil([&] { return call.seen.peakDb > -20; }, 30000)) << call.seen.peakDb;
    // Audio packets sent per second, over one second.
    const auto packetRate = [&] {
        const auto packets = [&] {
            const QList<Json> sent = test::waitForTask(call.ana->microphoneSenderStats());
            const Json* outbound = callReportOf(sent, "outbound-rtp");
            return outbound ? outbound->value("packetsSent", -1.0) : -1.0;
        };
        const double before = packets();
        QElapsedTimer clock;
        clock.start();
        test::pumpUntil([] { return false; }, 1000);
        const double after = packets();
        return before < 0 || after < 0 ? -1.0 : (after - before) * 1000.0 / double(clock.elapsed());
    };
    const double talking = packetRate();
    EXPECT_GT(talking, 40.0);
    test::waitForTask(call.ana->setMicrophoneEnabled(false, MediaAudioCapture{}));
    test::pumpUntil([] { return false; }, 1000);
    const double muted = packetRate();
    EXPECT_GE(muted, 0.0);
    EXPECT_LT(muted, 10.0) << "talking " << talking << " packets/s, muted " << muted;
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The threads webrtcbin runs (its peer connection, its ICE agent and the agent's port mapping),
// of the clients' peers ("webrtc:...") and of the media stand-in's ("webrtcbinN:...").
QStringList callWebRtcThreadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        if (name.startsWith("webrtc"))
            names.append(QString::fromUtf8(name));
    }
    return names;
}

int callWebRtcThreads()
{
    return int(callWebRtcThreadNames().size());
}

// A call's media, once both have left and their clients are gone, leaves no pipeline and none of
// webrtcbin's threads running, in the clients or in the one media stand-in, call after call: each
// engine joins, samples its statistics and leaves as a call page's does.
TEST(GstCallMedia, CallsOneAfterAnotherLeaveNoPipelineOrThreadBehind)
{
    SKIP_WITHOUT_WEBRTC();
    const int before = callWebRtcThreads();
    // One media stand-in for all the calls, as a service is.
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        {
            test::FakeClock clock;
            GstLiveKitClient::Options processed = callTestSources();
            processed.voiceProcessing = true;
            processed.audioSink = QStringLiteral("fakesink sync=true");
            GstLiveKitClient anaClient(processed);
            GstLiveKitClient benClient(callTestSources());
            std::unique_ptr<CallMediaEngine> ana = test::forwarderEngine(anaClient, clock, forwarder.url(), QStringLiteral("ana"));
            std::unique_ptr<CallMediaEngine> ben = test::forwarderEngine(benClient, clock, forwarder.url(), QStringLiteral("ben"));
            auto anaJoined = test::followTask(ana->join(false, true));
            auto benJoined = test::followTask(ben->join(false, true));
            ASSERT_TRUE(test::pumpUntil([&] { return anaJoined->done && benJoined->done; }, 10000));
            ASSERT_TRUE(test::pumpUntil([&] { return ben->peers().value(QStringLiteral("ana")).mic
                                                     && ana->peers().value(QStringLiteral("ben")).mic; },
                                        10000));
            EXPECT_GT(GstWebRtcPeer::livePipelines(), 0);
            EXPECT_GT(callWebRtcThreads(), before) << "the clients' peers run threads of their own";
            for (int round = 0; round < 2; ++round) {
                clock.advanceMs(CallMediaEngine::kStatsIntervalMs);
                test::pumpUntil([] { return false; }, 300);
            }
            auto anaLeft = test::followTask(ana->leave());
            auto benLeft = test::followTask(ben->leave());
            ASSERT_TRUE(test::pumpUntil([&] { return anaLeft->done && benLeft->done; }));
        }
        EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }));
        EXPECT_EQ(GstWebRtcPeer::livePipelines(), 0);
        EXPECT_TRUE(test::pumpUntil([&] { return callWebRtcThreads() <= before; }, 5000))
            << callWebRtcThreadNames().join(QLatin1Char(' ')).toStdString() << " still run";
    }
}

} // namespace
} // namespace tolvik
