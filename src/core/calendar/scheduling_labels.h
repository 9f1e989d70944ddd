#pragma once

#include "core/text/display_names.h"
#include "utils/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The text forms every scheduling surface shares, in the current locale. Ranges are joined by
// " – " (space, en dash, space).
namespace tolvik {

// Local time, the locale's hour and minute ("jm": 9:00 AM).
QString clockLabel(Instant at);
// Local time on a 12-hour clock without the day period ("h:mm": 9:00).
QString shortClockLabel(Instant at);
// Local short weekday, day and short month ("EEE d MMM": Thu 5 Mar).
QString dayMonthLabel(Instant at);
// The short weekday of the instant in UTC, its own zone ("E").
QString weekdayLabel(Instant at);
// The short weekday of a calendar date, as written.
QString weekdayLabel(QDate date);
// The short weekday in local time (a meeting's own day).
QString localWeekdayLabel(Instant at);
QString timeRangeLabel(Instant start, Instant end);
// dayMonthLabel of the start, ", " and the time range.
QString whenLabel(Instant start, Instant end);
// "45 min", "90 min"; whole hours "1 hr", "2 hr".
QString durationLabel(int minutes);
// Two calendar dates as one range: "Mar 5, 2026", "Mar 5 – 9, 2026", "Mar 30 – Apr 3, 2026",
// "Dec 29, 2025 – Jan 2, 2026".
QString rangeLabel(QDate first, QDate last);
// joinNames ("", "Ann", "Ann and Bo", "Ann, Bo and Cy") is core/text/display_names.h's.
// The booked box's line about who was mailed an invite, the organiser counted.
QString invitesSentLabel(int attendees);

} // namespace tolvik
