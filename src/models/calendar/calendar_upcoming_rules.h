#pragma once

#include "models/calendar/calendar_item.h"
#include "models/calendar/scheduling_records.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The rules the upcoming sidebar and the event panel share. Pure: times are passed in; local
// times are those of localTimeZone().

// Where a meeting is joined: an outside http(s) address with a host (trimmed), else for a meeting
// of our own that is scheduled or started and has a code, "/meet/" and the code as one segment.
// Only meetings have one. Any other scheme counts as no link, so nothing else reaches the desktop.
std::optional<QString> meetingJoinLink(const CalendarItem& item);
// An outside address (it has a scheme) rather than an in-app route.
bool isOutsideJoinLink(const QString& link);

// The entry's reference in the hidden-busy set: a scheduled or started meeting ("meeting"), a due
// task of our own with a start ("task"); none for anything else.
std::optional<HiddenBusyBlock> busyRefOf(const CalendarItem& item);

// "Thu 5 Mar, 9:00 AM – 10:00 AM" for an entry with a span (a missing end is `now`); otherwise its
// first whole day (or now's) and ", all day".
QString calendarEventWhen(const CalendarItem& item, Instant now);

// One day of the upcoming list: "Today", "Tomorrow" or "Wed, Jun 5".
struct CalendarDayGroup
{
    QString key; // the local date, "yyyy-MM-dd"
    QString label;
    bool today = false;
    QList<CalendarItem> items; // in the upcoming list's order
    bool operator==(const CalendarDayGroup&) const = default;
};

// The entries by day: an entry's day is its first whole day, else the local date of its start;
// a day before today's counts as today. Days in date order, entries in the given order.
QList<CalendarDayGroup> groupUpcomingByDay(const QList<CalendarItem>& entries, Instant today);

// The local time on a 12-hour clock: "12:05 AM", "9:30 AM", "12:00 PM", "6:00 PM".
QString upcomingClockText(Instant at);

} // namespace tolvik
