#pragma once

#include "utils/time/instant.h"

namespace tolvik {

// Local midnight of the Monday of the time's week, counted in calendar days so a clock change
// inside the week moves nothing.
Instant mondayOf(Instant time);

} // namespace tolvik
