#pragma once

#include "core/theme/brightness.h"
#include "core/theme/theme_pack_records.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace tolvik {

// One type role: family, size in logical pixels, weight (100..900), letter
// spacing, line height as a multiple of the size, and an optional colour.
struct TextStyle
{
    QString family;
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1.5;
    QColor color; // invalid: the caller decides

    // The font for this style at the user's text size, with installed fallbacks behind the
    // pack's family.
    QFont toFont() const;
    // The distance between baselines, at the user's text size as the font is.
    double lineHeightPx() const;
    TextStyle withColor(const QColor& c) const;
    TextStyle withWeight(int w) const;
    TextStyle withLineHeight(double h) const;

    bool operator==(const TextStyle&) const = default;
};

// A style of the pack's family at a weight and size: the pack's letter spacing, line
// height 1.5, no colour.
TextStyle typeRole(const ThemePackTypography& typography, int weight, double size);

// The user's text size (Settings > Customize): every TextStyle's font (toFont) and line
// height are this multiple of its size, so the setting reaches all text drawn from the
// kit. Set through ThemeController::setFontScale, whose change signal tells the widgets.
double userFontScale();
void setUserFontScale(double scale);

// The families to try after `family` when it is not installed.
QStringList fallbackFamiliesFor(const QString& family, bool monospace);
// The first colour emoji family installed; empty when there is none.
QString colourEmojiFamily();

// The text theme of stock controls.
struct TextTheme
{
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    bool operator==(const TextTheme&) const = default;
};

// The size scale, in logical pixels, times the current pack's size factor.
class AppFontSizes
{
public:
    static double micro();
    static double caption();
    static double bodySm();
    static double meta();
    static double listMeta();
    static double sidebarRow();
    static double chatH3();
    static double body();
    static double title();
    static double listTitle();
    static double subhead();
    static double heading();
    static double headingLg();
    static double headingXl();
    static double display();
    static double displayLg();
    // Chat text grows with the window: 16 below 768, 14 to 1920, 15.4 to 2560, then 16.8.
    static double chatBody(double windowWidth);
};

// The type roles of the current pack.
class AppleTypography
{
public:
    static QString fontFamily();
    static QString monoFontFamily();
    static int regular();
    static int medium();
    static int semibold();
    static int bold();
    // The pack's letter spacing.
    static double letterSpacing();
    static TextStyle role(int weight, double size);

    static TextStyle microStyle();
    static TextStyle captionStyle();
    static TextStyle metaStyle();
    static TextStyle bodySmStyle();
    static TextStyle listMetaStyle();
    static TextStyle sidebarRowStyle();
    static TextStyle chatH3Style();
    static TextStyle bodyStyle();
    static TextStyle titleStyle();
    static TextStyle listTitleStyle();
    static TextStyle subheadStyle();
    static TextStyle headingStyle();
    static TextStyle headingLgStyle();
    static TextStyle headingXlStyle();
    static TextStyle displayStyle();
    static TextStyle displayLgStyle();
    static TextStyle chatBodyStyle(double windowWidth);
    static TextStyle chatTitleStyle(double windowWidth);

    // Every entry coloured black (light) or white (dark).
    static TextTheme createTextTheme(Brightness brightness);
    static TextTheme createTextTheme(const ThemePackTypography& typography, Brightness brightness);
};

// The user's font scale is kept within these bounds.
inline constexpr double kFontScaleMin = 0.9;
inline constexpr double kFontScaleMax = 1.4;
double clampFontScale(double scale);

} // namespace tolvik
