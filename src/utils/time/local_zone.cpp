#include "utils/time/local_zone.h"

#include <mutex>

namespace tolvik {
namespace {

struct PinnedLocalZone
{
    std::mutex mutex;
    QTimeZone zone;
};

PinnedLocalZone& pinnedLocalZone()
{
    static PinnedLocalZone pinned;
    return pinned;
}

} // namespace

QTimeZone localTimeZone()
{
    auto& pinned = pinnedLocalZone();
    {
        std::lock_guard lock(pinned.mutex);
        if (pinned.zone.isValid())
            return pinned.zone;
    }
    return QTimeZone::systemTimeZone();
}

void setLocalTimeZoneForTesting(const QTimeZone& zone)
{
    auto& pinned = pinnedLocalZone();
    std::lock_guard lock(pinned.mutex);
    pinned.zone = zone;
}

} // namespace tolvik
