#include "models/calendar/calendar_sync_result.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

CalendarSyncResult CalendarSyncResult::fromJson(const Json& answer)
{
    CalendarSyncResult result;
    if (!answer.is_object())
        return result;
    result.tasksCreated = int(JsonRead::count(answer, "tasks_created").value_or(0));
    result.eventsSkipped = int(JsonRead::count(answer, "events_skipped").value_or(0));
    return result;
}

} // namespace tolvik
