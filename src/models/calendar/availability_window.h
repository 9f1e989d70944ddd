#pragma once

#include "models/calendar/availability.h"

namespace tolvik {

// The answer with only the slots that lie inside [start, end]: best, other times and each day's.
Availability withinWindow(const Availability& availability, Instant start, Instant end);

// The note under a best time: who is busy, else who is outside their hours, else "Everyone's free".
QString bestTimeNote(const Availability& availability, const AvailabilitySlot& slot);

} // namespace tolvik
