#include "services/meetings/meeting_capture_service.h"

#include "services/meetings/meeting_capture_port.h"

namespace tolvik {

MeetingCaptureService& MeetingCaptureService::instance()
{
    static MeetingCaptureService service;
    return service;
}

void MeetingCaptureService::setLiveCapture(std::optional<LiveCapture> capture)
{
    if (_live == capture)
        return;
    _live = std::move(capture);
    Q_EMIT liveCaptureChanged();
}

void MeetingCaptureService::stopCurrentSession()
{
    if (MeetingCapturePort* port = MeetingCapturePort::installed())
        port->stopCurrentSession();
}

} // namespace tolvik
