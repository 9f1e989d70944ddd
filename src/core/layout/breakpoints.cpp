#include "core/layout/breakpoints.h"

namespace tolvik {

QString paneSlotFor(double windowWidth)
{
    return windowWidth >= kWideSlotMinWidth ? QStringLiteral("desktop") : QStringLiteral("mobile");
}

} // namespace tolvik
