#include "providers/meetings/meeting_capture_controls.h"

#include "services/meetings/meeting_capture_port.h"
#include "support/fakes/fake_meeting_capture_port.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

namespace tolvik {
namespace {

using ControlsCaptureFake = test::FakeMeetingCapturePort;
using InstalledCaptureScope = test::InstalledMeetingCapture;



TEST(MeetingCaptureControlsTest, BeforeCaptureIsInstalledNothingRecordsAndEveryStepDoesNothing)
{
    const InstalledCaptureScope none(nullptr);
    QWidget context;
    EXPECT_FALSE(MeetingCaptureControls::isCapturing());
    MeetingCaptureControls::stop();
    MeetingCaptureControls::recordInPerson(&context);
    EXPECT_NO_THROW(test::waitForTask(MeetingCaptureControls::pickRecordingToUpload()));
}

TEST(MeetingCaptureControlsTest, EachStepReachesTheCaptureInstalledAtTheTimeOfTheCall)
{
    ControlsCaptureFake capture;
    QWidget context;
    {
        const InstalledCaptureScope installed(&capture);
        capture.capturing = true;
        EXPECT_TRUE(MeetingCaptureControls::isCapturing());
        MeetingCaptureControls::stop();
        EXPECT_FALSE(MeetingCaptureControls::isCapturing());
        MeetingCaptureControls::recordInPerson(&context);
        MeetingCaptureControls::recordInPerson(nullptr); // no window to ask over: nothing asked
        MeetingCaptureControls::recordInPerson(&context, QStringLiteral("m1"), QStringLiteral("Standup"));
        test::waitForTask(MeetingCaptureControls::pickRecordingToUpload());
        capture.refuseUpload = true;
        EXPECT_THROW(test::waitForTask(MeetingCaptureControls::pickRecordingToUpload()), std::runtime_error);
        EXPECT_EQ(capture.calls, (QStringList{"stop", "in person", "in person m1 \"Standup\"", "upload", "upload"}));
    }
    const InstalledCaptureScope none(nullptr);
    capture.capturing = true;
    EXPECT_FALSE(MeetingCaptureControls::isCapturing()); // uninstalled: no longer heard
}

} // namespace
} // namespace tolvik
