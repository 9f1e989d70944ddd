#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// One time entry as the shell needs it: what runs and since when. Time
// tracking grows it with the rest of its record.
struct TimeEntry
{
    QString id;
    std::optional<QString> taskId;
    Instant startedAt;

    bool operator==(const TimeEntry&) const = default;
};

} // namespace tolvik
