#include "media/media_forwarder.h"
#include "forwarder_engines.h"

#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_screen_capture.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "services/calls/media/screen_share_sources.h"

#include <support/fixtures/task_outcome.h>
#include <support/pump_until.h>
#include <support/wait_for_task.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#if TOLVIK_HAS_XCB_EWMH
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#endif

#include <gst/gst.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tolvik {
namespace {

// A client's test sources: `microphone` as its microphone, the test pattern as its camera, nothing
// played aloud.
GstLiveKitClient::Options shareCallSources(const char* microphone)
{
    GstLiveKitClient::Options options;
    options.audioSource = QString::fromLatin1(microphone);
    options.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    options.audioSink = QStringLiteral("fakesink");
    return options;
}

// The same with `microphone` a test tone: voice processing would level it.
GstLiveKitClient::Options shareCallTone(const char* microphone)
{
    GstLiveKitClient::Options options = shareCallSources(microphone);
    options.voiceProcessing = false;
    return options;
}

TEST(GstScreenCapture, SendsTheSourceFittedInsideTheCaptureSizeNeverLarger)
{
    struct Case
    {
        QSize source;
        QSize sent;
    };
    const MediaScreenCapture capture; // 1920 x 1080
    for (const Case& c : {Case{QSize(1920, 1080), QSize(1920, 1080)}, Case{QSize(3840, 2160), QSize(1920, 1080)},
                          Case{QSize(2560, 1600), QSize(1728, 1080)}, Case{QSize(1280, 1024), QSize(1280, 1024)},
                          Case{QSize(801, 601), QSize(800, 600)}, Case{QSize(0, 0), QSize(2, 2)}}) {
        EXPECT_EQ(GstScreenCapture::sentSize(c.source, capture), c.sent) << c.source.width() << "x" << c.source.height();
    }
}

TEST(GstScreenCapture, OnlyIdsItMadeNameATargetAndTheBranchCarriesNumbersOnly)
{
    for (const char* id : {"", "screen:", "screen:-1", "screen:99", "screen:0 ! filesrc location=/etc/passwd",
                           "window:abc", "window:0", "window:12 ! fakesink", "portal", "12"}) {
        EXPECT_FALSE(GstScreenCapture::targetOf(QString::fromLatin1(id))) << id;
    }
    GstScreenCaptureTarget window;
    window.kind = GstScreenCaptureTarget::Kind::window;
    window.window = 4242;
    window.area = QRect(0, 0, 1000, 700);
    const QString windowBranch = GstScreenCapture::branch(window, MediaScreenCapture{}, 97);
    EXPECT_TRUE(windowBranch.startsWith(QLatin1String("ximagesrc "))) << windowBranch.toStdString();
    EXPECT_TRUE(windowBranch.contains(QLatin1String("xid=4242 ")));
    EXPECT_TRUE(windowBranch.contains(QLatin1String("framerate=15/1")));
    EXPECT_TRUE(windowBranch.contains(QLatin1String("width=1000,height=700")));
    EXPECT_TRUE(windowBranch.contains(QLatin1String("target-bitrate=2500000")));
    EXPECT_TRUE(windowBranch.endsWith(QLatin1String("payload=97\" ! webrtc. ")));

    GstScreenCaptureTarget screen;
    screen.area = QRect(1920, 0, 2560, 1440);
    const QString screenBranch = GstScreenCapture::branch(screen, MediaScreenCapture{}, 97);
    EXPECT_TRUE(screenBranch.contains(QLatin1String("startx=1920 starty=0 endx=4479 endy=1439 ")));
    EXPECT_TRUE(screenBranch.contains(QLatin1String("width=1920,height=1080")));
}

// The desktop says it is a Wayland session while a test runs.
struct WaylandSessionForTest
{
    QByteArray before = qgetenv("XDG_SESSION_TYPE");
    bool had = qEnvironmentVariableIsSet("XDG_SESSION_TYPE");
    WaylandSessionForTest() { qputenv("XDG_SESSION_TYPE", "wayland"); }
    ~WaylandSessionForTest()
    {
        if (had)
            qputenv("XDG_SESSION_TYPE", before);
        else
            qunsetenv("XDG_SESSION_TYPE");
    }
};

TEST(GstScreenCaptureOnWayland, ThePortalEntryIsTheOneSourceAndNoIdOfItReachesX)
{
    const WaylandSessionForTest wayland;
    ASSERT_TRUE(GstScreenCapture::onWayland());
    const QList<MediaScreenShareListing> listing = GstScreenCapture::list(QSize(320, 180));
    ASSERT_EQ(listing.size(), 1);
    EXPECT_EQ(listing[0].id, QString::fromLatin1(GstScreenCapture::kPortalId));
    EXPECT_TRUE(listing[0].isScreen);
    const QList<ScreenShareSource> sources = screenShareSourcesFrom(listing);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].name, QStringLiteral("Screen 1"));
    EXPECT_FALSE(sources[0].thumbnail);
    // The portal's id names no screen or window of ours: only the portal's stream is captured.
    EXPECT_FALSE(GstScreenCapture::targetOf(listing[0].id));
}

TEST(GstScreenCaptureOnWayland, APortalStreamIsCapturedByPipewiresrcWithItsFdAndNode)
{
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ScreenCastStream stream;
    stream.remote = QDBusUnixFileDescriptor(pipeEnds[0]);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    stream.node = 57;
    stream.size = QSize(2560, 1440);
    const GstScreenCaptureTarget target = GstScreenCapture::portalTarget(stream);
    EXPECT_EQ(target.kind, GstScreenCaptureTarget::Kind::portal);
    // Only a socket passes for a PipeWire remote.
    EXPECT_FALSE(GstScreenCapture::isPipeWireRemote(stream)) << "a pipe";
    EXPECT_FALSE(GstScreenCapture::isPipeWireRemote(ScreenCastStream{})) << "no fd";
    int socketEnds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
    ScreenCastStream socketStream;
    socketStream.remote = QDBusUnixFileDescriptor(socketEnds[0]);
    ::close(socketEnds[0]);
    ::close(socketEnds[1]);
    EXPECT_TRUE(GstScreenCapture::isPipeWireRemote(socketStream));
    ASSERT_GE(target.pipeWireFd, 0);

    const QString branch = GstScreenCapture::branch(target, MediaScreenCapture{}, 97);
    EXPECT_TRUE(branch.startsWith(QStringLiteral("pipewiresrc fd=%1 path=57 ").arg(target.pipeWireFd)))
        << branch.toStdString();
    EXPECT_FALSE(branch.contains(QLatin1String("ximagesrc")));
    EXPECT_TRUE(branch.contains(QLatin1String("width=1920,height=1080"))) << "fitted into the capture's box";
    EXPECT_TRUE(branch.contains(QLatin1String("framerate=15/1")));
    EXPECT_TRUE(branch.endsWith(QLatin1String("payload=97\" ! webrtc. ")));

    // A stream whose size the portal kept to itself is sent at the capture's size.
    ScreenCastStream unsized = stream;
    unsized.size = QSize();
    EXPECT_TRUE(GstScreenCapture::branch(GstScreenCapture::portalTarget(unsized), MediaScreenCapture{}, 97)
                    .contains(QLatin1String("width=1920,height=1080")));

    // GStreamer takes the description as written: elements and properties all exist.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find("pipewiresrc");
    if (!factory)
        GTEST_SKIP() << "GStreamer's pipewiresrc is not installed";
    gst_object_unref(factory);
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch_full(GstScreenCapture::encodeOnly(target, MediaScreenCapture{}).toUtf8().constData(), nullptr,
                              GST_PARSE_FLAG_FATAL_ERRORS, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    if (pipeline)
        gst_object_unref(pipeline);
}

// A portal that answers every pick as the test says and counts its sessions' ends.
struct ScriptedScreenCastLog
{
    ScreenCastPick::Outcome outcome = ScreenCastPick::Outcome::cancelled;
    int picks = 0;
    QStringList closed;
};

class ScriptedScreenCast final : public ScreenCastSource
{
public:
    explicit ScriptedScreenCast(std::shared_ptr<ScriptedScreenCastLog> log) : _log(std::move(log)) {}
    QCoro::Task<ScreenCastPick> pick() override
    {
        ++_log->picks;
        ScreenCastPick pick;
        pick.outcome = _log->outcome;
        if (pick.outcome == ScreenCastPick::Outcome::started) {
            // A pipe where the portal's PipeWire socket belongs.
            int ends[2] = {-1, -1};
            if (::pipe(ends) == 0) {
                pick.stream.remote = QDBusUnixFileDescriptor(ends[0]);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            pick.stream.node = 42;
            pick.sessionHandle = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/s%1").arg(_log->picks);
        }
        co_return pick;
    }
    void close(const QString& sessionHandle) override { _log->closed << sessionHandle; }

private:
    std::shared_ptr<ScriptedScreenCastLog> _log;
};

// On Wayland the dialog decides: a cancel leaves the call as it was, a refusal is a failure.
TEST(GstScreenCaptureOnWayland, ACancelledDialogSharesNothingAndARefusedOneFails)
{
    const WaylandSessionForTest wayland;
    if (!GstScreenCapture::available())
        GTEST_SKIP() << "GStreamer's pipewiresrc or the VP8 encoder is not installed";
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin is not installed";
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    auto log = std::make_shared<ScriptedScreenCastLog>();
    GstLiveKitClient::Options options = shareCallSources("audiotestsrc is-live=true wave=silence");
    options.screenCast = [log] { return std::make_unique<ScriptedScreenCast>(log); };
    GstLiveKitClient client(options);
    std::unique_ptr<CallMediaRoom> ana = client.createRoom(MediaRoomOptions{});
    QList<MediaRoomEvent::Kind> local;
    ana->setListener([&](const MediaRoomEvent& event) {
        if (event.local && event.source == MediaTrackSource::screenShare)
            local << event.kind;
    });
    test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));

    MediaScreenCapture capture;
    capture.sourceId = QString::fromLatin1(GstScreenCapture::kPortalId);
    log->outcome = ScreenCastPick::Outcome::cancelled;
    EXPECT_THROW(test::waitForTask(ana->publishScreenShare(capture, MediaScreenSharePublish{})),
                 MediaScreenShareCancelled);
    EXPECT_EQ(log->picks, 1);
    EXPECT_FALSE(ana->isScreenShareEnabled());

    log->outcome = ScreenCastPick::Outcome::refused;
    EXPECT_THROW(test::waitForTask(ana->publishScreenShare(capture, MediaScreenSharePublish{})), std::runtime_error);
    EXPECT_EQ(log->picks, 2);
    EXPECT_FALSE(ana->isScreenShareEnabled());

    test::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(local.isEmpty()) << "no share track was published";
    EXPECT_TRUE(log->closed.isEmpty()) << "no session was started to close";
    EXPECT_TRUE(ana->isMicrophoneEnabled()) << "the call goes on";

    // A remote that is no socket fails at once (pipewiresrc would block the thread on it)
    // and its portal session is closed.
    log->outcome = ScreenCastPick::Outcome::started;
    EXPECT_THROW(test::waitForTask(ana->publishScreenShare(capture, MediaScreenSharePublish{})), std::runtime_error);
    EXPECT_FALSE(ana->isScreenShareEnabled());
    EXPECT_TRUE(local.isEmpty());
    EXPECT_EQ(log->closed, QStringList{QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/s3")});
    EXPECT_TRUE(ana->isMicrophoneEnabled()) << "the call goes on";
    test::waitForTask(ana->disconnect());
}

#if TOLVIK_HAS_XCB_EWMH
// A window of our own on the test display, listed in the root's client list as a window
// manager would list it.
struct TestWindows
{
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_window_t root = 0;
    QList<xcb_window_t> windows;

    bool open()
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr))
            return false;
        root = ewmh.screens[screenNumber]->root;
        return true;
    }

    void add(const QByteArray& title)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 320, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_ewmh_set_wm_name(&ewmh, window, uint32_t(title.size()), title.constData());
        windows.append(window);
    }

    void map()
    {
        for (xcb_window_t window : windows)
            xcb_map_window(connection, window);
    }

    void publish()
    {
        QList<xcb_window_t> list = windows;
        xcb_ewmh_set_client_list(&ewmh, 0, uint32_t(list.size()), list.data());
        xcb_aux_sync();
    }

    void xcb_aux_sync() { free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    ~TestWindows()
    {
        if (!connection)
            return;
        if (!xcb_connection_has_error(connection)) {
            xcb_ewmh_set_client_list(&ewmh, 0, 0, nullptr);
            for (xcb_window_t window : windows)
                xcb_destroy_window(connection, window);
            xcb_ewmh_connection_wipe(&ewmh);
        }
        xcb_disconnect(connection);
    }
};

// One window, "Slides", mapped and listed, and the capture that shares it.
struct SlidesWindow
{
    TestWindows x;
    MediaScreenCapture capture;

    bool open()
    {
        if (!x.open())
            return false;
        x.add("Slides");
        x.map();
        x.publish();
        capture.sourceId = QStringLiteral("window:%1").arg(x.windows[0]);
        return true;
    }
};

// Why this computer cannot share a window into a call through the stand-in, or null when it can.
const char* shareCallMissing()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !GstScreenCapture::available())
        return "needs an X display (xvfb-run -a) and ximagesrc";
    if (!GstWebRtcPeer::available())
        return "GStreamer's webrtcbin is not installed";
    return nullptr;
}

TEST(GstScreenCaptureOnX, ListsTheWindowManagersWindowsWithTheirTitles)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (xvfb-run -a)";
    TestWindows x;
    ASSERT_TRUE(x.open());
    x.add(" Notes ");
    x.add("   ");
    x.add("Terminal – ünïcode");
    x.publish();

    const QList<MediaScreenShareListing> windows = GstScreenCapture::listWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0].id, QStringLiteral("window:%1").arg(x.windows[0]));
    EXPECT_EQ(windows[0].name, QStringLiteral(" Notes "));
    EXPECT_FALSE(windows[0].isScreen);
    QStringList names;
    for (const ScreenShareSource& source : screenShareSourcesFrom(windows))
        names << source.name;
    EXPECT_EQ(names, (QStringList{"Notes", QStringLiteral("Terminal – ünïcode")}));

    const std::optional<GstScreenCaptureTarget> target = GstScreenCapture::targetOf(windows[0].id);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, GstScreenCaptureTarget::Kind::window);
    EXPECT_EQ(target->area.size(), QSize(320, 200));
}

TEST(GstScreenCaptureOnX, AScreenBranchArrivesAsASecondVideoStreamBesideTheCamera)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (xvfb-run -a)";
    if (!GstWebRtcPeer::available())
        GTEST_SKIP() << "GStreamer's webrtcbin is not installed";
    GstWebRtcPeer sender;
    GstWebRtcPeer receiver;
    QObject::connect(&sender, &GstWebRtcPeer::localDescription, &receiver, &GstWebRtcPeer::setRemoteDescription);
    QObject::connect(&receiver, &GstWebRtcPeer::localDescription, &sender, &GstWebRtcPeer::setRemoteDescription);
    QObject::connect(&sender, &GstWebRtcPeer::iceCandidate, &receiver, &GstWebRtcPeer::addIceCandidate);
    QObject::connect(&receiver, &GstWebRtcPeer::iceCandidate, &sender, &GstWebRtcPeer::addIceCandidate);
    QSet<QPair<int, int>> sizes;
    QObject::connect(&receiver, &GstWebRtcPeer::videoFrame,
                     [&](const QImage& frame) { sizes.insert({frame.width(), frame.height()}); });

    GstScreenCaptureTarget screen;
    screen.area = QRect(0, 0, 640, 400); // a corner of the display
    GstWebRtcPeer::Sources published;
    published.publishAudio = false;
    published.video = QStringLiteral("videotestsrc is-live=true pattern=smpte");
    published.screen = GstScreenCapture::branch(screen, MediaScreenCapture{}, GstScreenCapture::kPayload);
    GstWebRtcPeer::Sources none;
    none.publishAudio = false;
    none.publishVideo = false;
    QString error;
    ASSERT_TRUE(receiver.start(none, &error)) << error.toStdString();
    ASSERT_TRUE(sender.start(published, &error)) << error.toStdString();

    EXPECT_TRUE(test::pumpUntil([&] { return sizes.contains({640, 400}) && sizes.contains({640, 480}); }, 30000))
        << "sizes seen: " << sizes.size();
}

// Ana shares her screen with Ben through the forwarding stand-in, beside her camera, and stops.
TEST(GstScreenCaptureOnX, AShareReachesTheOtherSideThroughTheStandInAndStopsWhenAsked)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options anaOptions = shareCallSources("audiotestsrc is-live=true wave=silence");
    GstLiveKitClient::Options benOptions = anaOptions;
    QSet<QPair<int, int>> sizes;
    int framesSeen = 0;
    benOptions.remoteFrame = [&](const QImage& frame) {
        sizes.insert({frame.width(), frame.height()});
        ++framesSeen;
    };
    GstLiveKitClient anaClient(anaOptions);
    GstLiveKitClient benClient(benOptions);
    std::unique_ptr<CallMediaRoom> ana = anaClient.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> ben = benClient.createRoom(MediaRoomOptions{});
    QList<MediaRoomEvent::Kind> anaLocal;
    ana->setListener([&](const MediaRoomEvent& event) {
        if (event.local && event.source == MediaTrackSource::screenShare)
            anaLocal << event.kind;
    });
    test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(ben->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(ana->setCameraEnabled(true, MediaCameraCapture{}));

    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    const QSize sent(320, 200);
    test::waitForTask(ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
    EXPECT_TRUE(ana->isScreenShareEnabled());
    EXPECT_EQ(anaLocal, QList<MediaRoomEvent::Kind>{MediaRoomEvent::Kind::localTrackPublished});
    auto benSeesShare = [&] {
        for (const MediaRemoteParticipant& other : ben->remoteParticipants()) {
            for (const MediaRemoteTrack& track : other.tracks) {
                if (other.identity == QLatin1String("ana") && track.source == MediaTrackSource::screenShare)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(test::pumpUntil(benSeesShare, 15000)) << "the share was not announced to Ben";
    EXPECT_TRUE(test::pumpUntil([&] { return sizes.contains({sent.width(), sent.height()}); }, 30000))
        << "no frame of " << sent.width() << "x" << sent.height() << " arrived";

    test::waitForTask(ana->disableScreenShare());
    EXPECT_FALSE(ana->isScreenShareEnabled());
    EXPECT_EQ(anaLocal, (QList<MediaRoomEvent::Kind>{MediaRoomEvent::Kind::localTrackPublished,
                                                     MediaRoomEvent::Kind::localTrackUnpublished}));
    const int before = framesSeen;
    EXPECT_TRUE(test::pumpUntil([&] { return framesSeen > before + 5; }, 20000)) << "the camera goes on after the share";
    test::waitForTask(ana->disconnect());
    test::waitForTask(ben->disconnect());
}

// Ana and Ben in one call, Ben there first, both microphones on.
struct AnaTalksToBen
{
    GstLiveKitClient anaClient;
    GstLiveKitClient benClient;
    std::unique_ptr<CallMediaRoom> ana;
    std::unique_ptr<CallMediaRoom> ben;

    AnaTalksToBen(GstLiveKitClient::Options anaOptions, GstLiveKitClient::Options benOptions)
        : anaClient(std::move(anaOptions)), benClient(std::move(benOptions)),
          ana(anaClient.createRoom(MediaRoomOptions{})), ben(benClient.createRoom(MediaRoomOptions{}))
    {
    }

    void join(const QString& url)
    {
        test::waitForTask(ben->connect(url, QStringLiteral("tok-ben")));
        test::waitForTask(ana->connect(url, QStringLiteral("tok-ana")));
        test::waitForTask(ben->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
    }
};

// Camera on and off, another microphone, a share started and stopped, a mute and unmute, twice:
// through all of it the other side goes on hearing the microphone's tone. (A publisher made again
// while the camera was off once sent nothing at all.)
TEST(GstScreenCaptureOnX, TheMicrophoneIsHeardThroughCameraShareAndMuteChanges)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    const GstLiveKitClient::Options anaOptions = shareCallTone("audiotestsrc is-live=true wave=sine volume=0.5");
    GstLiveKitClient::Options benOptions = shareCallTone("audiotestsrc is-live=true wave=silence");
    // Ana's loud levels as Ben's playback meters them.
    int anaLoud = 0;
    benOptions.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana") && peakDb > -20)
            ++anaLoud;
    };
    AnaTalksToBen call(anaOptions, benOptions);
    call.join(forwarder.url());

    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    // Heard again after each step, and still heard a while on.
    const auto heard = [&](const char* after) {
        anaLoud = 0;
        EXPECT_TRUE(test::pumpUntil([&] { return anaLoud >= 3; }, 15000)) << "silence after " << after;
        test::pumpUntil([] { return false; }, 1500);
        anaLoud = 0;
        EXPECT_TRUE(test::pumpUntil([&] { return anaLoud >= 3; }, 5000)) << "silence a while after " << after;
    };
    heard("joining");
    for (int round = 0; round < 2; ++round) {
        test::waitForTask(call.ana->setCameraEnabled(true, MediaCameraCapture{}));
        heard("the camera went on");
        test::waitForTask(call.ana->setCameraEnabled(false, MediaCameraCapture{}));
        heard("the camera went off");
        // The publisher is made again with the camera off.
        test::waitForTask(call.ana->selectDevice(MediaDeviceKind::audioInput, QStringLiteral("mic-%1").arg(round)));
        heard("a microphone picked");
        test::waitForTask(call.ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
        heard("the share started");
        test::waitForTask(call.ana->disableScreenShare());
        heard("the share stopped");
        test::waitForTask(call.ana->setMicrophoneEnabled(false, MediaAudioCapture{}));
        test::waitForTask(call.ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
        heard("a mute and unmute");
    }
    test::waitForTask(call.ana->disconnect());
    test::waitForTask(call.ben->disconnect());
}

// The longest time between two of `heard` that lie within [from, to] or reach into it.
std::chrono::milliseconds longestSilence(const std::vector<std::chrono::steady_clock::time_point>& heard,
                                         std::chrono::steady_clock::time_point from,
                                         std::chrono::steady_clock::time_point to)
{
    std::chrono::milliseconds longest(0);
    for (size_t i = 1; i < heard.size(); ++i) {
        if (heard[i] >= from && heard[i - 1] <= to)
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(heard[i] - heard[i - 1]));
    }
    return longest;
}

// Ana talks while she shares her screen twice: Ben, whose playback meters her voice every 100 ms,
// never goes long without hearing it as a share starts or ends (a publisher made afresh at the end
// of a share took her voice off the air while its new connection started), and the second share
// arrives as the first did.
TEST(GstScreenCaptureOnX, TheVoiceGoesOnWithoutAGapAsAShareStartsAndStops)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    using Clock = std::chrono::steady_clock;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    const GstLiveKitClient::Options anaOptions = shareCallTone("audiotestsrc is-live=true wave=sine volume=0.5");
    GstLiveKitClient::Options benOptions = shareCallTone("audiotestsrc is-live=true wave=silence");
    std::vector<Clock::time_point> anaHeard;
    benOptions.remoteParticipantAudioLevel = [&](const QString& identity, double peakDb) {
        if (identity == QLatin1String("ana") && peakDb > -20)
            anaHeard.push_back(Clock::now());
    };
    const QSize shareSize(320, 200);
    int shareFrames = 0;
    benOptions.remoteFrame = [&](const QImage& frame) {
        if (frame.size() == shareSize)
            ++shareFrames;
    };
    AnaTalksToBen call(anaOptions, benOptions);
    call.join(forwarder.url());
    const auto heardSince = [&](Clock::time_point since) {
        return std::count_if(anaHeard.begin(), anaHeard.end(), [&](Clock::time_point at) { return at >= since; });
    };
    const Clock::time_point joined = Clock::now();
    ASSERT_TRUE(test::pumpUntil([&] { return heardSince(joined) >= 10; }, 20000)) << "Ben never heard Ana";

    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first share" : "the second share");
        const Clock::time_point before = Clock::now();
        shareFrames = 0;
        test::waitForTask(call.ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
        EXPECT_TRUE(test::pumpUntil([&] { return shareFrames >= 3; }, 20000)) << "Ben never saw the share";
        test::waitForTask(call.ana->disableScreenShare());
        // Heard well past the time a new connection would have taken.
        const Clock::time_point after = Clock::now() + std::chrono::seconds(3);
        ASSERT_TRUE(test::pumpUntil([&] { return heardSince(after) >= 3; }, 20000))
            << "Ben did not hear Ana again after the share";
        // Ben's meter is read on the main thread: a loaded machine may hold a report back a while.
        const std::chrono::milliseconds silence = longestSilence(anaHeard, before, after);
        EXPECT_LT(silence.count(), 400) << "Ben heard nothing of Ana for " << silence.count() << " ms";
    }
    EXPECT_TRUE(call.ana->isMicrophoneEnabled());
    test::waitForTask(call.ana->disconnect());
    test::waitForTask(call.ben->disconnect());
}

// Three in a call, and Ana shares her screen just as the third has joined (her microphone still
// being published, the stand-in still offering her what is there) or while the third is still
// joining: Ben and Cat both take the share's frames. A few rounds of each, since what goes wrong
// is a race.
TEST(GstScreenCaptureOnX, AShareStartedAsTheThirdJoinsReachesBothOthers)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    const GstLiveKitClient::Options options = shareCallTone("audiotestsrc is-live=true wave=sine volume=0.3");
    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    enum class When { catJoined, catJoining };
    for (const When when : {When::catJoined, When::catJoining, When::catJoined, When::catJoining, When::catJoined,
                            When::catJoining}) {
        SCOPED_TRACE(when == When::catJoined ? "shared as Cat had joined" : "shared while Cat joined");
        GstLiveKitClient anaClient(options);
        GstLiveKitClient benClient(options);
        GstLiveKitClient catClient(options);
        std::unique_ptr<CallMediaRoom> ana = anaClient.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> ben = benClient.createRoom(MediaRoomOptions{});
        std::unique_ptr<CallMediaRoom> cat = catClient.createRoom(MediaRoomOptions{});
        int benShareFrames = 0;
        int catShareFrames = 0;
        for (const auto& [room, frames] : {std::pair{ben.get(), &benShareFrames}, std::pair{cat.get(), &catShareFrames}}) {
            room->setVideoListener([frames = frames](const MediaVideoFrame& frame) {
                if (!frame.local && frame.identity == QLatin1String("ana") && frame.source == MediaTrackSource::screenShare)
                    ++*frames;
            });
        }
        test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
        test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(ben->connect(forwarder.url(), QStringLiteral("tok-ben")));
        test::waitForTask(ben->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(ben->setCameraEnabled(true, MediaCameraCapture{}));
        auto catJoined = test::followTask(cat->connect(forwarder.url(), QStringLiteral("tok-cat")));
        if (when == When::catJoined)
            ASSERT_TRUE(test::pumpUntil([&] { return catJoined->done; }, 20000));
        std::shared_ptr<test::TaskOutcome<void>> catSpeaks;
        if (catJoined->done)
            catSpeaks = test::followTask(cat->setMicrophoneEnabled(true, MediaAudioCapture{}));
        test::waitForTask(ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
        ASSERT_TRUE(test::pumpUntil([&] { return catJoined->done; }, 20000));
        ASSERT_FALSE(catJoined->error);
        if (!catSpeaks)
            catSpeaks = test::followTask(cat->setMicrophoneEnabled(true, MediaAudioCapture{}));
        EXPECT_TRUE(test::pumpUntil([&] { return benShareFrames >= 5 && catShareFrames >= 5; }, 30000))
            << "share frames: Ben " << benShareFrames << ", Cat " << catShareFrames;
        ASSERT_TRUE(test::pumpUntil([&] { return catSpeaks->done; }, 20000));
        for (CallMediaRoom* room : {cat.get(), ben.get(), ana.get()})
            test::waitForTask(room->disconnect());
        ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }, 10000));
    }
}

// Once the share's frames flow, the forwarder's own account names, for each of the two others,
// the share's track linked to them with packets handed on, and the share's packets coming in.
TEST(GstScreenCaptureOnX, TheForwardersAccountNamesEachSubscribersShareLinkWithItsPackets)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    const GstLiveKitClient::Options options = shareCallSources("audiotestsrc is-live=true wave=silence");
    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    // What each subscriber's client decoded, by the track its stream was named by: for the log.
    std::map<QString, int> decoded;
    const auto counting = [&decoded, &options](const char* who) {
        GstLiveKitClient::Options counted = options;
        counted.remoteTrackFrame = [&decoded, who](const QString& sid) { ++decoded[QLatin1String(who) + u' ' + sid]; };
        return counted;
    };
    GstLiveKitClient anaClient(options);
    GstLiveKitClient benClient(counting("ben"));
    GstLiveKitClient catClient(counting("cat"));
    std::unique_ptr<CallMediaRoom> ana = anaClient.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> ben = benClient.createRoom(MediaRoomOptions{});
    std::unique_ptr<CallMediaRoom> cat = catClient.createRoom(MediaRoomOptions{});
    const auto decodedText = [&decoded] {
        QStringList lines;
        for (const auto& [track, frames] : decoded)
            lines << QStringLiteral("%1 decoded %2 frames").arg(track).arg(frames);
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    std::map<CallMediaRoom*, int> shareFrames;
    for (CallMediaRoom* room : {ben.get(), cat.get()}) {
        room->setVideoListener([&shareFrames, room](const MediaVideoFrame& frame) {
            if (!frame.local && frame.source == MediaTrackSource::screenShare)
                ++shareFrames[room];
        });
    }
    test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(ben->connect(forwarder.url(), QStringLiteral("tok-ben")));
    test::waitForTask(cat->connect(forwarder.url(), QStringLiteral("tok-cat")));
    test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
    test::waitForTask(ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
    ASSERT_TRUE(test::pumpUntil([&] { return shareFrames[ben.get()] >= 5 && shareFrames[cat.get()] >= 5; }, 30000))
        << "share frames: Ben " << shareFrames[ben.get()] << ", Cat " << shareFrames[cat.get()] << "\n"
        << forwarder.describe().toStdString() << "\n"
        << benClient.describeReceiving().join(QLatin1Char('\n')).toStdString() << "\n"
        << catClient.describeReceiving().join(QLatin1Char('\n')).toStdString() << "\n"
        << decodedText();

    QString shareSid;
    for (const MediaRemoteParticipant& other : ben->remoteParticipants()) {
        for (const MediaRemoteTrack& track : other.tracks) {
            if (other.identity == QLatin1String("ana") && track.source == MediaTrackSource::screenShare)
                shareSid = track.sid;
        }
    }
    ASSERT_FALSE(shareSid.isEmpty());
    const QList<devbackend::MediaForwarder::ParticipantState> state = forwarder.state();
    ASSERT_EQ(state.size(), 3);
    const QString dump = forwarder.describe();
    for (const devbackend::MediaForwarder::ParticipantState& p : state) {
        SCOPED_TRACE(p.identity.toStdString());
        EXPECT_TRUE(dump.contains(p.identity));
        if (p.identity == QLatin1String("ana")) {
            const auto share = std::find_if(p.tracks.cbegin(), p.tracks.cend(),
                                            [&](const devbackend::MediaForwarder::TrackState& t) { return t.sid == shareSid; });
            ASSERT_NE(share, p.tracks.cend());
            EXPECT_EQ(share->source, QStringLiteral("screenShare"));
            EXPECT_TRUE(share->forwarded);
            EXPECT_GT(share->packetsIn, 0u);
            EXPECT_TRUE(p.linked.isEmpty()) << "nobody else publishes";
            continue;
        }
        const auto link = std::find_if(p.linked.cbegin(), p.linked.cend(),
                                       [&](const devbackend::MediaForwarder::LinkState& l) { return l.trackSid == shareSid; });
        ASSERT_NE(link, p.linked.cend()) << dump.toStdString();
        EXPECT_EQ(link->from, QStringLiteral("ana"));
        EXPECT_EQ(link->source, QStringLiteral("screenShare"));
        EXPECT_GT(link->packets, 0u);
        EXPECT_FALSE(link->mid.isEmpty()) << "a link whose frames arrive is in a negotiated section";
        EXPECT_TRUE(p.waiting.isEmpty());
        EXPECT_FALSE(p.offerOut);
        EXPECT_EQ(p.subscriberConnection, QStringLiteral("connected"));
    }
    EXPECT_GE(dump.count(shareSid), 3) << "the share is named for its publisher and both subscribers";
    // Each subscriber's own client names the share's section and a decoder for it.
    for (GstLiveKitClient* client : {&benClient, &catClient}) {
        const QString own = client->describeReceiving().join(QLatin1Char('\n'));
        EXPECT_TRUE(own.contains(QStringLiteral("receives on connected"))) << own.toStdString();
        for (const char* line : {"offered mid \\S+: track ", "decoder for mid \\S+: track "}) {
            const QRegularExpression named(QLatin1String(line) + shareSid + QLatin1Char('$'),
                                           QRegularExpression::MultilineOption);
            EXPECT_TRUE(own.contains(named)) << line << "\n" << own.toStdString();
        }
    }
    // The counts are live: more of the share is handed on while it goes.
    const auto benShareLinkPackets = [&] {
        for (const devbackend::MediaForwarder::ParticipantState& p : forwarder.state()) {
            for (const devbackend::MediaForwarder::LinkState& l : p.linked) {
                if (p.identity == QLatin1String("ben") && l.trackSid == shareSid)
                    return l.packets;
            }
        }
        return quint64(0);
    };
    const quint64 before = benShareLinkPackets();
    EXPECT_TRUE(test::pumpUntil([&] { return benShareLinkPackets() > before; }, 20000));
    for (CallMediaRoom* room : {cat.get(), ben.get(), ana.get()})
        test::waitForTask(room->disconnect());
    ASSERT_TRUE(test::pumpUntil([&] { return forwarder.participantCount() == 0; }, 10000));
}

// The shared window closes: the client ends the share by itself (as the system's end) and the
// call goes on.
TEST(GstScreenCaptureOnX, ASharedWindowThatClosesEndsTheShare)
{
    if (const char* missing = shareCallMissing())
        GTEST_SKIP() << missing;
    devbackend::MediaForwarder forwarder(test::admitToCallOne);
    ASSERT_TRUE(forwarder.start());
    GstLiveKitClient::Options options = shareCallSources("audiotestsrc is-live=true wave=silence");
    GstLiveKitClient client(options);
    std::unique_ptr<CallMediaRoom> ana = client.createRoom(MediaRoomOptions{});
    QList<MediaRoomEvent::Kind> local;
    ana->setListener([&](const MediaRoomEvent& event) {
        if (event.local && event.source == MediaTrackSource::screenShare)
            local << event.kind;
    });
    test::waitForTask(ana->connect(forwarder.url(), QStringLiteral("tok-ana")));
    test::waitForTask(ana->setMicrophoneEnabled(true, MediaAudioCapture{}));
    SlidesWindow slides;
    ASSERT_TRUE(slides.open());
    test::waitForTask(ana->publishScreenShare(slides.capture, MediaScreenSharePublish{}));
    ASSERT_TRUE(ana->isScreenShareEnabled());
    test::pumpUntil([] { return false; }, 1000); // frames flowing

    xcb_destroy_window(slides.x.connection, slides.x.windows.takeFirst());
    slides.x.xcb_aux_sync();
    EXPECT_TRUE(test::pumpUntil([&] { return !ana->isScreenShareEnabled(); }, 15000));
    EXPECT_EQ(local, (QList<MediaRoomEvent::Kind>{MediaRoomEvent::Kind::localTrackPublished,
                                                  MediaRoomEvent::Kind::localTrackUnpublished}));
    EXPECT_TRUE(ana->hasLocalParticipant());
    EXPECT_TRUE(ana->isMicrophoneEnabled()) << "the call goes on without the share";
    test::waitForTask(ana->disconnect());
}
#endif

} // namespace
} // namespace tolvik
