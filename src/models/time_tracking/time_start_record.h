#pragma once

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

} // namespace tolvik
