#include "widgets/shell/splash_outlines.h"

#include <QPainterPath>

namespace tolvik {

QPainterPath splashOutlinePath(const SplashOutline& outline)
{
    QPainterPath path;
    // Glyph outlines are drawn by the non-zero rule: overlapping contours stay filled.
    path.setFillRule(Qt::WindingFill);
    path.reserve(outline.count);
    int i = 0;
    while (i < outline.count) {
        const SplashOutlinePoint& point = outline.points[i];
        switch (point.type) {
        case QPainterPath::MoveToElement:
            path.moveTo(point.x, point.y);
            ++i;
            break;
        case QPainterPath::LineToElement:
            path.lineTo(point.x, point.y);
            ++i;
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 >= outline.count) {
                i = outline.count;
                break;
            }
            path.cubicTo(point.x, point.y, outline.points[i + 1].x, outline.points[i + 1].y, outline.points[i + 2].x,
                         outline.points[i + 2].y);
            i += 3;
            break;
        default:
            // Curve data only ever follows a curve's start.
            ++i;
            break;
        }
    }
    return path;
}

} // namespace tolvik
