#pragma once

#include "core/theme/brightness.h"
#include "core/theme/theme_pack_colors.h"
#include "core/theme/theme_pack_records.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <cstddef>
#include <stdexcept>

namespace tolvik {

class ThemePack;

// The named steps of the ink ladder. Step 85 has no member; reach it by number.
enum class InkStep {
    ink03 = 3,
    ink05 = 5,
    ink08 = 8,
    ink10 = 10,
    ink12 = 12,
    ink15 = 15,
    ink20 = 20,
    ink25 = 25,
    ink30 = 30,
    ink35 = 35,
    ink40 = 40,
    ink50 = 50,
    ink60 = 60,
    ink70 = 70,
    ink80 = 80,
    ink90 = 90,
};
// "InkStep.ink03".
QString inkStepName(InkStep step);

// A number that is not a step of the ink ladder.
class InkStepError : public std::invalid_argument
{
public:
    explicit InkStepError(int value);
    // "step".
    const char* argumentName() const { return "step"; }
    int invalidValue() const { return _value; }
    // "Not an ink step. The ladder is 3, 5, 8, ..., 90".
    QString message() const;

private:
    int _value;
};

// Coarse roles for the first controls; they map onto the palette below.
enum class ColorRole {
    Background,    // systemBackground
    Surface,       // popover: cards, inputs, lists
    RaisedSurface, // surfaceRaised: bars, snack bars
    TextPrimary,   // label
    TextSecondary, // secondaryLabel
    Accent,        // mePrimary
    OnAccent,      // text and icons drawn on the accent
    Border,        // separator
    Error,         // destructive
    Scrim,         // dims the window under blocking overlays
};
inline constexpr std::size_t kColorRoleCount = static_cast<std::size_t>(ColorRole::Scrim) + 1;

// Corner radii derived from the pack (square in square packs).
struct RadiusTokens
{
    double small = 4;   // half the component radius
    double medium = 8;  // componentBorderRadius
    double large = 12;  // cardBorderRadius
    bool operator==(const RadiusTokens&) const = default;
};

// Durations of the design system's motion.
struct MotionTokens
{
    int fastMs = 150;    // control state changes
    int mediumMs = 200;  // theme changes; the gap between snack bars
    int slowMs = 320;
    int pulseMs = 1200;  // one half-cycle of a loading placeholder's pulse
    bool operator==(const MotionTokens&) const = default;
};

// The current pack's design for one brightness: palette, spacing, glass and
// type records plus what follows from them. A value: build one per use.
struct AppTokens
{
    AppTokens(const ThemePack& pack, Brightness brightness);
    // The records of the registry's current pack.
    static AppTokens forCurrentPack(Brightness brightness);

    ThemePackColors colors;
    ThemePackSpacing spacing;
    ThemePackGlass glass;
    ThemePackTypography typography;
    Brightness brightness;

    // Derived from the records above.
    RadiusTokens radii;
    MotionTokens motion;
    QFont bodyFont;  // body text, 14
    QFont titleFont; // display, 28
    double textScale = 1.0; // the user's text size the fonts were made at

    bool isDark() const { return brightness == Brightness::Dark; }
    QColor color(ColorRole role) const;

    // Ink: black (light) or white (dark) at the ladder's alpha for the step.
    // Throws InkStepError for a number that is not a step.
    QColor ink(int step) const;
    QColor ink(InkStep step) const { return ink(static_cast<int>(step)); }

    static double inkAlpha(Brightness brightness, int step);
    // 3, 5, 8, 10, 12, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 85, 90.
    static const std::array<int, 17>& inkSteps();
    static QColor blackAlpha(double alpha);
    // An opaque mix: overlay * amount + base * (1 - amount); input alphas are ignored.
    static QColor compositeOver(const QColor& base, const QColor& overlay, double amount);
    // The lightest darkening of a colour on which white text reaches 4.5:1; black when none.
    static QColor darkenForWhiteText(const QColor& color);
    // `ink` (its alpha laid over `ground`) moved toward black on a light ground, toward white
    // on a dark one, just until it reads at `ratio` against the opaque `ground` (then opaque);
    // unchanged when it already does. Tinted pills keep their hue and still pass.
    static QColor readableOn(const QColor& ink, const QColor& ground, double ratio = 4.5);

    // The fill of the user's own chat bubbles.
    QColor bubbleUser() const;
    // The accent as a fill under text (primary buttons, unread badges): the accent itself
    // when its text colour reads on it at 4.5:1, else the accent darkened until white does.
    QColor accentFill() const;
    // The focus ring: the accent, darkened (light) or lightened (dark) until it stands
    // at 3:1 against the ground and the surfaces controls sit on.
    QColor focusRing() const;
    // The ring's colour for a mark laid at `alpha` (a tint): stepped on until, so laid, it still
    // stands at 3:1 against those grounds.
    QColor focusTint(double alpha) const;

    // Glass.
    int glassBlurMedium() const;
    int glassBlurHeavy() const;
    QColor glassFill() const;
    QColor glassFillRaised() const;
    QColor glassBorder() const;
    QColor glassSeparator() const;

    bool operator==(const AppTokens& other) const;
    bool operator!=(const AppTokens& other) const { return !(*this == other); }
};

// A colour with its alpha replaced.
QColor withOpacity(const QColor& color, double opacity);
// The colour a fraction t (0..1) of the way from `from` to `to`, channel by
// channel; a transparent end takes the other end's hue so fades don't go grey.
QColor mixColors(const QColor& from, const QColor& to, double t);

} // namespace tolvik
