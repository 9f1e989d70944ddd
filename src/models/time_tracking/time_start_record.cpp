#include "models/time_tracking/time_start_record.h"

#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

Json TimeStartRecord::toJson() const
{
    return Json{{"task_id", taskId},
                {"team_id", teamId ? Json(*teamId) : Json()},
                {"started_at", startedAt ? Json(startedAt->micros()) : Json()}};
}

std::vector<TimeStartRecord> timeStartRecords(const Json& stored, Instant now)
{
    std::vector<TimeStartRecord> records;
    if (!stored.is_array())
        return records;
    for (const Json& item : stored) {
        const std::optional<QString> taskId = JsonRead::text(item, "task_id");
        if (!taskId || taskId->isEmpty()
            || std::any_of(records.begin(), records.end(), [&](const TimeStartRecord& r) { return r.taskId == *taskId; }))
            continue;
        TimeStartRecord record;
        record.taskId = *taskId;
        record.teamId = JsonRead::text(item, "team_id");
        if (const std::optional<qint64> at = JsonRead::integer(item, "started_at"); at && *at > 0 && *at <= now.micros())
            record.startedAt = Instant::fromMicros(*at);
        records.push_back(std::move(record));
    }
    return records;
}

bool timeStartLandedAs(const QString& taskId, Instant startedAt, const TimeEntry& entry)
{
    if (!entry.covers(taskId) || entry.fromTracker() || entry.fromSession() || entry.source == QLatin1String("manual"))
        return false;
    const TimeStartLanding landing = TimeStartLanding::around(startedAt);
    return entry.startedAt >= landing.since && entry.startedAt <= landing.until && (!entry.endedAt || *entry.endedAt >= startedAt);
}

} // namespace tolvik
