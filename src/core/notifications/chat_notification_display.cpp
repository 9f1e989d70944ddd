#include "core/notifications/chat_notification_display.h"

namespace tolvik {

QString ChatNotificationDisplay::mediaLabel(const QString& mediaType)
{
    const QString type = mediaType.toLower();
    if (type == u"image")
        return QStringLiteral("📷 Photo");
    if (type == u"video")
        return QStringLiteral("🎥 Video");
    if (type == u"audio" || type == u"voice")
        return QStringLiteral("🎤 Voice message");
    if (type == u"poll")
        return QStringLiteral("📊 Poll");
    return QStringLiteral("📎 Attachment");
}

bool isLiveEnoughToNotify(Instant createdAt, Instant listeningStart, Instant now)
{
    constexpr qint64 kSlackMs = 30'000;
    if (createdAt < listeningStart.plusMillis(-kSlackMs))
        return false;
    return !(createdAt > now.plusMillis(kSlackMs));
}

} // namespace tolvik
