#include "services/meetings/meeting_capture_service.h"

namespace tolvik {

MeetingCaptureService& MeetingCaptureService::instance()
{
    static MeetingCaptureService service;
    return service;
}

bool MeetingCaptureService::handlesPayload(const QString& payload)
{
    return payload.startsWith(QLatin1String("meeting_capture_pick:")) || payload == u"meeting_capture_add_extension";
}

bool MeetingCaptureService::handleNotificationTap(const QString& payload)
{
    if (!handlesPayload(payload))
        return false;
    Q_EMIT notificationTapped(payload);
    return true;
}

} // namespace tolvik
