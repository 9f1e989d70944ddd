#pragma once

#include "models/time_tracking/time_run.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

// One local day of the user's week.
struct MyWeekDay
{
    std::vector<TimeRun> runs; // the listed parts of runs, by the start of their first entry
    Instant date;              // local midnight
    qint64 minutes = 0;        // sorted and unsorted
    qint64 unsortedMinutes = 0;
    std::vector<TimeEntry> entries; // every entry of the day, agent entries too, by start
};

using WeekEntryKeep = std::function<bool(const TimeEntry& entry)>;

// The seven days from `monday`: candidates and refused entries dropped, runs split by the local
// day their entries start (an entry counts wholly on that day), a paused timer run listed only
// once it can no longer be resumed. `now`: one reading of the caller's clock.
std::vector<MyWeekDay> myWeekDays(const std::vector<TimeEntry>& entries, Instant monday, const WeekEntryKeep& keep,
                                  Instant now);

// The day whose blocks show: the chosen one, else today within the week, else the latest day
// with entries, else the Monday.
Instant shownWeekDay(const std::vector<MyWeekDay>& days, std::optional<Instant> chosen, Instant now);

// "Monday 3 March".
QString longWeekDay(Instant day);

} // namespace tolvik
