#include "models/cycles/cycle_dates.h"

#include "models/cycles/cycle.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <array>

namespace tolvik {

QString formatCycleDay(Instant moment)
{
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = toLocalDateTime(moment).date();
    if (!day.isValid())
        return QString();
    return QString::fromLatin1(kMonths[static_cast<size_t>(day.month() - 1)]) + QLatin1Char(' ') +
           QString::number(day.day());
}

QString cycleDateRange(const Cycle& cycle)
{
    return formatCycleDay(cycle.startsAt) + QStringLiteral(" \u2013 ") + formatCycleDay(cycle.endsAt);
}

} // namespace tolvik
