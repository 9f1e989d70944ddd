#include "widgets/panels/adaptive_layout.h"

#include "core/theme/apple_spacing.h"
#include "core/layout/declared_property.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char kViewportWidthProperty[] = "tolvikViewportWidth";

std::optional<double> declaredViewportWidth(const QWidget* widget)
{
    const QVariant value = declaredProperty(widget, kViewportWidthProperty);
    if (!value.isValid())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

bool usesSheetAt(double width)
{
    if (std::isnan(width))
        return false;
    return width < kSheetBreakpoint;
}

void declareViewportWidth(QWidget* pane, std::optional<double> width)
{
    if (!pane)
        return;
    pane->setProperty(kViewportWidthProperty, width ? QVariant(*width) : QVariant());
}

double viewportWidth(const QWidget* widget)
{
    if (!widget)
        return kSheetBreakpoint;
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (const auto declared = declaredViewportWidth(at))
            return *declared;
        if (at->isWindow())
            return at->width();
    }
    return widget->window()->width();
}

double windowViewportWidth(const QWidget* widget)
{
    if (!widget)
        return kSheetBreakpoint;
    const QWidget* window = widget->window();
    if (const auto declared = declaredViewportWidth(window))
        return *declared;
    return window->width();
}

bool usesSheet(const QWidget* widget)
{
    return usesSheetAt(viewportWidth(widget));
}

bool rootUsesSheet(const QWidget* widget)
{
    return usesSheetAt(windowViewportWidth(widget));
}

SheetCorners sheetTopRadius()
{
    const double radius = 1.8 * AppleSpacing::inputBorderRadius();
    return {radius, radius, 0, 0};
}

double sheetBottomInset(const QWidget*)
{
    // Desktop windows have no bottom safe area.
    return 12;
}

SheetHeightBounds sheetHeightBounds(double windowHeight, double keyboardInset, double topInset, bool fullHeight,
                                    double minHeightFraction)
{
    double max = 0;
    if (keyboardInset > 0)
        max = windowHeight - keyboardInset - topInset - 12;
    else if (fullHeight)
        max = windowHeight - topInset;
    else
        max = 0.7 * windowHeight;
    max = std::max(0.0, max);
    const double min = fullHeight ? max : std::clamp(windowHeight * minHeightFraction, 0.0, max);
    return {min, max};
}

} // namespace tolvik
