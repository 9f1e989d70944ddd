#include "providers/meetings/meeting_capture_controls.h"

#include "services/meetings/meeting_capture_port.h"

namespace tolvik {

bool MeetingCaptureControls::isCapturing()
{
    MeetingCapturePort* capture = MeetingCapturePort::installed();
    return capture && capture->isCapturing();
}

void MeetingCaptureControls::stop()
{
    if (MeetingCapturePort* capture = MeetingCapturePort::installed())
        capture->stopCurrentSession();
}

void MeetingCaptureControls::recordInPerson(QWidget* context, std::optional<QString> meetingId, std::optional<QString> title)
{
    if (MeetingCapturePort* capture = MeetingCapturePort::installed(); capture && context)
        capture->recordMeetingInPerson(context, std::move(meetingId), std::move(title));
}

QCoro::Task<void> MeetingCaptureControls::pickRecordingToUpload()
{
    MeetingCapturePort* capture = MeetingCapturePort::installed();
    if (!capture)
        co_return;
    auto pick = capture->pickRecordingToUpload();
    co_await std::move(pick);
}

} // namespace tolvik
