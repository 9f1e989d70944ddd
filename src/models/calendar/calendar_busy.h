#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/availability.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A colleague picked under "Meet with" (user id and display name).
struct CalendarMeetWithPerson
{
    QString id;
    QString name;
    bool operator==(const CalendarMeetWithPerson&) const = default;
};

// Busy time of the "Meet with" people; names in the order the people were chosen.
struct CalendarBusyBlock
{
    Instant start;
    Instant end;
    QStringList names;
    bool operator==(const CalendarBusyBlock&) const = default;
};

inline size_t qHash(const CalendarBusyBlock& block, size_t seed = 0)
{
    return qHashMulti(seed, block.start.micros(), block.end.micros(), block.names);
}

struct CalendarBusyAnswer
{
    QList<CalendarBusyBlock> blocks;
    std::optional<QString> error;
    bool loading = false;
    QStringList notShared; // colleagues without a shared calendar, by name
    bool operator==(const CalendarBusyAnswer&) const = default;
};

// None when nobody is chosen or the mode shows no time grid (month, agenda).
std::optional<AvailabilityQuery> meetWithQuery(const QList<CalendarMeetWithPerson>& people, CalendarViewMode mode,
                                               Instant anchor);

// Adjacent or overlapping slots with the same busy people merge into one block; the user and
// unknown keys never count.
QList<CalendarBusyBlock> busyBlocksFrom(const Availability& availability, const QList<CalendarMeetWithPerson>& chosen);

// The colleagues of the answer who share no calendar ("Someone" when no name is known).
QStringList notSharedNames(const Availability& availability, const QList<CalendarMeetWithPerson>& chosen);

} // namespace tolvik
