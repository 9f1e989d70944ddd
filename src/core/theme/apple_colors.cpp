#include "core/theme/apple_colors.h"

#include <algorithm>

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <cmath>

namespace tolvik {
namespace {

const ThemePackColors& appleColorsPalette(Brightness brightness)
{
    return ThemePackRegistry::instance().current().colors(brightness);
}

struct AppleColorsFamily
{
    QColor primary, secondary, tertiary;
};

AppleColorsFamily appleColorsFamily(const ThemePackColors& p, const QString& mode)
{
    const QString key = mode.toLower();
    if (key == QStringLiteral("work"))
        return {p.workPrimary, p.workSecondary, p.workTertiary};
    if (key == QStringLiteral("community"))
        return {p.communityPrimary, p.communitySecondary, p.communityTertiary};
    return {p.mePrimary, p.meSecondary, p.meTertiary};
}

double appleColorsLinear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

QColor AppleColors::getSystemBackground(Brightness b) { return appleColorsPalette(b).systemBackground; }
QColor AppleColors::getPopover(Brightness b) { return appleColorsPalette(b).popover; }
QColor AppleColors::getPrimarySidebarBackground(Brightness b) { return appleColorsPalette(b).primarySidebarBackground; }
QColor AppleColors::getLabel(Brightness b) { return appleColorsPalette(b).label; }
QColor AppleColors::getSecondaryLabel(Brightness b) { return appleColorsPalette(b).secondaryLabel; }
QColor AppleColors::getSeparator(Brightness b) { return appleColorsPalette(b).separator; }
QColor AppleColors::getPrimary(Brightness b) { return appleColorsPalette(b).mePrimary; }
QColor AppleColors::getDestructive(Brightness b) { return appleColorsPalette(b).destructive; }
QColor AppleColors::getWarning(Brightness b) { return appleColorsPalette(b).warning; }
QColor AppleColors::getSuccess(Brightness b) { return appleColorsPalette(b).success; }
QColor AppleColors::getSurfaceDetail(Brightness b) { return appleColorsPalette(b).surfaceDetail; }
QColor AppleColors::getSurfacePanel(Brightness b) { return appleColorsPalette(b).surfacePanel; }
QColor AppleColors::getPrimaryForeground(Brightness b) { return onAccent(getPrimary(b)); }
QColor AppleColors::getDestructiveForeground(Brightness b) { return onAccent(getDestructive(b)); }

QColor AppleColors::getInk(int step, Brightness brightness)
{
    const double alpha = AppTokens::inkAlpha(brightness, step);
    return brightness == Brightness::Dark ? QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha))
                                          : QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}

QColor AppleColors::getInk(InkStep step, Brightness brightness)
{
    return getInk(static_cast<int>(step), brightness);
}

QColor AppleColors::getPrimaryColor(const QString& mode, Brightness b)
{
    return appleColorsFamily(appleColorsPalette(b), mode).primary;
}

QColor AppleColors::getSecondaryColor(const QString& mode, Brightness b)
{
    return appleColorsFamily(appleColorsPalette(b), mode).secondary;
}

QColor AppleColors::getTertiaryColor(const QString& mode, Brightness b)
{
    return appleColorsFamily(appleColorsPalette(b), mode).tertiary;
}

double AppleColors::relativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * appleColorsLinear(c.redF()) + 0.7152 * appleColorsLinear(c.greenF())
        + 0.0722 * appleColorsLinear(c.blueF());
}

double AppleColors::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppleColors::onAccent(const QColor& color)
{
    return relativeLuminance(color) > 0.4 ? QColor::fromRgba(0xFF1C1C1Eu) : QColor(Qt::white);
}

ColorScheme AppleColors::createColorScheme(const QString& mode, Brightness brightness)
{
    return createColorScheme(appleColorsPalette(brightness), mode, brightness);
}

ColorScheme AppleColors::createColorScheme(const ThemePackColors& palette, const QString& mode, Brightness brightness)
{
    const bool dark = brightness == Brightness::Dark;
    const AppleColorsFamily family = appleColorsFamily(palette, mode);
    const double container = dark ? 0.18 : 0.12;

    ColorScheme s;
    s.brightness = brightness;
    s.primary = family.primary;
    s.onPrimary = onAccent(family.primary);
    s.primaryContainer = withOpacity(family.primary, container);
    s.onPrimaryContainer = family.primary;
    s.secondary = family.secondary;
    s.onSecondary = onAccent(family.secondary);
    s.secondaryContainer = withOpacity(family.secondary, container);
    s.onSecondaryContainer = family.secondary;
    s.tertiary = family.tertiary;
    s.error = palette.destructive;
    s.onError = onAccent(palette.destructive);
    s.surface = palette.systemBackground;
    s.onSurface = palette.label;
    s.surfaceContainerLow = palette.surfaceDetail;
    s.surfaceContainer = palette.popover;
    s.surfaceContainerHigh = palette.modalBackground;
    s.surfaceContainerHighest = palette.surfaceHighest;
    s.onSurfaceVariant = palette.secondaryLabel;
    s.outline = palette.separator;
    s.outlineVariant = dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : AppTokens::blackAlpha(0.075);
    s.shadow = AppTokens::blackAlpha(dark ? 0.3 : 0.08);
    s.inverseSurface = palette.label;
    s.onInverseSurface = palette.systemBackground;
    s.surfaceTint = QColor(Qt::transparent);
    return s;
}

} // namespace tolvik
