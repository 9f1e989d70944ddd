#pragma once

#include "models/calendar/availability.h"

#include <optional>

namespace tolvik {

// The answer with only the slots that start at or after `start` and end at or before `end`: best,
// other times and each day's (every day stays, also when it ends up empty).
Availability withinWindow(const Availability& availability, Instant start, Instant end);

// The find-time pane's short list: the best times, then the other times, without past ones, at
// most four; none without an answer.
QList<AvailabilitySlot> openSlots(const std::optional<Availability>& availability);

} // namespace tolvik
