#include "widgets/menus/menu_placement.h"

#include "widgets/panels/adaptive_layout.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

double menuPlacementRoom(MenuSide side, const QRectF& anchor, const QSizeF& bounds, double gap)
{
    switch (side) {
    case MenuSide::top: return anchor.top() - gap - kMenuEdgeMargin;
    case MenuSide::bottom: return bounds.height() - kMenuEdgeMargin - anchor.bottom() - gap;
    case MenuSide::left: return anchor.left() - gap - kMenuEdgeMargin;
    case MenuSide::right: return bounds.width() - kMenuEdgeMargin - anchor.right() - gap;
    }
    return 0;
}

MenuSide menuPlacementOpposite(MenuSide side)
{
    switch (side) {
    case MenuSide::top: return MenuSide::bottom;
    case MenuSide::bottom: return MenuSide::top;
    case MenuSide::left: return MenuSide::right;
    case MenuSide::right: return MenuSide::left;
    }
    return side;
}

double menuPlacementClamp(double value, double areaExtent, double menuExtent)
{
    const double high = std::max(kMenuEdgeMargin, areaExtent - kMenuEdgeMargin - menuExtent);
    return std::clamp(value, kMenuEdgeMargin, high);
}

} // namespace

QPointF placeMenu(const QRectF& anchor, const QSizeF& menu, const QSizeF& bounds, MenuSide side, MenuAlign align,
                  double gap)
{
    const bool vertical = side == MenuSide::top || side == MenuSide::bottom;
    const double mainExtent = vertical ? menu.height() : menu.width();
    const double preferredRoom = menuPlacementRoom(side, anchor, bounds, gap);
    const MenuSide opposite = menuPlacementOpposite(side);
    if (preferredRoom < mainExtent && menuPlacementRoom(opposite, anchor, bounds, gap) > preferredRoom)
        side = opposite;

    double main = 0;
    switch (side) {
    case MenuSide::top: main = anchor.top() - gap - menu.height(); break;
    case MenuSide::bottom: main = anchor.bottom() + gap; break;
    case MenuSide::left: main = anchor.left() - gap - menu.width(); break;
    case MenuSide::right: main = anchor.right() + gap; break;
    }

    const double crossStart = vertical ? anchor.left() : anchor.top();
    const double crossEnd = vertical ? anchor.right() : anchor.bottom();
    const double crossExtent = vertical ? menu.width() : menu.height();
    double cross = crossStart;
    if (align == MenuAlign::center)
        cross = (crossStart + crossEnd - crossExtent) / 2;
    else if (align == MenuAlign::end)
        cross = crossEnd - crossExtent;

    if (vertical) {
        return {menuPlacementClamp(cross, bounds.width(), menu.width()),
                menuPlacementClamp(main, bounds.height(), menu.height())};
    }
    return {menuPlacementClamp(main, bounds.width(), menu.width()),
            menuPlacementClamp(cross, bounds.height(), menu.height())};
}

QRect placeAnchoredPanel(const QRectF& anchor, const QSizeF& panel, const QSizeF& bounds, double gap)
{
    const QSizeF fitted(std::clamp(panel.width(), 0.0, std::max(0.0, bounds.width() - 2 * kMenuEdgeMargin)),
                        std::clamp(panel.height(), 0.0, std::max(0.0, bounds.height() - 2 * kMenuEdgeMargin)));
    // Whole points, so that rounding never pushes the far edge past the margin.
    const QSize size(int(std::floor(fitted.width())), int(std::floor(fitted.height())));
    const QPointF corner = placeMenu(anchor, QSizeF(size), bounds, MenuSide::bottom, MenuAlign::start, gap);
    return {QPoint(int(std::floor(corner.x())), int(std::floor(corner.y()))), size};
}

bool menuUsesSheet(double viewportWidth)
{
    return usesSheetAt(viewportWidth);
}

double menuViewportWidth(const QWidget* widget)
{
    return widget ? viewportWidth(widget) : 0;
}

bool menuUsesSheet(const QWidget* widget)
{
    return widget && usesSheet(widget);
}

int menuRowMinHeight(double viewportWidth)
{
    return menuUsesSheet(viewportWidth) ? kTouchTargetSize : 32;
}

int menuRowMinHeight(const QWidget* widget)
{
    return menuUsesSheet(widget) ? kTouchTargetSize : 32;
}

} // namespace tolvik
