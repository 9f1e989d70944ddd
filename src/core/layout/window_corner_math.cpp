#include "core/layout/window_corner_math.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

CornerClearance measureCornerClearance(double x, double y, double cornerWidth)
{
    CornerClearance result;
    result.atWindowTop = cornerWidth > 0 && std::abs(y) < 0.5;
    result.clearance = result.atWindowTop && cornerWidth > x ? std::max(0.0, kWindowCornerClearX - x) : 0;
    return result;
}

CornerClearance estimateCornerClearance(double columnLeft, double columnInset, double cornerWidth)
{
    CornerClearance result;
    result.atWindowTop = cornerWidth > 0;
    const double x = columnLeft + columnInset;
    result.clearance = cornerWidth > 0 && cornerWidth > x ? std::max(0.0, kWindowCornerClearX - x) : 0;
    return result;
}

} // namespace tolvik
