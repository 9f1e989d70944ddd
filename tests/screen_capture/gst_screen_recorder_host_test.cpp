#include "services/capture/gst/gst_screen_recorder_host.h"

#include "platform/host_channels.h"
#include "services/media/screen_recording_service.h"
#include "utils/json/json.h"

#include "support/fakes/fake_screen_cast_portal.h"
#include "support/fakes/stub_notification_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvik {
namespace gst_screen_recorder_host_test {

bool recorderTestHas(const char* element)
{
    return GstScreenRecorderHost::hasElement(element);
}

// The host on test sources, with the app's recorder client over the same channels.
class GstScreenRecorderHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GstScreenRecorderHost::canEncode() || !recorderTestHas("videotestsrc"))
            GTEST_SKIP() << "no H.264 encoder, MP4 muxer or videotestsrc in this GStreamer";
        GstScreenRecorderHost::Options options;
        options.videoSource = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
        options.audioSource = recorderTestHas("audiotestsrc") ? QStringLiteral("audiotestsrc is-live=true") : QString();
        options.nowMs = [] { return qint64(1700000000123); };
        host = std::make_unique<GstScreenRecorderHost>(channels, options);
        serve();
        service = std::make_unique<ScreenRecordingService>(channels);
        QObject::connect(service.get(), &ScreenRecorder::recorderEvent,
                         [this](const ScreenRecorderEvent& event) { events.push_back(event); });
    }

    // The channels answer through the current host.
    void serve()
    {
        GstScreenRecorderHost* raw = host.get();
        channels.setHandler(QStringLiteral("tolvik/screen_recorder"),
                            [raw](QString method, Json args) { return raw->handleRecorder(std::move(method), std::move(args)); });
        channels.setHandler(QStringLiteral("tolvik/screenshare"),
                            [raw](QString method, Json args) { return raw->handlePicker(std::move(method), std::move(args)); });
    }

    bool waitFor(ScreenRecorderEvent::Kind kind)
    {
        return test::pumpUntil([&] { return !events.empty() && events.back().kind == kind; }, 20000);
    }

    HostChannels channels;
    std::unique_ptr<GstScreenRecorderHost> host;
    std::unique_ptr<ScreenRecordingService> service;
    std::vector<ScreenRecorderEvent> events;
    QTemporaryDir dir;
};

TEST_F(GstScreenRecorderHostTest, ARecordingStartsStopsAndLeavesAnOwnMp4InTheFolder)
{
    const QString folder = dir.filePath(QStringLiteral("ScreenRecordings"));
    const Json args{{"mic", true}, {"roomId", "room-1"}, {"displayIndex", 0}, {"directory", folder.toStdString()}};
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::started));
    // Frames reach the file before it ends.
    const QString file = folder + QStringLiteral("/screen_recording_1700000000123.mp4");
    ASSERT_TRUE(test::pumpUntil([&] { return QFileInfo(file).size() > 4096; }, 20000));
    test::waitForTask(service->stop());
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::finished));
    const ScreenRecorderEvent& finished = events.back();
    ASSERT_TRUE(finished.path);
    EXPECT_EQ(QFileInfo(*finished.path).fileName(), QStringLiteral("screen_recording_1700000000123.mp4"));
    EXPECT_TRUE(isOwnScreenRecording(*finished.path, folder));
    QFile mp4(*finished.path);
    ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
    EXPECT_EQ(mp4.read(8).mid(4), QByteArray("ftyp")) << "an MP4 the muxer closed";
    EXPECT_EQ(finished.roomId, QStringLiteral("room-1"));
    EXPECT_FALSE(host->isRecording());
}

TEST_F(GstScreenRecorderHostTest, ACancelDeletesTheFileAndACallRefusesTheStart)
{
    const QString folder = dir.filePath(QStringLiteral("ScreenRecordings"));
    const Json args{{"mic", false}, {"roomId", "room-1"}, {"displayIndex", 0}, {"directory", folder.toStdString()}};
    test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::started));
    EXPECT_FALSE(events.back().mic) << "no microphone was asked for";
    try {
        test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
        ADD_FAILURE() << "a second recording started";
    } catch (const HostChannelError& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("BUSY"));
    }
    test::waitForTask(service->cancel());
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::cancelled));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    service->setCallActive(true);
    try {
        test::waitForTask(service->start(true, QStringLiteral("room-1")));
        ADD_FAILURE() << "recording started during a call";
    } catch (const ScreenRecordingStartException& refused) {
        EXPECT_EQ(refused.failure(), ScreenRecordingStartFailure::inCall);
    }
}

TEST(GstScreenRecorderDesktop, AWaylandSessionIsKnownByItsPluginOrItsSessionType)
{
    using Desktop = GstScreenRecorderHost::Desktop;
    struct Case
    {
        const char* platform;
        const char* session;
        Desktop desktop;
    };
    const Case cases[] = {
        {"xcb", "x11", Desktop::x11},
        {"xcb", "", Desktop::x11},
        // XWayland: ximagesrc would read a black root window.
        {"xcb", "wayland", Desktop::wayland},
        {"wayland", "", Desktop::wayland},
        {"wayland-egl", "wayland", Desktop::wayland},
        {"offscreen", "", Desktop::none},
        {"minimal", "x11", Desktop::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GstScreenRecorderHost::desktopOf(QString::fromLatin1(c.platform), QString::fromLatin1(c.session)),
                  c.desktop)
            << c.platform << " / " << c.session;
}

// A host whose screens and chooser the test gives, on a fixed source; what the chooser was shown
// and what the app's start made of its answer.
class GstScreenRecorderPickerTest : public GstScreenRecorderHostTest
{
protected:
    void SetUp() override
    {
        GstScreenRecorderHostTest::SetUp();
        if (IsSkipped())
            return;
        GstScreenRecorderHost::Options options;
        options.desktop = GstScreenRecorderHost::Desktop::x11;
        options.displays = [this] { return displays; };
        options.chooseDisplay = [this](QList<RecordableDisplay> shown) -> QCoro::Task<std::optional<int>> {
            ++chooserShown;
            shownNames.clear();
            for (const RecordableDisplay& display : shown)
                shownNames << display.name;
            co_return answer;
        };
        host = std::make_unique<GstScreenRecorderHost>(channels, options);
        serve();
    }

    QList<RecordableDisplay> displays;
    std::optional<int> answer;
    int chooserShown = 0;
    QStringList shownNames;
};

TEST_F(GstScreenRecorderPickerTest, OneScreenIsRecordedWholeAndSeveralAreChosenAmong)
{
    const auto pick = [&] {
        return test::waitForTask(channels.invoke(QStringLiteral("tolvik/screenshare"),
                                                 QStringLiteral("showDisplayPicker"), Json()));
    };
    displays = {{QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080), {}}};
    EXPECT_EQ(pick(), Json(0));
    EXPECT_EQ(chooserShown, 0) << "one screen: nothing to ask";

    displays << RecordableDisplay{QStringLiteral("DP-2"), QRect(1920, 0, 2560, 1440), {}};
    answer = 1;
    EXPECT_EQ(pick(), Json(1));
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(shownNames, (QStringList{"HDMI-1", "DP-2"}));

    // Closed, or an answer outside what was shown: the app hears null and ends quietly.
    for (const std::optional<int> closed : {std::optional<int>(), std::optional<int>(2), std::optional<int>(-1)}) {
        answer = closed;
        EXPECT_TRUE(pick().is_null());
    }
    answer = std::nullopt;
    try {
        test::waitForTask(service->start(true, QStringLiteral("room-1")));
        ADD_FAILURE() << "a closed chooser started a recording";
    } catch (const ScreenRecordingStartException& refused) {
        EXPECT_EQ(refused.failure(), ScreenRecordingStartFailure::cancelled);
    }
    EXPECT_FALSE(host->isRecording());
}

TEST_F(GstScreenRecorderPickerTest, AScreenThatIsGoneByTheStartIsRefused)
{
    displays = {{QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080), {}}};
    const Json args{{"mic", false}, {"displayIndex", 3}, {"directory", dir.filePath(QStringLiteral("r")).toStdString()}};
    try {
        test::waitForTask(channels.invoke(QStringLiteral("tolvik/screen_recorder"), QStringLiteral("start"), args));
        ADD_FAILURE() << "started on a screen that is not there";
    } catch (const HostChannelError& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("INVALID_ARGUMENT"));
    }
    EXPECT_FALSE(host->isRecording());
}

// Wayland: the fake portal on a private bus answers the pick; the stream it hands over is read
// by a test source, as this machine has no PipeWire to read it from.
class GstScreenRecorderPortalTest : public GstScreenRecorderHostTest
{
protected:
    void SetUp() override
    {
        GstScreenRecorderHostTest::SetUp();
        if (IsSkipped())
            return;
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        registerFakeScreenCastTypes();
        QDBusConnection portalBus = bus.connect(QStringLiteral("recorder-portal"));
        portal = std::make_unique<FakeScreenCastPortal>(portalBus);
        ASSERT_TRUE(portalBus.registerObject(QString::fromLatin1(DesktopScreenCast::kPath), portal.get(),
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(DesktopScreenCast::kService)));
        makeHost(true);
    }
    void TearDown() override
    {
        host.reset();
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("recorder-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("recorder-client"));
    }

    void makeHost(bool testSource)
    {
        GstScreenRecorderHost::Options options;
        options.desktop = GstScreenRecorderHost::Desktop::wayland;
        options.audioSource = QString();
        const QString address = bus.address;
        options.screenCast = [address] {
            return std::make_unique<DesktopScreenCast>(
                QDBusConnection::connectToBus(address, QStringLiteral("recorder-client")));
        };
        if (testSource)
            options.portalSource = [this](const ScreenCastStream& stream) {
                readNode = stream.node;
                return QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240");
            };
        options.nowMs = [] { return qint64(1700000000555); };
        host.reset();
        host = std::make_unique<GstScreenRecorderHost>(channels, options);
        serve();
    }
    QStringList methods() const
    {
        QStringList out;
        for (const auto& call : portal->called)
            out << call.method;
        return out;
    }

    test::PrivateBus bus;
    std::unique_ptr<FakeScreenCastPortal> portal;
    std::optional<quint32> readNode;
};

TEST_F(GstScreenRecorderPortalTest, ThePortalsPickIsRecordedAndItsSessionEndsWithTheRecording)
{
    test::waitForTask(service->start(true, QStringLiteral("room-9")));
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::started));
    EXPECT_EQ(methods(), (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
    EXPECT_EQ(readNode, 42u) << "the stream the portal's dialog chose";
    EXPECT_EQ(portal->session.closes, 0) << "the share lasts while the recording runs";

    const QString file = screenRecordingsDirectory() + QStringLiteral("/screen_recording_1700000000555.mp4");
    ASSERT_TRUE(test::pumpUntil([&] { return QFileInfo(file).size() > 4096; }, 20000));
    test::waitForTask(service->stop());
    ASSERT_TRUE(waitFor(ScreenRecorderEvent::Kind::finished));
    ASSERT_TRUE(events.back().path);
    EXPECT_EQ(*events.back().path, file);
    EXPECT_EQ(events.back().roomId, QStringLiteral("room-9"));
    EXPECT_TRUE(test::pumpUntil([&] { return portal->session.closes == 1; }));
    QFile::remove(file);
}

TEST_F(GstScreenRecorderPortalTest, ACancelledOrRefusedDialogStartsNothing)
{
    struct Case
    {
        uint code;
        ScreenRecordingStartFailure failure;
    };
    for (const Case c : {Case{1, ScreenRecordingStartFailure::cancelled}, Case{2, ScreenRecordingStartFailure::permissionDenied}}) {
        SCOPED_TRACE(c.code);
        portal->called.clear();
        portal->codes[QStringLiteral("Start")] = c.code;
        try {
            test::waitForTask(service->start(true, QStringLiteral("room-9")));
            ADD_FAILURE() << "the recording started";
        } catch (const ScreenRecordingStartException& refused) {
            EXPECT_EQ(refused.failure(), c.failure);
        }
        EXPECT_EQ(methods(), (QStringList{"CreateSession", "SelectSources", "Start"}));
        EXPECT_FALSE(host->isRecording());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(GstScreenRecorderPortalTest, ARemoteThatIsNoPipeWireSocketIsRefusedAndItsShareEnds)
{
    makeHost(false); // pipewiresrc on the fake's remote, a pipe
    try {
        test::waitForTask(service->start(true, QStringLiteral("room-9")));
        ADD_FAILURE() << "recorded from a pipe";
    } catch (const ScreenRecordingStartException& refused) {
        EXPECT_EQ(refused.failure(), ScreenRecordingStartFailure::failed);
    }
    EXPECT_FALSE(host->isRecording());
    EXPECT_TRUE(test::pumpUntil([&] { return portal->session.closes == 1; }));
}

} // namespace gst_screen_recorder_host_test
} // namespace tolvik
