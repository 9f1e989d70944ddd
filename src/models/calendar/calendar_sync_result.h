#pragma once

#include "utils/json/json_fwd.h"

namespace tolvik {

// What a sync of calendar events into tasks answered.
struct CalendarSyncResult
{
    int tasksCreated = 0;
    int eventsSkipped = 0;
    // "tasks_created" and "events_skipped", each 0 when absent or not a whole number; never throws.
    static CalendarSyncResult fromJson(const Json& answer);
    bool operator==(const CalendarSyncResult&) const = default;
};

} // namespace tolvik
