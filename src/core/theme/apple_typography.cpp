#include "core/theme/apple_typography.h"

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace tolvik {
namespace {

const ThemePackTypography& appleTypographyCurrent()
{
    return ThemePackRegistry::instance().current().typography();
}

// Read by layouts on the CPU pool as well as the GUI thread.
std::atomic<double> appleTypographyUserScale{1.0};

double appleTypographyScaled(double size)
{
    return size * appleTypographyCurrent().sizeFactor;
}

TextStyle appleTypographyStyle(double size, int weight)
{
    return typeRole(appleTypographyCurrent(), weight, size);
}

} // namespace

QFont TextStyle::toFont() const
{
    QFont font;
    // A style made field by field has no family: it takes the pack's, never the system's
    // default (a serif on some desktops).
    const QString own = family.isEmpty() ? appleTypographyCurrent().fontFamily : family;
    const bool mono = own.contains(QStringLiteral("Mono"));
    QStringList families{own};
    families.append(fallbackFamiliesFor(own, mono));
    font.setFamilies(families);
    font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    // The user's text size applies here, once, to every style: the roles and those whose size
    // a caller set by hand alike. `size` stays the design size the layouts reason in.
    font.setPixelSize(std::max(1, qRound(size * userFontScale())));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

double TextStyle::lineHeightPx() const
{
    return size * lineHeight * userFontScale();
}

TextStyle TextStyle::withColor(const QColor& c) const
{
    TextStyle copy = *this;
    copy.color = c;
    return copy;
}

TextStyle TextStyle::withWeight(int w) const
{
    TextStyle copy = *this;
    copy.weight = w;
    return copy;
}

TextStyle TextStyle::withLineHeight(double h) const
{
    TextStyle copy = *this;
    copy.lineHeight = h;
    return copy;
}

TextStyle typeRole(const ThemePackTypography& typography, int weight, double size)
{
    TextStyle style;
    style.family = typography.fontFamily;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = typography.letterSpacing;
    style.lineHeight = 1.5;
    return style;
}

QString colourEmojiFamily()
{
    // Read once the fonts can be listed: the app installs none of its own while it runs. Long
    // texts are laid out on the CPU pool as well, so the answer is kept under a lock.
    static struct
    {
        QMutex guard;
        std::optional<QString> family;
    } found;
    const QMutexLocker lock(&found.guard);
    if (found.family)
        return *found.family;
    if (!QGuiApplication::instance())
        return {};
    const QStringList installed = QFontDatabase::families();
    QString pick;
    for (const char* family :
         {"Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji", "Twemoji", "Twemoji Mozilla", "JoyPixels"}) {
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive)) {
            pick = QString::fromLatin1(family);
            break;
        }
    }
    found.family = pick;
    return pick;
}

QStringList fallbackFamiliesFor(const QString& family, bool monospace)
{
    // Debian's Noto and DejaVu stand in when a pack's family is not installed. The
    // colour emoji family goes before DejaVu, whose outline hearts and stars (and the
    // system's symbol fonts after it) would otherwise win for emoji.
    QStringList out{monospace ? QStringLiteral("Noto Sans Mono") : QStringLiteral("Noto Sans")};
    if (const QString emoji = colourEmojiFamily(); !emoji.isEmpty())
        out.append(emoji);
    out.append(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    out.removeAll(family);
    return out;
}

double AppFontSizes::micro() { return appleTypographyScaled(10); }
double AppFontSizes::caption() { return appleTypographyScaled(12); }
double AppFontSizes::bodySm() { return appleTypographyScaled(12); }
double AppFontSizes::meta() { return appleTypographyScaled(12); }
double AppFontSizes::listMeta() { return appleTypographyScaled(12); }
double AppFontSizes::sidebarRow() { return appleTypographyScaled(13); }
double AppFontSizes::chatH3() { return appleTypographyScaled(13); }
double AppFontSizes::body() { return appleTypographyScaled(14); }
double AppFontSizes::title() { return appleTypographyScaled(14); }
double AppFontSizes::listTitle() { return appleTypographyScaled(14); }
double AppFontSizes::subhead() { return appleTypographyScaled(15); }
double AppFontSizes::heading() { return appleTypographyScaled(16); }
double AppFontSizes::headingLg() { return appleTypographyScaled(18); }
double AppFontSizes::headingXl() { return appleTypographyScaled(20); }
double AppFontSizes::display() { return appleTypographyScaled(28); }
double AppFontSizes::displayLg() { return appleTypographyScaled(40); }

double AppFontSizes::chatBody(double windowWidth)
{
    if (windowWidth < 768)
        return 16; // phone-like layouts read larger
    if (windowWidth < 1920)
        return 14;
    if (windowWidth < 2560)
        return 14 * 1.1;
    return 14 * 1.2;
}

QString AppleTypography::fontFamily() { return appleTypographyCurrent().fontFamily; }
QString AppleTypography::monoFontFamily() { return appleTypographyCurrent().monoFontFamily; }
int AppleTypography::regular() { return appleTypographyCurrent().regular; }
int AppleTypography::medium() { return appleTypographyCurrent().medium; }
int AppleTypography::semibold() { return appleTypographyCurrent().semibold; }
int AppleTypography::bold() { return appleTypographyCurrent().bold; }
double AppleTypography::letterSpacing() { return appleTypographyCurrent().letterSpacing; }

TextStyle AppleTypography::role(int weight, double size)
{
    return appleTypographyStyle(size, weight);
}

TextStyle AppleTypography::microStyle() { return appleTypographyStyle(AppFontSizes::micro(), regular()); }
TextStyle AppleTypography::captionStyle() { return appleTypographyStyle(AppFontSizes::caption(), regular()); }
TextStyle AppleTypography::metaStyle() { return appleTypographyStyle(AppFontSizes::meta(), regular()); }
TextStyle AppleTypography::bodySmStyle() { return appleTypographyStyle(AppFontSizes::bodySm(), regular()); }
TextStyle AppleTypography::listMetaStyle() { return appleTypographyStyle(AppFontSizes::listMeta(), regular()); }
TextStyle AppleTypography::sidebarRowStyle() { return appleTypographyStyle(AppFontSizes::sidebarRow(), regular()); }
TextStyle AppleTypography::chatH3Style() { return appleTypographyStyle(AppFontSizes::chatH3(), semibold()); }
TextStyle AppleTypography::bodyStyle() { return appleTypographyStyle(AppFontSizes::body(), regular()); }
TextStyle AppleTypography::titleStyle() { return appleTypographyStyle(AppFontSizes::title(), regular()); }
TextStyle AppleTypography::listTitleStyle() { return appleTypographyStyle(AppFontSizes::listTitle(), medium()); }
TextStyle AppleTypography::subheadStyle() { return appleTypographyStyle(AppFontSizes::subhead(), regular()); }
TextStyle AppleTypography::headingStyle() { return appleTypographyStyle(AppFontSizes::heading(), regular()); }
TextStyle AppleTypography::headingLgStyle() { return appleTypographyStyle(AppFontSizes::headingLg(), regular()); }
TextStyle AppleTypography::headingXlStyle() { return appleTypographyStyle(AppFontSizes::headingXl(), regular()); }
TextStyle AppleTypography::displayStyle() { return appleTypographyStyle(AppFontSizes::display(), regular()); }
TextStyle AppleTypography::displayLgStyle() { return appleTypographyStyle(AppFontSizes::displayLg(), regular()); }

TextStyle AppleTypography::chatBodyStyle(double windowWidth)
{
    return appleTypographyStyle(AppFontSizes::chatBody(windowWidth), regular())
        .withLineHeight(windowWidth >= 768 ? 1.4286 : 1.25);
}

TextStyle AppleTypography::chatTitleStyle(double windowWidth)
{
    return appleTypographyStyle(AppFontSizes::chatBody(windowWidth), semibold()).withLineHeight(1.45);
}

TextTheme AppleTypography::createTextTheme(Brightness brightness)
{
    return createTextTheme(appleTypographyCurrent(), brightness);
}

TextTheme AppleTypography::createTextTheme(const ThemePackTypography& t, Brightness brightness)
{
    const QColor ink = brightness == Brightness::Dark ? QColor(Qt::white) : QColor(Qt::black);
    const auto style = [&](double size, int weight) {
        return typeRole(t, weight, size * t.sizeFactor).withColor(ink);
    };
    TextTheme theme;
    theme.displayLarge = style(40, t.regular);
    theme.displayMedium = style(40, t.regular);
    theme.displaySmall = style(28, t.regular);
    theme.headlineLarge = style(20, t.bold);
    theme.headlineMedium = style(20, t.semibold);
    theme.headlineSmall = style(18, t.semibold);
    theme.titleLarge = style(16, t.semibold);
    theme.titleMedium = style(15, t.semibold);
    theme.titleSmall = style(14, t.medium);
    theme.bodyLarge = style(15, t.regular);
    theme.bodyMedium = style(14, t.regular);
    theme.bodySmall = style(12, t.regular);
    theme.labelLarge = style(14, t.medium);
    theme.labelMedium = style(12, t.regular);
    theme.labelSmall = style(10, t.regular);
    return theme;
}

double userFontScale()
{
    return appleTypographyUserScale.load(std::memory_order_relaxed);
}

void setUserFontScale(double scale)
{
    appleTypographyUserScale.store(clampFontScale(scale), std::memory_order_relaxed);
}

double clampFontScale(double scale)
{
    if (std::isnan(scale))
        return 1.0;
    return std::clamp(scale, kFontScaleMin, kFontScaleMax);
}

} // namespace tolvik
