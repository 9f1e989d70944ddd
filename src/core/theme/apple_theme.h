#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/brightness.h"
#include "core/theme/focus_mode.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace tolvik {

class ThemePack;

// The look of sliders.
struct SliderTheme
{
    double trackHeight = 6;
    QColor activeTrack;
    QColor inactiveTrack;
    QColor thumbFill;     // the ring thumb's fill
    QColor thumbRing;     // and its ring
    double thumbRadius = 8;
    double thumbRingWidth = 1;
    ShadowList thumbShadows;
    QColor valueIndicator;
    QColor valueIndicatorText;
    double valueIndicatorTextSize = 12;
    // Shown only while the slider has keyboard focus.
    QColor focusOverlay;
    double overlayRadius = 11;

    bool operator==(const SliderTheme&) const = default;
};

// Everything stock Qt widgets are themed from, for one brightness: the
// colour scheme, the text theme, the pack's tokens, and what Qt takes of
// them (a palette, an application font and a style sheet).
struct ToolkitTheme
{
    Brightness brightness;
    ColorScheme colorScheme;
    TextTheme textTheme;
    AppTokens tokens;
    QPalette palette;
    QFont font;
    QString styleSheet;
};

class AppleTheme
{
public:
    // The theme of the current pack.
    static ToolkitTheme createTheme(Brightness brightness, const QString& mode = QStringLiteral("me"));
    static ToolkitTheme createTheme(const ThemePack& pack, Brightness brightness, const QString& mode = QStringLiteral("me"));

    static SliderTheme sliderThemeFor(Brightness brightness);
    static SliderTheme sliderThemeFor(const AppTokens& tokens);
    // The keyboard focus ring: mePrimary at alpha 0.5, spread 3, no blur, no offset.
    static BoxShadow focusRingFor(Brightness brightness);
    static BoxShadow focusRingFor(const AppTokens& tokens);

    static QPalette paletteFor(const ColorScheme& scheme, const AppTokens& tokens);
    static QString styleSheetFor(const ColorScheme& scheme, const AppTokens& tokens);
};

// Themes by focus mode.
class FocusModeTheme
{
public:
    static ToolkitTheme getThemeData(FocusMode mode, Brightness brightness);
    // The light palette's primary and secondary accent of the mode, whatever is shown.
    static QColor getPrimaryColor(FocusMode mode);
    static QColor getAccentColor(FocusMode mode);
    static QString getModeName(FocusMode mode) { return focusModeName(mode); }
    static QString getModeDescription(FocusMode mode) { return focusModeDescription(mode); }
    static char32_t getModeIcon(FocusMode mode) { return focusModeIcon(mode); }
};

// How the desktop's own bars should look next to the app.
struct SystemBarStyle
{
    QColor barColor;
    QColor dividerColor;
    Brightness statusBarBrightness;
    Brightness iconBrightness; // the opposite of the theme's
    bool operator==(const SystemBarStyle&) const = default;
};

class CustomTheme
{
public:
    static ToolkitTheme themeDataLight(FocusMode mode) { return FocusModeTheme::getThemeData(mode, Brightness::Light); }
    static ToolkitTheme themeDataDark(FocusMode mode) { return FocusModeTheme::getThemeData(mode, Brightness::Dark); }
    static SystemBarStyle getSystemOverlayStyle(Brightness brightness);
};

// Style sheet colours: rgba() keeps the alpha that QColor::name() drops.
QString cssColor(const QColor& color);

} // namespace tolvik
