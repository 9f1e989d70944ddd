#include "core/theme/app_tokens.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_fonts.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr std::array<int, 17> kAppTokensInkSteps{3, 5, 8, 10, 12, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 85, 90};
// The alpha jumps between 20 (fills and lines) and 25 (text and icons).
constexpr std::array<double, 17> kAppTokensInkLight{0.02, 0.035, 0.055, 0.075, 0.09, 0.11, 0.15, 0.55, 0.6,
                                                    0.64, 0.68, 0.71, 0.74, 0.77, 0.79, 0.82, 0.84};
constexpr std::array<double, 17> kAppTokensInkDark{0.03, 0.05, 0.08, 0.1, 0.12, 0.15, 0.2, 0.49, 0.52,
                                                   0.58, 0.63, 0.68, 0.73, 0.77, 0.81, 0.85, 0.88};

int appTokensInkIndex(int step)
{
    switch (step) {
    case 3: return 0;
    case 5: return 1;
    case 8: return 2;
    case 10: return 3;
    case 12: return 4;
    case 15: return 5;
    case 20: return 6;
    case 25: return 7;
    case 30: return 8;
    case 35: return 9;
    case 40: return 10;
    case 50: return 11;
    case 60: return 12;
    case 70: return 13;
    case 80: return 14;
    case 85: return 15;
    case 90: return 16;
    default: return -1;
    }
}

QString appTokensLadderText()
{
    QStringList parts;
    for (int step : kAppTokensInkSteps)
        parts.append(QString::number(step));
    return parts.join(QStringLiteral(", "));
}

std::string appTokensInkErrorText(int value)
{
    // The argument-error form: "Invalid argument (name): message: value".
    return QStringLiteral("Invalid argument (step): Not an ink step. The ladder is %1: %2")
        .arg(appTokensLadderText())
        .arg(value)
        .toStdString();
}

int appTokensChannel(double value)
{
    return std::clamp(static_cast<int>(std::lround(value * 255.0)), 0, 255);
}

} // namespace

QString inkStepName(InkStep step)
{
    const int n = static_cast<int>(step);
    return QStringLiteral("InkStep.ink") + (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

InkStepError::InkStepError(int value) : std::invalid_argument(appTokensInkErrorText(value)), _value(value) {}

QString InkStepError::message() const
{
    return QStringLiteral("Not an ink step. The ladder is ") + appTokensLadderText();
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor out = color;
    out.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return out;
}

QColor mixColors(const QColor& from, const QColor& to, double t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    const QColor a = (from.alpha() == 0 ? withOpacity(to, 0) : from).toRgb();
    const QColor b = (to.alpha() == 0 ? withOpacity(from, 0) : to).toRgb();
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

AppTokens::AppTokens(const ThemePack& pack, Brightness b)
    : colors(pack.colors(b)), spacing(pack.spacing()), glass(pack.glass()), typography(pack.typography()), brightness(b)
{
    radii.small = spacing.componentBorderRadius / 2;
    radii.medium = spacing.componentBorderRadius;
    radii.large = spacing.cardBorderRadius;
    // The bundled families are registered before fonts are made of them: text measured
    // before that takes a fallback's metrics (the first row laid out a pixel taller).
    ThemeFonts::ensureLoaded();
    bodyFont = typeRole(typography, typography.regular, 14 * typography.sizeFactor).toFont();
    titleFont = typeRole(typography, typography.regular, 28 * typography.sizeFactor).toFont();
    textScale = userFontScale();
}

AppTokens AppTokens::forCurrentPack(Brightness brightness)
{
    return AppTokens(ThemePackRegistry::instance().current(), brightness);
}

QColor AppTokens::color(ColorRole role) const
{
    switch (role) {
    case ColorRole::Background: return colors.systemBackground;
    case ColorRole::Surface: return colors.popover;
    case ColorRole::RaisedSurface: return colors.surfaceRaised;
    case ColorRole::TextPrimary: return colors.label;
    case ColorRole::TextSecondary: return colors.secondaryLabel;
    case ColorRole::Accent: return colors.mePrimary;
    case ColorRole::OnAccent: return AppleColors::onAccent(colors.mePrimary);
    case ColorRole::Border: return colors.separator;
    case ColorRole::Error: return colors.destructive;
    case ColorRole::Scrim: return blackAlpha(0.3);
    }
    return {};
}

double AppTokens::inkAlpha(Brightness brightness, int step)
{
    const int index = appTokensInkIndex(step);
    if (index < 0)
        throw InkStepError(step);
    return brightness == Brightness::Dark ? kAppTokensInkDark[index] : kAppTokensInkLight[index];
}

const std::array<int, 17>& AppTokens::inkSteps()
{
    return kAppTokensInkSteps;
}

QColor AppTokens::ink(int step) const
{
    const double alpha = inkAlpha(brightness, step);
    return brightness == Brightness::Dark ? QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha))
                                          : QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}

QColor AppTokens::blackAlpha(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

QColor AppTokens::compositeOver(const QColor& base, const QColor& overlay, double amount)
{
    const auto mix = [amount](double o, double b) { return appTokensChannel(o * amount + b * (1 - amount)); };
    const QColor b = base.toRgb();
    const QColor o = overlay.toRgb();
    return QColor(mix(o.redF(), b.redF()), mix(o.greenF(), b.greenF()), mix(o.blueF(), b.blueF()));
}

QColor AppTokens::darkenForWhiteText(const QColor& color)
{
    const QColor c = color.toRgb();
    double f = 1.0;
    while (f > 0.2) {
        const QColor candidate(appTokensChannel(c.redF() * f), appTokensChannel(c.greenF() * f),
                               appTokensChannel(c.blueF() * f));
        // 4.5:1 against white: (1.05) / (L + 0.05) >= 4.5.
        if (AppleColors::relativeLuminance(candidate) <= 0.18333333333333335)
            return candidate;
        f -= 0.02;
    }
    return QColor(0, 0, 0);
}

QColor AppTokens::readableOn(const QColor& ink, const QColor& ground, double ratio)
{
    const QColor base = compositeOver(ground, ink, ink.alphaF());
    if (AppleColors::contrastRatio(base, ground) >= ratio)
        return ink;
    const QColor target = AppleColors::relativeLuminance(ground) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    for (double t = 0.04; t < 1.0; t += 0.04) {
        const QColor candidate = compositeOver(base, target, t);
        if (AppleColors::contrastRatio(candidate, ground) >= ratio)
            return candidate;
    }
    return target;
}

QColor AppTokens::bubbleUser() const
{
    return darkenForWhiteText(colors.mePrimary);
}

QColor AppTokens::accentFill() const
{
    const QColor accent = colors.mePrimary;
    if (AppleColors::contrastRatio(accent, AppleColors::onAccent(accent)) >= 4.5)
        return accent;
    return darkenForWhiteText(accent);
}

QColor AppTokens::focusRing() const
{
    return focusTint(1.0);
}

QColor AppTokens::focusTint(double alpha) const
{
    const QColor grounds[] = {colors.systemBackground, colors.popover, colors.surfaceHighest};
    const auto reads = [&](const QColor& c) {
        return std::all_of(std::begin(grounds), std::end(grounds), [&](const QColor& g) {
            return AppleColors::contrastRatio(compositeOver(g, c, alpha), g) >= 3.0;
        });
    };
    const QColor accent = colors.mePrimary.toRgb();
    // Toward black on a light ground, toward white on a dark one, in small steps.
    const QColor target = isDark() ? QColor(Qt::white) : QColor(Qt::black);
    for (double t = 0; t <= 1.0; t += 0.04) {
        const QColor candidate = compositeOver(accent, target, t);
        if (reads(candidate))
            return candidate;
    }
    return target;
}

int AppTokens::glassBlurMedium() const
{
    if (!glass.enabled)
        return 0;
    return static_cast<int>(std::lround(glass.blurMedium * (isDark() ? 1.0 : 0.5)));
}

int AppTokens::glassBlurHeavy() const
{
    if (!glass.enabled)
        return 0;
    return static_cast<int>(std::lround(glass.blurHeavy * (isDark() ? 1.0 : 0.5)));
}

QColor AppTokens::glassFill() const
{
    if (!glass.enabled)
        return colors.popover;
    return withOpacity(colors.popover, isDark() ? glass.darkFillOpacity : glass.lightFillOpacity);
}

QColor AppTokens::glassFillRaised() const
{
    if (!glass.enabled)
        return colors.primarySidebarBackground;
    return withOpacity(colors.primarySidebarBackground, 0.96);
}

QColor AppTokens::glassBorder() const
{
    const double opacity = isDark() ? glass.darkBorderOpacity : glass.lightBorderOpacity;
    return isDark() ? QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)) : blackAlpha(opacity);
}

QColor AppTokens::glassSeparator() const
{
    const double opacity = glass.enabled ? (isDark() ? 0.08 : 0.06) : 0.15;
    return isDark() ? QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)) : blackAlpha(opacity);
}

bool AppTokens::operator==(const AppTokens& other) const
{
    return brightness == other.brightness && colors == other.colors && spacing == other.spacing
        && glass == other.glass && typography == other.typography && textScale == other.textScale;
}

} // namespace tolvik
