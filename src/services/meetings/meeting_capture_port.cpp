#include "services/meetings/meeting_capture_port.h"

namespace tolvik {
namespace {

MeetingCapturePort*& meetingCapturePortSlot()
{
    static MeetingCapturePort* port = nullptr;
    return port;
}

} // namespace

MeetingCapturePort* MeetingCapturePort::installed()
{
    return meetingCapturePortSlot();
}

void MeetingCapturePort::install(MeetingCapturePort* port)
{
    meetingCapturePortSlot() = port;
}

} // namespace tolvik
