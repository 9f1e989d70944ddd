#include "core/formatting/tracked_time_format.h"

namespace tolvik {

QString formatTrackedDuration(qint64 minutes)
{
    const qint64 m = qMax<qint64>(0, minutes);
    if (m < 60)
        return QStringLiteral("%1m").arg(m);
    if (m % 60 == 0)
        return QStringLiteral("%1h").arg(m / 60);
    return QStringLiteral("%1h %2m").arg(m / 60).arg(m % 60);
}

} // namespace tolvik
