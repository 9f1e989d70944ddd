#include "utils/format/clock_format.h"

namespace tolvik {

QString formatClock(qint64 seconds)
{
    const qint64 total = qMax<qint64>(0, seconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const QString secs = QString::number(total % 60).rightJustified(2, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char(':') + secs;
    return QString::number(hours) + QLatin1Char(':') + QString::number(minutes).rightJustified(2, QLatin1Char('0'))
        + QLatin1Char(':') + secs;
}

} // namespace tolvik
