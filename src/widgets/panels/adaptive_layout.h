#pragma once

#include <optional>

class QWidget;

namespace tolvik {

// Below this viewport width panels are bottom sheets and menus become sheets.
inline constexpr double kSheetBreakpoint = 768;

// True below 768; false at 768 and for a width that is not a number.
bool usesSheetAt(double viewportWidth);

// Panes narrower than their window (a room beside its list) declare their
// width here; without a declaration the window's width counts. A window may
// declare its own (fractional) width too.
void declareViewportWidth(QWidget* pane, std::optional<double> width);
// The width declared by the nearest pane at or above `widget`, else its window's width.
double viewportWidth(const QWidget* widget);
// The window's width (its own declaration first): what decides how a panel is presented.
double windowViewportWidth(const QWidget* widget);

bool usesSheet(const QWidget* widget);
// The decision for the window's root stack, whatever pane `widget` sits in.
bool rootUsesSheet(const QWidget* widget);

// Top corners of 1.8 x the pack's input radius, square bottom corners.
struct SheetCorners
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
};
SheetCorners sheetTopRadius();

// The larger of 12 and the window's bottom safe area (none on a desktop window).
double sheetBottomInset(const QWidget* widget);

// The heights a sheet-form panel may take in a window `windowHeight` high with
// a keyboard `keyboardInset` up and a top safe area `topInset`.
struct SheetHeightBounds
{
    double min = 0;
    double max = 0;
};
SheetHeightBounds sheetHeightBounds(double windowHeight, double keyboardInset, double topInset, bool fullHeight,
                                    double minHeightFraction);

} // namespace tolvik
