#include "services/meetings/meeting_capture_service.h"

#include "core/config/app_constants.h"
#include "core/links/desktop_links.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_port.h"
#include "models/meeting_capture/speaking_span.h"
#include "utils/logging/logging.h"

#include <QUrl>

#include <utility>

namespace tolvik {

namespace {

// This host's wording of where system audio and browser recording are allowed.
const QString kCaptureHostAudioSettings = QStringLiteral("your sound settings");
const QString kCaptureHostBrowserLimit = QStringLiteral("Browser meetings are recorded only in an X11 session.");

} // namespace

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
    const std::optional<QString> page = _parts.extensionUrl ? _parts.extensionUrl() : AppConstants::chromeExtensionUrl();
    if (!page || page->isEmpty())
        return true;
    if (!isHttpAddress(QUrl(page->trimmed(), QUrl::StrictMode))) {
        logWarning("meeting_capture", QStringLiteral("the extension page is not a web address"));
        return true;
    }
    if (_parts.openWebLink)
        _parts.openWebLink(page->trimmed());
    else
        openWebLink(page->trimmed());
    return true;
}

void MeetingCaptureNotices::warnNoAudio(const std::optional<QString>& recordingId, const QString& appName)
{
    if (recordingId && recordingId == _noAudioWarned)
        return;
    _noAudioWarned = recordingId;
    show(kNoAudioNoticeId, QStringLiteral("Tolvik can't hear the call"),
         QStringLiteral("Nothing from ") + appName
             + QStringLiteral(" for a minute. If people are talking, check that Tolvik may record system audio in ")
             + kCaptureHostAudioSettings + QLatin1Char('.'));
}

void MeetingCaptureNotices::warnBrowserNeedsAccessibility(const QString& appName)
{
    if (std::exchange(_accessibilityWarned, true))
        return;
    show(kBrowserNoticeId, QStringLiteral("Tolvik did not record ") + appName,
         QStringLiteral("Tolvik can't tell which tab is using the microphone, so it records no browser meeting. ")
             + kCaptureHostBrowserLimit);
}

} // namespace tolvik
