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

namespace {

// This host's wording of where system audio and browser recording are allowed.
const QString kCaptureNoticeAudioSettings = QStringLiteral("your sound settings");
const QString kCaptureNoticeBrowserLimit = QStringLiteral("Browser meetings are recorded only in an X11 session.");

} // namespace

MeetingCaptureNotices::MeetingCaptureNotices(const MeetingCaptureQueueParts& parts, Hooks hooks)
    : _parts(parts), _hooks(std::move(hooks))
{
}

void MeetingCaptureNotices::warnNoAudio(const std::optional<QString>& recordingId, const QString& appName)
{
    if (recordingId && recordingId == _noAudioWarned)
        return;
    _noAudioWarned = recordingId;
    show(kNoAudioNoticeId, QStringLiteral("Tolvik can't hear the call"),
         QStringLiteral("Nothing from ") + appName
             + QStringLiteral(" for a minute. If people are talking, check that Tolvik may record system audio in ")
             + kCaptureNoticeAudioSettings + QLatin1Char('.'));
}

void MeetingCaptureNotices::warnBrowserUnrecorded(const QString& appName)
{
    if (std::exchange(_accessibilityWarned, true))
        return;
    show(kBrowserNoticeId, QStringLiteral("Tolvik did not record ") + appName,
         QStringLiteral("Tolvik can't tell which tab is using the microphone, so it records no browser meeting. ")
             + kCaptureNoticeBrowserLimit);
}

bool MeetingCaptureNotices::handlesPayload(const QString& payload)
{
    return payload.startsWith(QLatin1String("meeting_capture_pick:")) || payload == u"meeting_capture_add_extension";
}

bool MeetingCaptureNotices::handleNotificationTap(const QString& payload)
{
    if (!handlesPayload(payload))
        return false;
    if (_hooks.tapped)
        _hooks.tapped(payload);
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

} // namespace tolvik
