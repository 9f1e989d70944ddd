#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/brightness.h"

#include <QColor>
#include <QString>

namespace tolvik {

// The colour scheme stock controls are themed from.
struct ColorScheme
{
    Brightness brightness = Brightness::Light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor shadow;
    QColor inverseSurface, onInverseSurface;
    QColor surfaceTint;

    bool operator==(const ColorScheme&) const = default;
};

// Single roles of the current pack's palette, resolved at call time.
class AppleColors
{
public:
    static QColor getSystemBackground(Brightness brightness);
    static QColor getPopover(Brightness brightness);
    static QColor getPrimarySidebarBackground(Brightness brightness);
    static QColor getLabel(Brightness brightness);
    static QColor getSecondaryLabel(Brightness brightness);
    static QColor getSeparator(Brightness brightness);
    static QColor getPrimary(Brightness brightness);
    static QColor getDestructive(Brightness brightness);
    static QColor getWarning(Brightness brightness);
    static QColor getSuccess(Brightness brightness);
    static QColor getSurfaceDetail(Brightness brightness);
    static QColor getSurfacePanel(Brightness brightness);
    static QColor getPrimaryForeground(Brightness brightness);
    static QColor getDestructiveForeground(Brightness brightness);
    static QColor getInk(int step, Brightness brightness);
    static QColor getInk(InkStep step, Brightness brightness);

    // The accent family of a focus mode ("me", "work", "community", any case;
    // anything else reads as "me").
    static QColor getPrimaryColor(const QString& mode, Brightness brightness);
    static QColor getSecondaryColor(const QString& mode, Brightness brightness);
    static QColor getTertiaryColor(const QString& mode, Brightness brightness);

    // Near-black on light colours (luminance above 0.4), white otherwise.
    static QColor onAccent(const QColor& color);
    // WCAG relative luminance of the colour's sRGB channels.
    static double relativeLuminance(const QColor& color);
    // The WCAG contrast ratio of two opaque colours, 1 to 21.
    static double contrastRatio(const QColor& a, const QColor& b);

    static ColorScheme createColorScheme(const QString& mode, Brightness brightness);
    static ColorScheme createColorScheme(const ThemePackColors& palette, const QString& mode, Brightness brightness);
};

} // namespace tolvik
