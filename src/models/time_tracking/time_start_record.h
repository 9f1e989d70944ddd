#pragma once

#include "models/time_tracking/time_entry.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// One timer Start whose answer had not come, as the time store keeps it on this device.
struct TimeStartRecord
{
    QString taskId;
    std::optional<QString> teamId;
    std::optional<Instant> startedAt; // none when the stored one is missing, not positive or after `now`

    Json toJson() const;
    bool operator==(const TimeStartRecord&) const = default;
};

// The records of a stored list, read leniently: anything but a list is none, an item without a
// task id is skipped, and a task is kept once (its first record).
std::vector<TimeStartRecord> timeStartRecords(const Json& stored, Instant now);

// Where the server's own start of a kept Start falls: from a little before its instant (the two
// clocks apart) to a while after it (the request in flight, sent again on failure). A stop under
// a minute is discarded, so an earlier run of the task that was kept began further back.
struct TimeStartLanding
{
    static constexpr qint64 kBeforeMicros = 30'000'000;
    static constexpr qint64 kAfterMicros = 5 * 60'000'000LL;

    Instant since;
    Instant until;

    static TimeStartLanding around(Instant startedAt)
    {
        return TimeStartLanding{startedAt.plusMicros(-kBeforeMicros), startedAt.plusMicros(kAfterMicros)};
    }
};

// The entry is the timer a Start of `taskId` at `startedAt` began at the server: a timer of that
// task begun within the landing span that had not ended before the Start (a pause just before the
// Start is the piece it resumed, not the one it began).
bool timeStartLandedAs(const QString& taskId, Instant startedAt, const TimeEntry& entry);

} // namespace tolvik
