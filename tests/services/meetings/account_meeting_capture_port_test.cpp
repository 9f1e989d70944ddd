#include "services/meetings/account_meeting_capture_port.h"

#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_capture_host.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

class AccountMeetingCapturePortTest : public ::testing::Test
{
protected:
    std::unique_ptr<MeetingCaptureService> makeService(test::RecordingCaptureHost& host, const QString& userId)
    {
        MeetingCaptureQueueParts parts;
        parts.outbox = &outbox;
        parts.userId = userId;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.callHost = host.caller();
        return std::make_unique<MeetingCaptureService>(std::move(parts));
    }
    Json event(const char* method, Json arguments)
    {
        return test::waitForTask(channels.callApp(AccountMeetingCapturePort::kChannel, QString::fromUtf8(method),
                                                  std::move(arguments)));
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock;
    MeetingCaptureOutbox outbox{prefs, dir.filePath(QStringLiteral("MeetingRecordings")), clock};
    HostChannels channels;
};

} // namespace

// One port for the process; each signed-in account's service is bound in turn and hears the host.
TEST_F(AccountMeetingCapturePortTest, TheHostAndTheWindowReachTheBoundAccountsServiceOnly)
{
    AccountMeetingCapturePort port(channels);
    MeetingCapturePort::install(&port);
    EXPECT_TRUE(channels.hasAppHandler(AccountMeetingCapturePort::kChannel));
    EXPECT_EQ(event("captureStarted", Json{{"recordingId", "r0"}}), Json()) << "no account: dropped";
    EXPECT_FALSE(port.isCapturing());

    QStringList picks;
    int changes = 0;
    int inPerson = 0;
    MeetingCaptureHooks hooks;
    hooks.onRecordInPerson = [&inPerson] { ++inPerson; };
    hooks.onPickWorkspace = [&picks](QString recordingId) -> QCoro::Task<void> {
        picks.append(recordingId);
        co_return;
    };
    port.setHooks(std::move(hooks));
    port.setChangeListener([&changes] { ++changes; });
    port.setAvailable(true);

    test::RecordingCaptureHost adaHost;
    std::unique_ptr<MeetingCaptureService> ada = makeService(adaHost, QStringLiteral("ada"));
    port.bind(ada.get());
    ASSERT_TRUE(test::pumpUntil([&] { return !adaHost.callsTo(QStringLiteral("setCallServices")).isEmpty(); }));
    EXPECT_TRUE(ada->available()) << "availability set before the sign-in is handed on";
    EXPECT_EQ(adaHost.callsTo(QStringLiteral("setEnabled")).last().arguments, Json(true));

    const int before = changes;
    event("captureStarted", Json{{"recordingId", "r1"}, {"appName", "Zoom"}});
    EXPECT_TRUE(port.isCapturing());
    ASSERT_TRUE(port.currentRecording());
    EXPECT_EQ(port.currentRecording()->recordingId, QStringLiteral("r1"));
    EXPECT_GT(changes, before);

    MeetingCaptureService::stopCurrentSession();
    EXPECT_EQ(adaHost.callsTo(QStringLiteral("stopSession")).size(), 1);
    EXPECT_TRUE(ada->notices().handleNotificationTap(QStringLiteral("meeting_capture_pick:r1")));
    EXPECT_EQ(picks, QStringList{QStringLiteral("r1")});
    // The tray's "Record meeting" reaches the window's in-person flow through the service.
    ASSERT_TRUE(ada->onRecordInPerson);
    ada->onRecordInPerson();
    EXPECT_EQ(inPerson, 1);

    // The next account: the former one hears nothing more.
    test::RecordingCaptureHost boHost;
    std::unique_ptr<MeetingCaptureService> bo = makeService(boHost, QStringLiteral("bo"));
    port.bind(bo.get());
    EXPECT_FALSE(port.isCapturing());
    event("captureEnded", Json{{"recordingId", "r1"}});
    EXPECT_TRUE(ada->isCapturing());
    EXPECT_FALSE(ada->onChanged);
    EXPECT_FALSE(ada->onRecordInPerson);
    port.setAvailable(false);
    EXPECT_FALSE(bo->available());
    EXPECT_TRUE(ada->available());

    port.bind(nullptr);
    bo.reset();
    EXPECT_EQ(event("captureStarted", Json{{"recordingId", "r2"}}), Json());
    MeetingCapturePort::install(nullptr);
}

} // namespace tolvik
