#pragma once

#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

// The short English time texts of the conversation screens and of list rows.
// Everything is read in the local zone (localTimeZone()); the current time is
// always passed in, so these stay pure.

enum class RelativeTimeStyle {
    suffixed, // "5m ago", "3h ago", "2d ago", then "Mar 7"
    compact,  // "5m", "3h", "Yesterday", "Tue", then "Mar 7"
    clock,    // "14:05" today, "Tue" this week, then "Mar 7"
};
// In each style a date of another year than now's carries it: "Mar 7, 2024".

// "12:05 AM": 12-hour clock, no leading zero.
QString messageTimeOfDay(Instant instant);

QString formatRelativeTime(Instant instant, Instant now, RelativeTimeStyle style = RelativeTimeStyle::suffixed);

// "about 1 hour ago", "in 3 days": the distance in words from `reference`.
// A change of the local UTC offset between the two is taken out first, so a
// day across a daylight-saving change still reads as a day.
QString formatTimeDistance(Instant instant, Instant reference);

} // namespace tolvik
