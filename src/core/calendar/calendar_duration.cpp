#include "core/calendar/calendar_duration.h"

#include "utils/time/iso_time.h"

#include <QDateTime>

namespace tolvik {

QString formatDuration(std::chrono::microseconds duration)
{
    const qint64 seconds = duration.count() / 1'000'000;
    // Halves away from zero: 30 s is a minute.
    const qint64 minutes = seconds > 0 ? (seconds + 30) / 60 : 0;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes / 60) + QStringLiteral("h ")
        + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) + QLatin1Char('m');
}

QString shortTime(Instant instant)
{
    const QTime time = toLocalDateTime(instant).time();
    const int hour = ((time.hour() + 11) % 12) + 1;
    if (time.minute() == 0)
        return QString::number(hour);
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace tolvik
