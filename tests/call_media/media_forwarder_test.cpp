#include "media/media_forwarder.h"
#include "forwarder_engines.h"

#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "services/calls/media/gst/livekit_signal.h"
#include "services/calls/media/gst/webrtc_candidates.h"

#include <support/fakes/fake_clock.h>
#include <support/pump_until.h>
#include <support/fixtures/task_outcome.h>
#include <support/wait_for_task.h>

#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <glib.h>
#include <pthread.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace tolvik {
namespace {

GstLiveKitClient::Options sources()
{
    GstLiveKitClient::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    // Tests play nothing aloud (and need no sound server).
    options.audioSink = QStringLiteral("fakesink");
    // A test tone is no voice: noise suppression and gain control would level it.
    options.voiceProcessing = false;
    options.responseTimeoutMs = 5000;
    return options;
}

// Two clients in one room of the stand-in: what one publishes reaches the other decoded, the RTP
// having passed the forwarder as it came.
TEST(MediaForwarder, OneClientsOpusAndVp8ReachTheOtherAndAMuteSilencesIt)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());

    GstLiveKitClient ana(sources());
    int frames = 0;
    QSize frameSize;
    int brightCorner = 0;
    double peakDb = -700;
    GstLiveKitClient::Options receiving = sources();
    receiving.remoteFrame = [&](const QImage& frame) {
        ++frames;
        frameSize = frame.size();
        brightCorner = qGray(frame.pixel(10, 10));
    };
    receiving.remoteAudioLevel = [&](double peak) { peakDb = peak; };
    GstLiveKitClient ben(receiving);

    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    std::vector<MediaRoomEvent> benEvents;
    benRoom->setListener([&](const MediaRoomEvent& event) { benEvents.push_back(event); });
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    ASSERT_EQ(benRoom->remoteParticipants().size(), 1);
    EXPECT_EQ(benRoom->remoteParticipants()[0].identity, QStringLiteral("ana"));
    EXPECT_EQ(forwarder.participantCount(), 2);

    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return frames >= 5 && peakDb > -20; }, 30000))
        << "frames " << frames << ", peak " << peakDb << " dB";
    EXPECT_EQ(frameSize, QSize(640, 480));
    EXPECT_GT(brightCorner, 150);
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<MediaRemoteParticipant> others = benRoom->remoteParticipants();
        return others.size() == 1 && others[0].microphoneEnabled && others[0].cameraEnabled;
    }));

    // A mute keeps the track (and the video) and silences it; the other side is told.
    test::waitForTask(anaRoom->setMicrophoneEnabled(false, MediaAudioCapture{}));
    const int framesAtMute = frames;
    EXPECT_TRUE(test::pumpUntil([&] { return peakDb < -60; }, 10000)) << peakDb << " dB";
    EXPECT_TRUE(test::pumpUntil([&] { return frames > framesAtMute + 5; }, 10000));
    EXPECT_TRUE(test::pumpUntil([&] { return !benRoom->remoteParticipants()[0].microphoneEnabled; }));
    EXPECT_TRUE(std::any_of(benEvents.begin(), benEvents.end(), [](const MediaRoomEvent& event) {
        return event.kind == MediaRoomEvent::Kind::trackMuted && event.identity == QLatin1String("ana");
    }));

    // Leaving is told to the one who stays.
    test::waitForTask(anaRoom->disconnect());
    EXPECT_TRUE(test::pumpUntil([&] { return benRoom->remoteParticipants().isEmpty(); }));
    EXPECT_TRUE(std::any_of(benEvents.begin(), benEvents.end(), [](const MediaRoomEvent& event) {
        return event.kind == MediaRoomEvent::Kind::participantDisconnected && event.identity == QLatin1String("ana");
    }));
}

// The call media engine over the real client: a join sees the one already there, the one there
// is told of the newcomer with the tracks it publishes, and leaving tells the other.
TEST(MediaForwarder, TwoCallMediaEnginesMeetInOneRoom)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    CallTrace::instance().clear();
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    test::FakeClock clock;
    GstLiveKitClient anaClient(sources());
    GstLiveKitClient benClient(sources());
    std::unique_ptr<CallMediaEngine> ana = test::forwarderEngine(anaClient, clock, forwarder.url(), QStringLiteral("ana"));
    std::unique_ptr<CallMediaEngine> ben = test::forwarderEngine(benClient, clock, forwarder.url(), QStringLiteral("ben"));
    std::vector<CallMediaEvent> anaEvents;
    QObject::connect(ana.get(), &CallMediaEngine::mediaEvent,
                     [&](const CallMediaEvent& event) { anaEvents.push_back(event); });

    auto anaJoined = test::followTask(ana->join(true, true));
    ASSERT_TRUE(test::pumpUntil([&] { return anaJoined->done; }, 10000));
    ASSERT_TRUE(ana->isConnected());
    auto benJoined = test::followTask(ben->join(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return benJoined->done; }, 10000));
    ASSERT_TRUE(ben->isConnected());

    ASSERT_TRUE(ben->peers().contains(QStringLiteral("ana")));
    EXPECT_TRUE(test::pumpUntil([&] {
        const QHash<QString, CallMediaPeer> peers = ben->peers();
        return peers.value(QStringLiteral("ana")).mic && peers.value(QStringLiteral("ana")).camera;
    }));
    EXPECT_TRUE(test::pumpUntil([&] { return ana->peers().value(QStringLiteral("ben")).mic; }));
    EXPECT_TRUE(std::any_of(anaEvents.begin(), anaEvents.end(), [](const CallMediaEvent& event) {
        const auto* joined = std::get_if<CallPeerJoined>(&event);
        return joined && joined->peer.identity == QLatin1String("ben");
    }));

    auto benLeft = test::followTask(ben->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return benLeft->done; }));
    EXPECT_TRUE(test::pumpUntil([&] { return !ana->peers().contains(QStringLiteral("ben")); }));
    EXPECT_TRUE(std::any_of(anaEvents.begin(), anaEvents.end(), [](const CallMediaEvent& event) {
        const auto* left = std::get_if<CallPeerLeft>(&event);
        return left && left->identity == QLatin1String("ben");
    }));
    auto anaLeft = test::followTask(ana->leave());
    ASSERT_TRUE(test::pumpUntil([&] { return anaLeft->done; }));
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }));
}

// Counts GLib's criticals and warnings (a signal sent to a freed or missing element, say) while
// it lives.
class GLibComplaints
{
public:
    GLibComplaints()
    {
        for (const char* domain : {"GLib-GObject", "GLib", "GStreamer"})
            _handlers.emplace_back(domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                             &GLibComplaints::heard, this));
    }
    ~GLibComplaints()
    {
        for (const auto& [domain, id] : _handlers)
            g_log_remove_handler(domain, id);
    }
    const QStringList& heard() const { return _heard; }

private:
    static void heard(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data)
    {
        if (isRtcpWalkRace(domain, message))
            return;
        static_cast<GLibComplaints*>(data)->_heard.append(QString::fromUtf8(domain) + QStringLiteral(": ")
                                                          + QString::fromUtf8(message));
    }
    // GStreamer's own: rtpsession's RTCP thread walks its sources with the session unlocked while
    // it asks a bundled sender's clock rate, and a source added then (a new track's first packet)
    // stops that walk. Only that round's reports are skipped; nothing a caller does closes it.
    static bool isRtcpWalkRace(const gchar* domain, const gchar* message)
    {
        if (qstrcmp(domain, "GLib") != 0
            || !QByteArray(message).contains("g_hash_table_foreach: assertion 'version == hash_table->version' failed"))
            return false;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return QByteArray(name).startsWith("rtpsession-rtcp");
    }
    std::vector<std::pair<const char*, guint>> _handlers;
    QStringList _heard;
};

// Three in a call: each one's audio reaches the listener as its own track, so one person's
// volume changes that person alone.
TEST(MediaForwarder, EachPersonsVolumeChangesOnlyThatPersonsAudio)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());

    GstLiveKitClient ana(sources());
    GstLiveKitClient cat(sources());
    std::map<QString, double> levels;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) { levels[identity] = peakDb; };
    GstLiveKitClient ben(listening);

    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> catRoom = cat.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(catRoom->connect(forwarder.url(), QStringLiteral("tok-cat")));
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(catRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));

    const auto level = [&](const char* identity) {
        const auto it = levels.find(QString::fromLatin1(identity));
        return it == levels.end() ? -700.0 : it->second;
    };
    const auto describe = [&] {
        return QStringLiteral("ana %1 dB, cat %2 dB").arg(level("ana")).arg(level("cat")).toStdString();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return level("ana") > -20 && level("cat") > -20; }, 30000)) << describe();
    EXPECT_EQ(levels.count(QStringLiteral("ben")), 0u);

    struct Step
    {
        double ana;
        double cat;
    };
    for (const Step step : {Step{0.0, 1.0}, Step{1.0, 0.0}, Step{0.0, 0.0}, Step{1.0, 1.0}}) {
        benRoom->setParticipantVolume(QStringLiteral("ana"), step.ana);
        benRoom->setParticipantVolume(QStringLiteral("cat"), step.cat);
        const auto heard = [](double gain, double db) { return gain > 0 ? db > -20 : db < -60; };
        EXPECT_TRUE(test::pumpUntil([&] { return heard(step.ana, level("ana")) && heard(step.cat, level("cat")); },
                                    10000))
            << "ana at " << step.ana << ", cat at " << step.cat << ": " << describe();
    }
}

// Three in a call, the third joining last while the other two already talk: the third hears
// both, both hear the third, and all stay in the call past the point where the third's app used
// to crash on a stream its offer never named. A few rounds, since what goes wrong is a race.
TEST(MediaForwarder, TheThirdToJoinHearsBothAndStaysInTheCall)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GLibComplaints complaints;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    using Levels = std::map<QString, double>;
    const auto listening = [](Levels& levels) {
        GstLiveKitClient::Options options = sources();
        options.remoteParticipantAudioLevel = [&levels](const QString& identity, double peakDb) {
            levels[identity] = peakDb;
        };
        return options;
    };
    const auto hears = [](const Levels& levels, const char* identity) {
        const auto it = levels.find(QString::fromLatin1(identity));
        return it != levels.end() && it->second > -20;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Levels anaHeard;
        Levels benHeard;
        Levels catHeard;
        GstLiveKitClient ana(listening(anaHeard));
        GstLiveKitClient ben(listening(benHeard));
        GstLiveKitClient cat(listening(catHeard));
        std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> catRoom = cat.createRoom(MediaRoomOptions{});
        test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
        test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
        test::waitForTask(benRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(benRoom->setCameraEnabled(true, MediaCameraCapture{}));
        ASSERT_TRUE(test::pumpUntil([&] { return hears(anaHeard, "ben") && hears(benHeard, "ana"); }, 30000));

        test::waitForTask(catRoom->connect(forwarder.url(), QStringLiteral("tok-cat")));
        test::waitForTask(catRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        ASSERT_TRUE(test::pumpUntil([&] { return hears(catHeard, "ana") && hears(catHeard, "ben"); }, 30000))
            << "the third heard ana " << hears(catHeard, "ana") << ", ben " << hears(catHeard, "ben");
        EXPECT_TRUE(test::pumpUntil([&] { return hears(anaHeard, "cat") && hears(benHeard, "cat"); }, 30000));

        // Held past the moment the third's app used to go down; all three still hear the others.
        test::pumpUntil([] { return false; }, 11000);
        for (Levels* levels : {&anaHeard, &benHeard, &catHeard})
            levels->clear();
        EXPECT_TRUE(test::pumpUntil([&] { return hears(catHeard, "ana") && hears(catHeard, "ben"); }, 10000));
        EXPECT_TRUE(test::pumpUntil([&] { return hears(anaHeard, "cat") && hears(benHeard, "cat"); }, 10000));
        EXPECT_EQ(forwarder.participantCount(), 3);

        for (CallMediaRoom* room : {catRoom.get(), benRoom.get(), anaRoom.get()})
            test::waitForTask(room->disconnect());
        ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }, 10000));
    }
    EXPECT_FALSE(std::any_of(complaints.heard().begin(), complaints.heard().end(), [](const QString& line) {
        return line.contains(QLatin1String("should not be reached"));
    })) << complaints.heard().join(QStringLiteral("\n")).toStdString();
}

// Tracks that reach the stand-in while a subscriber's offer is out or its answer is being set:
// a third joins (its first offer carrying what is there already) while one publishes its
// microphone and camera back to back, so her camera arrives mid-negotiation at both the others.
// Each waits and joins by a new offer: every subscriber gets every track, sound and frames.
// A few rounds, since what goes wrong is a race.
TEST(MediaForwarder, TracksArrivingMidNegotiationReachEverySubscriber)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GLibComplaints complaints;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    // What one subscriber got, by the publisher's identity.
    struct Received
    {
        std::map<QString, double> levels;
        std::map<QString, int> frames;
    };
    const auto listening = [](Received& received) {
        GstLiveKitClient::Options options = sources();
        options.remoteParticipantAudioLevel = [&received](const QString& identity, double peakDb) {
            received.levels[identity] = peakDb;
        };
        return options;
    };
    const auto gets = [](const Received& received, const char* identity) {
        const QString who = QString::fromLatin1(identity);
        const auto level = received.levels.find(who);
        const auto frames = received.frames.find(who);
        return level != received.levels.end() && level->second > -20 && frames != received.frames.end()
               && frames->second >= 5;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Received atAna;
        Received atBen;
        Received atCat;
        GstLiveKitClient ana(listening(atAna));
        GstLiveKitClient ben(listening(atBen));
        GstLiveKitClient cat(listening(atCat));
        std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> catRoom = cat.createRoom(MediaRoomOptions{});
        for (const auto& [room, received] : {std::pair{anaRoom.get(), &atAna}, std::pair{benRoom.get(), &atBen},
                                             std::pair{catRoom.get(), &atCat}}) {
            room->setVideoListener([received = received](const MediaVideoFrame& frame) {
                if (!frame.local && frame.source == MediaTrackSource::camera)
                    ++received->frames[frame.identity];
            });
        }
        test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
        test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
        test::waitForTask(benRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(benRoom->setCameraEnabled(true, MediaCameraCapture{}));

        auto catJoined = test::followTask(catRoom->connect(forwarder.url(), QStringLiteral("tok-cat")));
        test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));
        ASSERT_TRUE(test::pumpUntil([&] { return catJoined->done; }, 10000));
        ASSERT_FALSE(catJoined->error);
        test::waitForTask(catRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(catRoom->setCameraEnabled(true, MediaCameraCapture{}));

        const auto describe = [&] {
            std::string out;
            for (const auto& [name, received] :
                 {std::pair{"ana", &atAna}, std::pair{"ben", &atBen}, std::pair{"cat", &atCat}}) {
                out += std::string(name) + " got:";
                for (const auto& [identity, level] : received->levels)
                    out += " " + identity.toStdString() + " " + std::to_string(int(level)) + " dB";
                for (const auto& [identity, frames] : received->frames)
                    out += " " + identity.toStdString() + " " + std::to_string(frames) + " frames";
                out += "; ";
            }
            return out;
        };
        EXPECT_TRUE(test::pumpUntil(
            [&] {
                return gets(atAna, "ben") && gets(atAna, "cat") && gets(atBen, "ana") && gets(atBen, "cat")
                       && gets(atCat, "ana") && gets(atCat, "ben");
            },
            30000))
            << describe();
        EXPECT_EQ(forwarder.participantCount(), 3);

        for (CallMediaRoom* room : {catRoom.get(), benRoom.get(), anaRoom.get()})
            test::waitForTask(room->disconnect());
        ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }, 10000));
    }
    EXPECT_TRUE(complaints.heard().isEmpty()) << complaints.heard().join(QLatin1Char('\n')).toStdString();
}

// A camera that sends a frame every 2 s, so its own key frames come a minute apart: Ben, there
// from the start, sees it, and Cat, who joins once it runs, sees it within a few of its frames
// (forwarded RTP from the middle of a stream decodes to nothing until a key frame comes, which her
// client asks for). Ben's frames are the clock: Cat joins two frames after the first key frame.
TEST(MediaForwarder, ASlowCameraReachesOneThereFromTheStartAndOneWhoJoinsLate)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options slow = sources();
    slow.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte ! "
                                      "video/x-raw,width=640,height=480,framerate=30/1 ! "
                                      "queue max-size-buffers=1 leaky=downstream ! identity sleep-time=2000000");
    GstLiveKitClient ana(slow);
    GstLiveKitClient ben(sources());
    GstLiveKitClient cat(sources());
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> catRoom = cat.createRoom(MediaRoomOptions{});
    std::map<CallMediaRoom*, int> anaFrames;
    int catAnyFrames = 0;
    for (CallMediaRoom* room : {benRoom.get(), catRoom.get()}) {
        room->setVideoListener([&anaFrames, &catAnyFrames, room, cats = catRoom.get()](const MediaVideoFrame& frame) {
            if (frame.local)
                return;
            if (room == cats)
                ++catAnyFrames;
            if (frame.identity == QLatin1String("ana") && frame.source == MediaTrackSource::camera)
                ++anaFrames[room];
        });
    }
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return anaFrames[benRoom.get()] >= 2; }, 60000))
        << "Ben never saw Ana's camera: " << anaFrames[benRoom.get()] << " frames";

    const int benAtJoin = anaFrames[benRoom.get()];
    test::waitForTask(catRoom->connect(forwarder.url(), QStringLiteral("tok-cat")));
    constexpr int kFramesAllowed = 12;
    test::pumpUntil(
        [&] { return anaFrames[catRoom.get()] >= 1 || anaFrames[benRoom.get()] >= benAtJoin + kFramesAllowed; }, 60000);
    EXPECT_GE(anaFrames[catRoom.get()], 1)
        << "Cat saw none of Ana's camera (" << catAnyFrames << " frames of anyone) while Ben saw "
        << anaFrames[benRoom.get()] - benAtJoin << " since she joined";

    for (CallMediaRoom* room : {catRoom.get(), benRoom.get(), anaRoom.get()})
        test::waitForTask(room->disconnect());
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }, 10000));
}

// A client that publishes again and again (each time a new connection, a new offer) while the
// stand-in is still answering the last one, then leaves in the middle of one: the stand-in
// answers only the offer that is current, complains of nothing, and still forwards.
TEST(MediaForwarder, APeerReplacedDuringNegotiationLeavesTheForwarderSound)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GLibComplaints complaints;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());

    GstLiveKitClient::Options anaOptions = sources();
    // A device the system does not list: capture starts again on the default source.
    anaOptions.deviceElement = [](MediaDeviceKind, const QString&) -> std::optional<QString> { return std::nullopt; };
    GstLiveKitClient ana(anaOptions);
    std::map<QString, double> levels;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) { levels[identity] = peakDb; };
    GstLiveKitClient ben(listening);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));

    // Offers land a few milliseconds apart, inside the stand-in's negotiation of the last one.
    for (int round = 0; round < 24; ++round) {
        test::waitForTask(anaRoom->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-%1").arg(round)));
        test::pumpUntil([] { return false; }, 2 + round % 6 * 3);
    }
    // Others publish and leave at once, their offer still being answered.
    for (int round = 0; round < 6; ++round) {
        GstLiveKitClient passing(sources());
        std::unique_ptr<CallMediaRoom> room = passing.createRoom(MediaRoomOptions{});
        test::waitForTask(room->connect(forwarder.url(), QStringLiteral("tok-cat")));
        test::waitForTask(room->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::pumpUntil([] { return false; }, 4 + round * 4);
        test::waitForTask(room->disconnect());
    }
    levels.clear();
    const auto heardSoFar = [&] {
        QStringList out;
        for (const auto& [identity, db] : levels)
            out.append(QStringLiteral("%1 at %2 dB").arg(identity).arg(db));
        return out.isEmpty() ? std::string("nothing") : out.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_TRUE(test::pumpUntil([&] { return levels.count(QStringLiteral("ana")) && levels[QStringLiteral("ana")] > -20; },
                                30000))
        << "the last publication did not reach the other; it heard " << heardSoFar();

    // Leaving in the middle of a negotiation.
    test::waitForTask(anaRoom->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-last")));
    test::pumpUntil([] { return false; }, 3);
    test::waitForTask(anaRoom->disconnect());
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 1; }));
    // Whatever the stand-in still had under way for the one who left comes and goes quietly.
    test::pumpUntil([] { return false; }, 500);
    EXPECT_TRUE(complaints.heard().isEmpty()) << complaints.heard().join(QLatin1Char('\n')).toStdString();
}

// The publisher made again while the camera is off (another microphone picked): the other side
// still hears it, and the camera comes back when it goes on again.
TEST(MediaForwarder, APublisherMadeAgainWithTheCameraOffStillSendsTheMicrophone)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options anaOptions = sources();
    anaOptions.deviceElement = [](MediaDeviceKind, const QString&) -> std::optional<QString> { return std::nullopt; };
    GstLiveKitClient ana(anaOptions);
    int loud = 0;
    int frames = 0;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana") && peakDb > -20)
            ++loud;
    };
    listening.remoteFrame = [&](const QImage&) { ++frames; };
    GstLiveKitClient ben(listening);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return loud >= 3 && frames >= 3; }, 30000));
    test::waitForTask(anaRoom->setCameraEnabled(false, MediaCameraCapture{}));
    for (int round = 0; round < 2; ++round) {
        test::waitForTask(anaRoom->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-%1").arg(round)));
        loud = 0;
        EXPECT_TRUE(test::pumpUntil([&] { return loud >= 5; }, 15000)) << "silence after microphone " << round;
    }
    const int framesOff = frames;
    test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{}));
    EXPECT_TRUE(anaRoom->isCameraEnabled());
    EXPECT_TRUE(test::pumpUntil([&] { return frames > framesOff + 5; }, 20000)) << "the camera did not come back";
    loud = 0;
    EXPECT_TRUE(test::pumpUntil([&] { return loud >= 5; }, 15000)) << "silence once the camera came back";
    test::waitForTask(anaRoom->disconnect());
    test::waitForTask(benRoom->disconnect());
}

// The system's camera on a computer that lists none: the camera does not go on, the other side
// gets no camera track and no frame (the system's source would have sent test bars).
TEST(MediaForwarder, WithoutACameraTheCameraSendsNothing)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GstLiveKitClient::Options anaOptions = sources();
    anaOptions.videoSource = QString::fromLatin1(GstLiveKitClient::kSystemCamera);
    GstLiveKitClient ana(anaOptions);
    const QList<MediaDeviceInfo> listed = test::waitForTask(ana.devices());
    if (std::any_of(listed.begin(), listed.end(),
                    [](const MediaDeviceInfo& device) { return device.kind == MediaDeviceKind::videoInput; }))
        GTEST_SKIP() << "this computer has a camera";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    int frames = 0;
    GstLiveKitClient::Options receiving = sources();
    receiving.remoteFrame = [&](const QImage&) { ++frames; };
    GstLiveKitClient ben(receiving);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    EXPECT_THROW(test::waitForTask(anaRoom->setCameraEnabled(true, MediaCameraCapture{})), MediaNoCamera);
    EXPECT_FALSE(anaRoom->hasCameraTrack());
    EXPECT_FALSE(anaRoom->isCameraEnabled());
    test::pumpUntil([] { return false; }, 2000);
    EXPECT_EQ(frames, 0);
    ASSERT_EQ(benRoom->remoteParticipants().size(), 1);
    EXPECT_FALSE(benRoom->remoteParticipants()[0].cameraEnabled);
    test::waitForTask(anaRoom->disconnect());
    test::waitForTask(benRoom->disconnect());
}

// The media service goes away mid-call and comes back on its address: both ends are told at once
// that they are reconnecting, and each hears the other again within 3 s of its return.
TEST(MediaForwarder, ACallWhoseServiceComesBackIsHeardAgainWithinThreeSeconds)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    auto forwarder = std::make_unique<devbackend::MediaForwarder>(test::admitToCallOne);
    ASSERT_TRUE(forwarder->start());
    devbackend::MediaForwarder::Options again;
    again.port = quint16(QUrl(forwarder->url()).port());
    const QString url = forwarder->url();
    GstLiveKitClient::Options anaOptions = sources();
    anaOptions.resumeWindowMs = 20000;
    GstLiveKitClient ana(anaOptions);
    int loud = 0;
    GstLiveKitClient::Options listening = anaOptions;
    listening.audioSource = QStringLiteral("audiotestsrc is-live=true wave=silence");
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana") && peakDb > -20)
            ++loud;
    };
    GstLiveKitClient ben(listening);
    // The rejoin window runs on the process's own time, as the engine hands it.
    MediaRoomOptions rejoining;
    rejoining.clock = &Clock::instance();
    rejoining.scheduler = &Scheduler::instance();
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(rejoining);
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(rejoining);
    std::vector<MediaRoomEvent::Kind> anaSeen;
    anaRoom->setListener([&](const MediaRoomEvent& event) { anaSeen.push_back(event.kind); });
    test::waitForTask(benRoom->connect(url, QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(url, QStringLiteral("tok-ana")));
    test::waitForTask(benRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return loud >= 3; }, 20000));

    forwarder.reset();
    ASSERT_TRUE(test::pumpUntil([&] {
        return std::find(anaSeen.begin(), anaSeen.end(), MediaRoomEvent::Kind::reconnecting) != anaSeen.end();
    }, 2000)) << "the lost link is told at once";
    test::pumpUntil([] { return false; }, 3000);
    forwarder = std::make_unique<devbackend::MediaForwarder>(test::admitToCallOne, again);
    ASSERT_TRUE(forwarder->start()) << "the address is free again";
    loud = 0;
    EXPECT_TRUE(test::pumpUntil([&] { return loud >= 3; }, 3000)) << "not heard within 3 s of the service's return";
    // Told it is back after the last "reconnecting"; what the room hears next (the other end's
    // tracks again) may come after it.
    EXPECT_TRUE(test::pumpUntil([&] {
        const auto lost = std::find(anaSeen.rbegin(), anaSeen.rend(), MediaRoomEvent::Kind::reconnecting);
        return std::find(anaSeen.rbegin(), lost, MediaRoomEvent::Kind::reconnected) != lost;
    }, 5000));
    EXPECT_TRUE(anaRoom->isMicrophoneEnabled());
    test::waitForTask(anaRoom->disconnect());
    test::waitForTask(benRoom->disconnect());
}

// One who joins and never answers the stand-in's offers (a client stuck mid-negotiation): what
// is published meanwhile waits for its answer and never joins its connection. The others still hear
// each other as it comes, a publication replaced and one who leaves are taken out of it without
// waiting on it, and it leaves as anyone does.
TEST(MediaForwarder, OneWhoNeverAnswersHoldsUpNobody)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    GLibComplaints complaints;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());

    // Cat is only a signalling socket: it takes the join and every offer and answers none.
    QWebSocket cat;
    int offersToCat = 0;
    QObject::connect(&cat, &QWebSocket::binaryMessageReceived, [&](const QByteArray& bytes) {
        const std::optional<livekit::SignalResponse> response = livekit::decodeResponse(bytes);
        if (response && response->kind == livekit::SignalResponse::Kind::offer)
            ++offersToCat;
    });
    QString catUrl = forwarder.url() + QStringLiteral("/rtc?access_token=tok-cat");
    cat.open(QUrl(catUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"))));
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 1; }));

    GstLiveKitClient::Options anaOptions = sources();
    anaOptions.deviceElement = [](MediaDeviceKind, const QString&) -> std::optional<QString> { return std::nullopt; };
    GstLiveKitClient ana(anaOptions);
    std::vector<double> heard;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana"))
            heard.push_back(peakDb);
    };
    GstLiveKitClient ben(listening);
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    const auto loud = [&] { return std::count_if(heard.begin(), heard.end(), [](double db) { return db > -20; }); };
    ASSERT_TRUE(test::pumpUntil([&] { return loud() > 0; }, 30000)) << "ben never heard ana";
    ASSERT_GT(offersToCat, 0) << "ana's track was never offered to cat";

    // Well past the second of audio cat's branch holds: ben still hears ana (a level every 100 ms).
    test::pumpUntil([] { return false; }, 2000);
    heard.clear();
    EXPECT_TRUE(test::pumpUntil([&] { return loud() >= 10; }, 5000)) << loud() << " loud levels heard since";

    // Ana publishes again: her old track's branch into cat goes while webrtcbin holds it.
    test::waitForTask(anaRoom->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-2")));
    heard.clear();
    EXPECT_TRUE(test::pumpUntil([&] { return loud() >= 10; }, 30000)) << "the new publication did not reach ben";

    // Ana leaves, then cat.
    test::waitForTask(anaRoom->disconnect());
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 2; }));
    cat.close();
    EXPECT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 1; }));
    test::pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(complaints.heard().isEmpty()) << complaints.heard().join(QLatin1Char('\n')).toStdString();
}

// Noise suppression runs on the microphone when the capture asks for it, and is switched on a
// live track: steady noise comes out well below what is sent without it.
TEST(MediaForwarder, NoiseSuppressionLowersSteadyNoiseOnALiveMicrophone)
{
    if (!GstWebRtcPeer::available() || !GstWebRtcPeer::voiceProcessingAvailable())
        GTEST_SKIP() << "GStreamer's webrtcbin or webrtcdsp is not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options noisy = sources();
    noisy.audioSource = QStringLiteral("audiotestsrc is-live=true wave=pink-noise volume=0.3");
    noisy.voiceProcessing = true;
    GstLiveKitClient ana(noisy);
    std::vector<double> heard;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString&, double peakDb) { heard.push_back(peakDb); };
    GstLiveKitClient ben(listening);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));

    MediaAudioCapture plain;
    plain.noiseSuppression = false;
    plain.autoGainControl = false;
    plain.highPassFilter = false;
    // The median level of a second of audio, once the processing has settled.
    const auto settledLevel = [&] {
        test::pumpUntil([] { return false; }, 2000);
        heard.clear();
        test::pumpUntil([&] { return heard.size() >= 10; }, 10000);
        std::vector<double> sorted = heard;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? -700.0 : sorted[sorted.size() / 2];
    };
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, plain));
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty() && heard.back() > -30; }, 30000));
    const double without = settledLevel();

    MediaAudioCapture suppressed = plain;
    suppressed.noiseSuppression = true;
    test::waitForTask(anaRoom->restartMicrophone(suppressed));
    heard.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty(); }, 30000));
    const double with = settledLevel();
    EXPECT_LT(with, without - 6) << "without " << without << " dB, with " << with << " dB";
}

// The far side's audio plays through one mix whose echo probe the microphone's canceller reads:
// with ben's speaker looped into his microphone (a short loop, as a laptop's speaker and
// microphone are), ana's tone comes back to her far weaker with echo cancellation than without.
// Should ben's capture fail and fall back, the fall-back tone is loud, so a broken pipeline
// cannot pass for a cancelled echo.
TEST(MediaForwarder, EchoCancellationTakesTheFarSidesPlayedAudioOutOfTheMicrophone)
{
    if (!GstWebRtcPeer::available() || !GstWebRtcPeer::echoCancellationAvailable())
        GTEST_SKIP() << "GStreamer's webrtcbin or webrtcdsp's echo canceller is not installed";
    if (!GstWebRtcPeer::elementInstalled(QStringLiteral("interaudiosink")))
        GTEST_SKIP() << "GStreamer's inter elements (the loopback) are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());

    GstLiveKitClient::Options talking = sources();
    talking.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4");
    std::vector<double> heard;
    talking.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ben"))
            heard.push_back(peakDb);
    };
    GstLiveKitClient ana(talking);
    // Ben's speaker is his microphone's only input.
    GstLiveKitClient::Options looped = sources();
    looped.audioSink = QStringLiteral("interaudiosink channel=tolvik-echo-loop");
    looped.audioSource = QStringLiteral("interaudiosrc channel=tolvik-echo-loop period-time=10000000 latency-time=10000000");
    looped.fallbackAudioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.8");
    looped.voiceProcessing = true;
    GstLiveKitClient ben(looped);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));

    // Only the canceller differs between the two runs.
    MediaAudioCapture plain;
    plain.noiseSuppression = false;
    plain.autoGainControl = false;
    plain.highPassFilter = false;
    plain.echoCancellation = false;
    const auto settledLevel = [&] {
        test::pumpUntil([] { return false; }, 3000);
        heard.clear();
        test::pumpUntil([&] { return heard.size() >= 20; }, 10000);
        std::vector<double> sorted = heard;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? -700.0 : sorted[sorted.size() / 2];
    };
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, plain));
    test::waitForTask(benRoom->setMicrophoneEnabled(true, plain));
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty() && heard.back() > -40; }, 30000))
        << "ana never heard her voice come back: " << (heard.empty() ? -700.0 : heard.back()) << " dB";
    const double echo = settledLevel();

    MediaAudioCapture cancelling = plain;
    cancelling.echoCancellation = true;
    test::waitForTask(benRoom->restartMicrophone(cancelling));
    heard.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty(); }, 30000));
    const double cancelled = settledLevel();
    EXPECT_LT(cancelled, echo - 10) << "without " << echo << " dB, with " << cancelled << " dB";
}

// The playback mix plays on when the output device changes mid-call: ben's speaker is first a
// loop nobody listens to, then the one his microphone hears, and only then does ana's tone come
// back to her.
TEST(MediaForwarder, AnOutputPickedMidCallTakesThePlayingAudio)
{
    if (!GstWebRtcPeer::available() || !GstWebRtcPeer::elementInstalled(QStringLiteral("interaudiosink")))
        GTEST_SKIP() << "GStreamer's webrtcbin or its inter elements (the loopback) are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options talking = sources();
    std::vector<double> heard;
    talking.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ben"))
            heard.push_back(peakDb);
    };
    GstLiveKitClient ana(talking);
    GstLiveKitClient::Options looped = sources();
    double benHeardAna = -700;
    looped.remoteParticipantAudioLevel = [&](const QString&, double peakDb) { benHeardAna = peakDb; };
    looped.audioSink = QStringLiteral("interaudiosink channel=tolvik-output-unheard");
    looped.audioSource = QStringLiteral("interaudiosrc channel=tolvik-output-heard");
    looped.deviceElement = [](MediaDeviceKind kind, const QString& id) -> std::optional<QString> {
        if (kind == MediaDeviceKind::audioOutput && id == QLatin1String("headset"))
            return QStringLiteral("interaudiosink channel=tolvik-output-heard");
        return std::nullopt;
    };
    GstLiveKitClient ben(looped);
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(benRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    const auto loudest = [&] { return heard.empty() ? -700.0 : *std::max_element(heard.begin(), heard.end()); };

    // Ana's audio reaches ben's mix while nothing comes back (ben's silence sends next to
    // nothing, with DTX).
    ASSERT_TRUE(test::pumpUntil([&] { return benHeardAna > -20; }, 30000)) << benHeardAna << " dB";
    test::pumpUntil([] { return false; }, 2000);
    EXPECT_LT(loudest(), -60) << "ben's unheard output came back: " << loudest() << " dB";

    test::waitForTask(benRoom->selectDevice(MediaDeviceKind::audioOutput, QStringLiteral("headset")));
    heard.clear();
    EXPECT_TRUE(test::pumpUntil([&] { return loudest() > -20; }, 10000))
        << "the tone never came back after the switch: " << loudest() << " dB";
}

TEST(MediaForwarder, ATokenItDoesNotKnowIsRefusedAtTheUpgrade)
{
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    if (!forwarder.start())
        GTEST_SKIP() << "GStreamer's webrtcbin is not installed";
    GstLiveKitClient client(sources());
    std::unique_ptr<CallMediaRoom> room = client.createRoom(MediaRoomOptions{});
    try {
        test::waitForTask(room->connect(forwarder.url(), QStringLiteral("tok-eve")));
        ADD_FAILURE() << "an unknown token joined";
    } catch (const MediaConnectError& error) {
        EXPECT_EQ(error.status(), 401) << error.what();
        EXPECT_TRUE(error.isRefusal());
    }
    EXPECT_FALSE(room->hasLocalParticipant());
    EXPECT_EQ(forwarder.participantCount(), 0);
}

// A newer client upgrades at "/rtc/v1" first (one peer connection) and falls back to "/rtc" on a
// 404: a path the forwarder does not serve is that 404, before any token is read; "/rtc" and its
// check are served as before.
TEST(MediaForwarder, APathItDoesNotServeIsA404)
{
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    if (!forwarder.start())
        GTEST_SKIP() << "GStreamer's webrtcbin is not installed";
    const auto status = [&forwarder](const QByteArray& target) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, QUrl(forwarder.url()).port());
        if (!socket.waitForConnected(5000))
            return 0;
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok-ana\r\n"
                     "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        QByteArray answer;
        test::pumpUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n");
        }, 5000);
        return answer.split(' ').value(1).toInt();
    };
    EXPECT_EQ(status("/rtc/v1?join_request=e30&protocol=17"), 404);
    EXPECT_EQ(status("/rtc/v1/validate?join_request=e30"), 404);
    EXPECT_EQ(status("/elsewhere"), 404);
    EXPECT_EQ(status("/rtc/validate?protocol=16"), 200);
    EXPECT_EQ(status("/rtc?protocol=16"), 101);
}

// A signalling socket as the service's own clients open one: the token in the Authorization
// header, every message kept as it came.
struct ServiceClientSocket
{
    QWebSocket socket;
    std::vector<livekit::SignalResponse> received;

    ServiceClientSocket(const QString& url, const QString& token, const QString& query = QStringLiteral("protocol=16"))
    {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            if (const std::optional<livekit::SignalResponse> message = livekit::decodeResponse(bytes))
                received.push_back(*message);
        });
        QUrl address(QString(url).replace(QStringLiteral("http://"), QStringLiteral("ws://")) + QStringLiteral("/rtc"));
        address.setQuery(query);
        QNetworkRequest request(address);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
    }

    const livekit::SignalResponse* first(livekit::SignalResponse::Kind kind) const
    {
        for (const livekit::SignalResponse& message : received) {
            if (message.kind == kind)
                return &message;
        }
        return nullptr;
    }

    bool waitFor(livekit::SignalResponse::Kind kind)
    {
        return test::pumpUntil([&] { return first(kind) != nullptr; }, 10000);
    }

    void send(const livekit::SignalRequest& request) { socket.sendBinaryMessage(livekit::encodeRequest(request)); }
};

// What the service's own clients need of a join: the token where they send it, the keep-alive
// periods and an answer to every ping, a subscriber offer they can start ICE on, candidates that
// name their mid, one participant per identity, and a resume they are told to turn into a join.
TEST(MediaForwarder, AnswersTheServicesOwnClientsAsTheServiceDoes)
{
    devbackend::MediaForwarder forwarder(test::admitToCallOne, devbackend::MediaForwarder::Options{2, 6});
    if (!forwarder.start())
        GTEST_SKIP() << "GStreamer's webrtcbin is not installed";
    using Kind = livekit::SignalResponse::Kind;
    ServiceClientSocket ana(forwarder.url(), QStringLiteral("tok-ana"));
    ASSERT_TRUE(ana.waitFor(Kind::join));
    const livekit::JoinResponse join = ana.first(Kind::join)->join;
    EXPECT_EQ(join.pingInterval, 2);
    EXPECT_EQ(join.pingTimeout, 6);
    EXPECT_TRUE(join.room.sid.startsWith(QLatin1String("RM_"))) << join.room.sid.toStdString();
    EXPECT_EQ(join.room.name, QStringLiteral("call-1"));
    EXPECT_EQ(join.serverProtocol, livekit::kProtocolVersion);
    EXPECT_FALSE(join.serverVersion.isEmpty());
    EXPECT_TRUE(join.subscriberPrimary);
    EXPECT_GT(join.participant.version, 0u);

    // The subscriber offer comes before anyone publishes, with the data channels' m-line.
    ASSERT_TRUE(ana.waitFor(Kind::offer));
    EXPECT_TRUE(ana.first(Kind::offer)->description.sdp.contains(QLatin1String("m=application")))
        << ana.first(Kind::offer)->description.sdp.toStdString();

    livekit::SignalRequest ping;
    ping.kind = livekit::SignalRequest::Kind::pingReq;
    ping.pingReq = livekit::Ping{1234, 5};
    ana.send(ping);
    ASSERT_TRUE(ana.waitFor(Kind::pongResp));
    EXPECT_EQ(ana.first(Kind::pongResp)->pongResp.lastPingTimestamp, 1234);
    EXPECT_GT(ana.first(Kind::pongResp)->pongResp.timestamp, 0);

    // Answering the offer starts ICE; the candidates name their mid.
    GstWebRtcPeer peer;
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    none.audioSink = QStringLiteral("fakesink");
    ASSERT_TRUE(peer.start(none));
    QObject::connect(&peer, &GstWebRtcPeer::localDescription, [&](const QString& type, const QString& sdp) {
        livekit::SignalRequest answer;
        answer.kind = livekit::SignalRequest::Kind::answer;
        answer.description = livekit::SessionDescription{type, sdp, 0};
        ana.send(answer);
    });
    peer.setRemoteDescription(QStringLiteral("offer"), ana.first(Kind::offer)->description.sdp);
    ASSERT_TRUE(ana.waitFor(Kind::trickle));
    const std::optional<CandidateInit> candidate = readCandidateInit(ana.first(Kind::trickle)->trickle.candidateInit);
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(ana.first(Kind::trickle)->trickle.candidateInit.contains(QLatin1String("\"sdpMid\"")))
        << ana.first(Kind::trickle)->trickle.candidateInit.toStdString();

    // The same identity again replaces the first.
    ServiceClientSocket again(forwarder.url(), QStringLiteral("tok-ana"));
    ASSERT_TRUE(again.waitFor(Kind::join));
    ASSERT_TRUE(ana.waitFor(Kind::leave));
    EXPECT_EQ(ana.first(Kind::leave)->leave.reason, livekit::DisconnectReason::duplicateIdentity);
    EXPECT_EQ(forwarder.participantCount(), 1);
    EXPECT_TRUE(again.first(Kind::join)->join.otherParticipants.isEmpty());

    // A resume of a session the forwarder no longer has is told to join afresh, and joins nobody.
    ServiceClientSocket resume(forwarder.url(), QStringLiteral("tok-ben"),
                               QStringLiteral("reconnect=1&sid=") + join.participant.sid);
    ASSERT_TRUE(resume.waitFor(Kind::leave));
    EXPECT_EQ(resume.first(Kind::leave)->leave.action, livekit::Leave::Action::reconnect);
    EXPECT_FALSE(resume.first(Kind::join));
    EXPECT_EQ(forwarder.participantCount(), 1);
}

// A subscriber whose offer is out is not given a new track: what arrives meanwhile waits, and
// joins by a new offer once the answer is set. Cat answers only when told: while her first offer
// is unanswered, ana's microphone reaches ben but gets no branch into cat's connection.
TEST(MediaForwarder, ATrackForASubscriberMidNegotiationWaitsForItsAnswer)
{
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin, libnice or the Opus/VP8 elements are not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    using Kind = livekit::SignalResponse::Kind;
    ServiceClientSocket cat(forwarder.url(), QStringLiteral("tok-cat"));
    ASSERT_TRUE(cat.waitFor(Kind::offer));

    GstLiveKitClient ana(sources());
    int loud = 0;
    GstLiveKitClient::Options listening = sources();
    listening.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana") && peakDb > -20)
            ++loud;
    };
    GstLiveKitClient ben(listening);
    std::unique_ptr<CallMediaRoom> benRoom = ben.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> anaRoom = ana.createRoom(MediaRoomOptions{});
    test::waitForTask(benRoom->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(anaRoom->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(anaRoom->setMicrophoneEnabled(true, MediaAudioCapture{}));
    ASSERT_TRUE(test::pumpUntil([&] { return loud > 0; }, 30000)) << "ben never heard ana";
    // Each one's two connections, ana's tee and its branch into ben: none into cat yet.
    EXPECT_EQ(forwarder.elementCount(), 3 * 2 + 2);
    const auto offers = [&] {
        return std::count_if(cat.received.begin(), cat.received.end(),
                             [](const livekit::SignalResponse& message) { return message.kind == Kind::offer; });
    };
    EXPECT_EQ(offers(), 1);

    GstWebRtcPeer peer;
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    none.audioSink = QStringLiteral("fakesink");
    ASSERT_TRUE(peer.start(none));
    QObject::connect(&peer, &GstWebRtcPeer::localDescription, [&](const QString& type, const QString& sdp) {
        livekit::SignalRequest answer;
        answer.kind = livekit::SignalRequest::Kind::answer;
        answer.description = livekit::SessionDescription{type, sdp, 0};
        cat.send(answer);
    });
    peer.setRemoteDescription(QStringLiteral("offer"), cat.first(Kind::offer)->description.sdp);
    // The answer set, ana's track joins cat's connection and is offered to her.
    ASSERT_TRUE(test::pumpUntil([&] { return offers() == 2; }, 10000));
    const QString second = cat.received.back().description.sdp;
    EXPECT_TRUE(second.contains(QLatin1String("m=audio"))) << second.toStdString();
    EXPECT_EQ(forwarder.elementCount(), 3 * 2 + 3);
}

} // namespace
} // namespace tolvik
