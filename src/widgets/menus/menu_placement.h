#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

class QWidget;

namespace tolvik {

// Side of the trigger on which a menu opens.
enum class MenuSide { top, bottom, left, right };
// The menu's start edge at the trigger's start edge, centred on it, or end at end (left/top is the start).
enum class MenuAlign { start, center, end };
// Height of a menu's sheet form: 60 % of the window, or as tall as its rows.
enum class MenuSheetHeight { open, content };

// Every edge of the area keeps this much room around a menu.
inline constexpr double kMenuEdgeMargin = 8;

// The menu's top-left corner beside `anchor` (all in the area's coordinates):
// on `side` when it fits, else on the opposite side when that has strictly
// more room (one flip, never a perpendicular side), then each coordinate is
// clamped 8 inside the area (8 from the top or left when it is too big).
QPointF placeMenu(const QRectF& anchor, const QSizeF& menu, const QSizeF& bounds, MenuSide side = MenuSide::bottom,
                  MenuAlign align = MenuAlign::start, double gap = 6);

// A panel of `panel` size opened at `anchor` like a menu below it, shrunk to
// fit 8 inside the area first, so that all of it stays on show: it shifts left
// from the area's end and flips above when there is no room below.
QRect placeAnchoredPanel(const QRectF& anchor, const QSizeF& panel, const QSizeF& bounds, double gap = 6);

// Whether a viewport this wide shows menus and panels as sheets (below 768;
// a width that is not a number does not): the panels' rule.
bool menuUsesSheet(double viewportWidth);
// The viewport a widget is shown in: the nearest declared pane width, else its
// window's width (0 without a widget).
double menuViewportWidth(const QWidget* widget);
bool menuUsesSheet(const QWidget* widget);

// The minimum height of menu rows: 44 where sheets are used, else 32.
int menuRowMinHeight(double viewportWidth);
int menuRowMinHeight(const QWidget* widget);

} // namespace tolvik
