#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

// Blanks the screen while a call or a recording is held to the ear. Desktop machines have no
// proximity sensor: it completes at once.
namespace CallProximityLock {
[[nodiscard]] QCoro::Task<void> setEngaged(bool engaged);
}

} // namespace tolvik
