#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <chrono>

namespace tolvik {

// "45m", "0m" under an hour, else "1h 05m": whole seconds rounded to the nearest minute (halves
// up); a negative duration is "0m".
QString formatDuration(std::chrono::microseconds duration);

// The local time on a 12-hour dial without a mark: "9", "12", "9:05", "1:30".
QString shortTime(Instant instant);

} // namespace tolvik
