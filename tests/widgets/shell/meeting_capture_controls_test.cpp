#include "providers/meetings/meeting_capture_controls.h"

#include "services/meetings/meeting_capture_port.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

namespace tolvik {
namespace {

class ControlsCaptureFake final : public MeetingCapturePort
{
public:
    void setHooks(MeetingCaptureHooks) override {}
    void setAvailable(bool) override {}
    void setNeverRecord(const QSet<QString>&) override {}
    void meetingEnded(const QString&) override {}
    void teammateStartedRecording() override {}
    void attachNotices(NoticeLookups) override {}
    void refreshNotices() override {}
    bool holdsOffer() const override { return false; }
    std::optional<CaptureRecordingPlace> currentRecording() const override { return std::nullopt; }
    bool liveNotesHome() const override { return false; }
    bool showsHome(const QString&, const std::optional<QString>&) const override { return false; }
    void setHomeShown(bool) override {}
    void setStartCardAvailable(bool) override {}
    void setRemindBefore(bool) override {}
    void rearmReminder() override {}
    void setChangeListener(std::function<void()>) override {}
    QCoro::Task<bool> hasPendingCapture(QString) override { co_return false; }
    QCoro::Task<void> showWorkspacePicker(QString, QWidget*) override { co_return; }
    void recordMeetingInPerson(QWidget* context) override { calls.append(context ? "in person" : "in person nowhere"); }
    void pickOfferRoom(QWidget*) override {}
    bool isCapturing() const override { return capturing; }
    void stopCurrentSession() override
    {
        calls.append("stop");
        capturing = false;
    }
    QCoro::Task<void> pickRecordingToUpload() override
    {
        calls.append("upload");
        if (refuseUpload)
            throw std::runtime_error("no such file");
        co_return;
    }

    bool capturing = false;
    bool refuseUpload = false;
    QStringList calls;
};

struct InstalledCaptureScope
{
    explicit InstalledCaptureScope(MeetingCapturePort* port) : before(MeetingCapturePort::installed())
    {
        MeetingCapturePort::install(port);
    }
    ~InstalledCaptureScope() { MeetingCapturePort::install(before); }

    MeetingCapturePort* before;
};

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
        test::waitForTask(MeetingCaptureControls::pickRecordingToUpload());
        capture.refuseUpload = true;
        EXPECT_THROW(test::waitForTask(MeetingCaptureControls::pickRecordingToUpload()), std::runtime_error);
        EXPECT_EQ(capture.calls, (QStringList{"stop", "in person", "upload", "upload"}));
    }
    const InstalledCaptureScope none(nullptr);
    capture.capturing = true;
    EXPECT_FALSE(MeetingCaptureControls::isCapturing()); // uninstalled: no longer heard
}

} // namespace
} // namespace tolvik
