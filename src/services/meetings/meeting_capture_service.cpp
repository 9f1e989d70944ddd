#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "core/links/desktop_links.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_port.h"
#include "models/meeting_capture/speaking_span.h"
#include "utils/logging/logging.h"

#include <QUrl>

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

bool MeetingCaptureNotices::handlesPayload(const QString& payload)
{
    return payload.startsWith(QLatin1String("meeting_capture_pick:")) || payload == u"meeting_capture_add_extension";
}

bool MeetingCaptureNotices::handleNotificationTap(const QString& payload)
{
    if (!handlesPayload(payload))
        return false;
    Q_EMIT _s.notificationTapped(payload);
    if (payload.startsWith(kPickPayloadPrefix)) {
        if (onPickCapture)
            onPickCapture(payload.mid(kPickPayloadPrefix.size()));
        return true;
    }
    // The page comes from the configuration: only a web address is opened, never another scheme.
    const std::optional<QString> page = _s._parts.extensionUrl ? _s._parts.extensionUrl() : AppConstants::chromeExtensionUrl();
    if (!page || page->isEmpty())
        return true;
    if (!isHttpAddress(QUrl(page->trimmed(), QUrl::StrictMode))) {
        logWarning("meeting_capture", QStringLiteral("the extension page is not a web address"));
        return true;
    }
    if (_s._parts.openWebLink)
        _s._parts.openWebLink(page->trimmed());
    else
        openWebLink(page->trimmed());
    return true;
}

} // namespace tolvik
