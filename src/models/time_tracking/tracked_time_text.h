#pragma once

#include "models/time_tracking/time_run.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Credits rounded to cents: no decimals when whole, two otherwise, after the credits mark.
QString formatMoney(double amount);
QString formatRate(double ratePerHour);
// "paused 12m · 2 pauses".
QString formatPauseSummary(const TimeRun& run);

using MomentWriter = std::function<QString(Instant)>;
// What is wrong with a pause from `start` to `end` between `before` and `after`, or none.
// `now`: one reading of the caller's clock.
std::optional<QString> pauseProblem(const TimeEntry& before, const TimeEntry& after, const MomentWriter& writeMoment,
                                    Instant start, Instant end, Instant now);

} // namespace tolvik
