#include "platform/proximity_lock.h"

namespace tolvik {

QCoro::Task<void> CallProximityLock::setEngaged(bool engaged)
{
    static_cast<void>(engaged);
    co_return;
}

} // namespace tolvik
