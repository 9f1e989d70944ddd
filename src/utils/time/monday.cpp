#include "utils/time/monday.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

namespace tolvik {

Instant mondayOf(Instant time)
{
    const QTimeZone zone = localTimeZone();
    const QDate day = toDateTime(time, zone).date();
    const QDateTime midnight(day.addDays(1 - day.dayOfWeek()), QTime(0, 0), zone);
    return instantFromDateTime(midnight).value_or(time);
}

} // namespace tolvik
