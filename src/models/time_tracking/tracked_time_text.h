#pragma once

#include "models/time_tracking/time_run.h"
#include "models/wallet/money_format.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// "paused 12m · 2 pauses".
QString formatPauseSummary(const TimeRun& run);

using MomentWriter = std::function<QString(Instant)>;
// What is wrong with a pause from `start` to `end` between `before` and `after`, or none.
// `now`: one reading of the caller's clock.
std::optional<QString> pauseProblem(const TimeEntry& before, const TimeEntry& after, const MomentWriter& writeMoment,
                                    Instant start, Instant end, Instant now);

// How a running entry is counted ("Terminal · ends itself after 15 idle minutes"), or none.
std::optional<QString> sourceLine(const TimeEntry& entry);
// "Today", "Yesterday" or "5/3" (month/day) for the local date of `moment` against `now`'s.
QString dayLabel(Instant moment, Instant now);
// What a run's time was shared with: "shared with your timer on Mac, 'Terminal'" or
// "overlaps another block".
QString sharedLabel(const std::vector<TimeSharer>& sharers);
// "Yesterday · 11:10 PM – Today · 12:40 AM", "Today · 9:00 AM–10:00 AM" or "Today · 9:00 AM – now".
QString runRangeText(const TimeRun& run, Instant now);

// The title of a tracked block: "Not work", "Unsorted", else its tasks' titles joined (a task the
// lookup does not know keeps its allocation's title).
using TaskTitleLookup = std::function<std::optional<QString>(const QString& taskId)>;
QString trackedBlockTitle(const TimeEntry& entry, const TaskTitleLookup& lookup);

} // namespace tolvik
