#include "utils/format/relative_time.h"

#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

namespace tolvik {

QString formatRelativeTime(Instant at, Instant now)
{
    const qint64 seconds = now.microsSince(at) / 1'000'000;
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    if (seconds / 86400 <= 6)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = toLocalDateTime(at).date();
    return QString::fromLatin1(months[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

QString formatRelativeTime(Instant at)
{
    return formatRelativeTime(at, Clock::instance().now());
}

} // namespace tolvik
