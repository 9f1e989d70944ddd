#pragma once

#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

struct Cycle;

// The local day of `moment` as "Mar 5": fixed English month abbreviations, no year, no locale.
QString formatCycleDay(Instant moment);
// "Mar 5 – Mar 18" (an en dash between spaces).
QString cycleDateRange(const Cycle& cycle);

} // namespace tolvik
