#include "services/meetings/meeting_capture_service.h"

#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_port.h"
#include "models/meeting_capture/speaking_span.h"

namespace tolvik {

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

void MeetingCaptureService::noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans)
{
    if (spans.isEmpty())
        return;
    if (MeetingCapturePort* port = MeetingCapturePort::installed())
        port->noteSpeaking(meetingUrl, spans);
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
    if (payload.startsWith(kPickPayloadPrefix) && onPickCapture)
        onPickCapture(payload.mid(kPickPayloadPrefix.size()));
    return true;
}

} // namespace tolvik
