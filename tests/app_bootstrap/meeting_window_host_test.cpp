#include "app_bootstrap/window/meeting_window_host.h"

#include "platform/host_channels.h"
#include "platform/linux/linux_meeting_window.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace tolvik {

namespace {

QStringList* meetingWindowLogSink = nullptr;

void meetingWindowLogHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (meetingWindowLogSink)
        meetingWindowLogSink->append(text);
}

} // namespace

class MeetingWindowHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(1200, 780);
        channels.setHandler(MeetingWindowHost::kChannel, [this](QString method, Json) -> QCoro::Task<Json> {
            calls.append(method);
            if (failing.contains(method))
                throw HostChannelError(QStringLiteral("refused"), QStringLiteral("no window manager"));
            // The window shrinks a few turns later, as a window manager answers.
            if (method == u"enter" && shrinks)
                QTimer::singleShot(0, &view, [this] { QTimer::singleShot(0, &view, [this] { view.resize(390, 700); }); });
            co_return Json(true);
        });
        MeetingLiveService::Parts parts;
        parts.capture = &capture;
        parts.clock = &clock;
        parts.scheduler = &clock;
        live = std::make_unique<MeetingLiveService>(std::move(parts));
        capture.onOpenRoom = [this](const QString& roomId, const std::optional<QString>& threadId) {
            opened.append({roomId + threadId.value_or(QString()), view.width(), calls.size()});
        };
        LiveCapture recording;
        recording.recordingId = QStringLiteral("r1");
        recording.roomId = QStringLiteral("room1");
        capture.setLiveCapture(recording);
        host = std::make_unique<MeetingWindowHost>(&view, channels);
        host->bind(live.get(), &capture);
    }

    void TearDown() override
    {
        host.reset(); // its "exit" on the way out is still recorded
        meetingWindowLogSink = nullptr;
    }

    bool settle() { return test::pumpUntil([this] { return !host->busy(); }); }

    struct Opened
    {
        QString home;
        int widthThen = 0;
        qsizetype callsBefore = 0;
    };

    test::FakeClock clock;
    QWidget view;
    HostChannels channels;
    MeetingCaptureService capture;
    std::unique_ptr<MeetingLiveService> live;
    std::unique_ptr<MeetingWindowHost> host;
    QStringList calls;
    QSet<QString> failing;
    bool shrinks = true;
    QList<Opened> opened;
};

TEST_F(MeetingWindowHostTest, ShowingTheMeetingEntersOpensTheRoomNarrowThenReveals)
{
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("reveal")); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("enter"), QStringLiteral("reveal")}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].home, u"room1");
    EXPECT_LT(opened[0].widthThen, MeetingWindowHost::kPhoneWidth);
    EXPECT_EQ(opened[0].callsBefore, 1); // after "enter", before "reveal"
    EXPECT_TRUE(host->entered());
    EXPECT_TRUE(live->showsHome(QStringLiteral("room1"), std::nullopt));
}

TEST_F(MeetingWindowHostTest, AWindowThatStaysWideOpensTheRoomAfterThirtyFrames)
{
    shrinks = false;
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("reveal")); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].widthThen, 1200);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("enter"), QStringLiteral("reveal")}));
}

TEST_F(MeetingWindowHostTest, ClosedDuringARecordingWaitsForItsEnd)
{
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("reveal")); }));
    ASSERT_TRUE(settle());
    test::waitForTask(channels.callApp(MeetingWindowHost::kChannel, QStringLiteral("closed"), Json::object()));
    EXPECT_TRUE(host->closedWhileRecording());
    EXPECT_TRUE(live->smallWindow());
    test::drainEvents();
    EXPECT_FALSE(calls.contains(QStringLiteral("exit")));

    capture.setLiveCapture(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("exit")); }));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(live->smallWindow());
    EXPECT_FALSE(host->entered());
}

TEST_F(MeetingWindowHostTest, ClosedWithoutARecordingExitsAtOnce)
{
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("reveal")); }));
    ASSERT_TRUE(settle());
    capture.setLiveCapture(std::nullopt);
    test::waitForTask(channels.callApp(MeetingWindowHost::kChannel, QStringLiteral("closed"), Json::object()));
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("exit")); }));
    EXPECT_FALSE(live->smallWindow());
}

TEST_F(MeetingWindowHostTest, AFailingEnterLeavesTheFullWindow)
{
    QStringList lines;
    meetingWindowLogSink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(meetingWindowLogHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("tolvik.debug.debug=true"));
    failing.insert(QStringLiteral("enter"));
    capture.openMeeting(false);
    const bool off = test::pumpUntil([this] { return !live->smallWindow(); });
    ASSERT_TRUE(settle());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(off);
    EXPECT_EQ(lines.filter(QStringLiteral("[MeetingWindow] enter failed: ")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("[MeetingWindow] enter failed: ")).value(0).contains(u"no window manager"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("enter")});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(host->entered());
}

TEST_F(MeetingWindowHostTest, ARefusedExitIsTriedAgainAFewTimesOnLaterChanges)
{
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.contains(QStringLiteral("reveal")); }));
    ASSERT_TRUE(settle());
    failing.insert(QStringLiteral("exit"));
    live->setSmallWindow(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.count(QStringLiteral("exit")) == 1; }));
    ASSERT_TRUE(settle());
    for (int change = 0; change < 5; ++change) {
        LiveCapture next = *capture.liveCapture();
        next.title = QString::number(change);
        capture.setLiveCapture(next);
        ASSERT_TRUE(settle());
        test::drainEvents();
    }
    EXPECT_EQ(calls.count(QStringLiteral("exit")), 1 + MeetingWindowHost::kExitRetries);
    EXPECT_TRUE(host->entered());

    // Wanted again, then not: the next exit is the first of its own tries and goes through.
    failing.clear();
    capture.openMeeting(false);
    ASSERT_TRUE(test::pumpUntil([this] { return calls.count(QStringLiteral("reveal")) == 2; }));
    ASSERT_TRUE(settle());
    live->setSmallWindow(false);
    ASSERT_TRUE(test::pumpUntil([this] { return !host->entered(); }));
}

TEST(LinuxMeetingWindowTest, EntersSmallOnTopAndGivesTheWindowBack)
{
    HostChannels channels;
    QWidget window;
    window.resize(1200, 780);
    window.show();
    LinuxMeetingWindow host(channels, meetingWindowOver(&window));
    ASSERT_NE(window.windowHandle(), nullptr);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(test::waitForTask(channels.invoke(LinuxMeetingWindow::kChannel, QStringLiteral("enter"), Json())), Json(true));
    EXPECT_TRUE(host.isSmall());
    // The window system answers the new size later.
    EXPECT_TRUE(test::pumpUntil([&window] { return window.size() == LinuxMeetingWindow::kSmallSize; }));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowHandle()->property(LinuxMeetingWindow::kSmallProperty).toBool());

    // Closing the small window is told to the app, and the window stays.
    QStringList told;
    channels.setAppHandler(LinuxMeetingWindow::kChannel, [&told](QString method, Json) -> QCoro::Task<Json> {
        told.append(method);
        co_return Json();
    });
    QCloseEvent close; // as the window manager sends it
    QCoreApplication::sendEvent(window.windowHandle(), &close);
    EXPECT_EQ(told, QStringList{QStringLiteral("closed")});
    EXPECT_TRUE(window.isVisible());

    EXPECT_EQ(test::waitForTask(channels.invoke(LinuxMeetingWindow::kChannel, QStringLiteral("exit"), Json())), Json(true));
    EXPECT_FALSE(host.isSmall());
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_TRUE(test::pumpUntil([&window] { return window.size() == QSize(1200, 780); }));
    EXPECT_FALSE(window.windowHandle()->property(LinuxMeetingWindow::kSmallProperty).toBool());
    EXPECT_EQ(test::waitForTask(channels.invoke(LinuxMeetingWindow::kChannel, QStringLiteral("reveal"), Json())), Json(true));
}

} // namespace tolvik
