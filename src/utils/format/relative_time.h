#pragma once

#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

// A past time in words, both times taken in local time: "Just now" under a
// minute, "5m ago", "3h ago", "2d ago" up to six days, then "Mar 4".
QString formatRelativeTime(Instant at, Instant now);
// As above against the process clock.
QString formatRelativeTime(Instant at);

} // namespace tolvik
