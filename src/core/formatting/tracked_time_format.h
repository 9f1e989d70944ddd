#pragma once

#include "utils/time/instant.h"

#include <QString>
#include <QTime>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tolvik {

// Tracked minutes as the time chips show them: "45m", "2h", "2h 5m" (negative reads as 0).
QString formatTrackedDuration(qint64 minutes);
// Rounded to cents, half away from zero as the decimal reads: 1.005 gives 1.01 although the
// double lies just below it.
double roundTrackedCents(double value);
// Seconds the tracker counted, in whole minutes rounded half up; "<1m" under a minute.
QString formatTrackerSeconds(qint64 seconds);
// The tracker's clock, "1:05:09"; a negative count reads as 0.
QString formatTrackerClock(qint64 seconds);
// "1.5×", "2×": rounded to two decimals, no locale.
QString formatMultiplier(double value);
// A time of day in the locale's short form, always to the minute: "9:05 AM", "09:05" (a locale
// whose short form counts seconds, as C's does, loses them).
QString formatTrackedTimeOfDay(QTime time);
// The time of day in the locale's short form; another day's moment leads with its month and day.
QString formatTrackedMoment(Instant moment, Instant now);

// The longest duration a person can type: a year of minutes.
inline constexpr qint64 kMaxTypedDurationMinutes = 366LL * 24 * 60;
// Whole minutes above 0 from "1:30", "1h 30m", "1.5h", "90", "1 hour 30 minutes"; none otherwise,
// and none past kMaxTypedDurationMinutes.
std::optional<qint64> parseTrackedDuration(const QString& text);
// Minutes after midnight from "2:57 pm", "1457", "9", "12am"; none otherwise.
std::optional<qint64> parseTimeOfDay(const QString& text);
// The local moments of a typed pause on the local day of `day`; an end before the start is on
// the next day.
std::optional<std::pair<Instant, Instant>> resolvePauseTimes(Instant day, const QString& startText,
                                                             const QString& endText);

} // namespace tolvik
