#include "core/theme/glass_theme.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

namespace tolvik {
namespace {

BoxShadow glassThemeShadow(double opacity, double dy, double blur, double spread)
{
    return BoxShadow{AppTokens::blackAlpha(opacity), QPointF(0, dy), blur, spread};
}

} // namespace

int GlassTheme::blurMedium(Brightness brightness)
{
    return AppTokens::forCurrentPack(brightness).glassBlurMedium();
}

int GlassTheme::blurHeavy(Brightness brightness)
{
    return AppTokens::forCurrentPack(brightness).glassBlurHeavy();
}

QColor GlassTheme::getFillColor(Brightness brightness)
{
    return AppTokens::forCurrentPack(brightness).glassFill();
}

ShadowList GlassTheme::floatingShadow()
{
    const ThemePackGlass& glass = ThemePackRegistry::instance().current().glass();
    if (glass.floatingShadow)
        return *glass.floatingShadow;
    return {glassThemeShadow(0.12, 4, 20, -4), glassThemeShadow(0.06, 1, 6, -2)};
}

ShadowList GlassTheme::heavyShadow()
{
    const ThemePackGlass& glass = ThemePackRegistry::instance().current().glass();
    if (glass.heavyShadow)
        return *glass.heavyShadow;
    return {glassThemeShadow(0.2, 8, 30, -2), glassThemeShadow(0.08, 2, 8, -4)};
}

ShadowList GlassTheme::menuShadow()
{
    return {glassThemeShadow(0.1, 20, 25, -5), glassThemeShadow(0.1, 8, 10, -6)};
}

ShadowList AppShadows::xs() { return {glassThemeShadow(0.05, 1, 2, 0)}; }
ShadowList AppShadows::sm() { return {glassThemeShadow(0.1, 1, 3, 0), glassThemeShadow(0.1, 1, 2, -1)}; }
ShadowList AppShadows::lg() { return {glassThemeShadow(0.1, 10, 15, -3), glassThemeShadow(0.1, 4, 6, -4)}; }
ShadowList AppShadows::xl() { return {glassThemeShadow(0.1, 20, 25, -5), glassThemeShadow(0.1, 8, 10, -6)}; }
ShadowList AppShadows::xl2() { return {glassThemeShadow(0.25, 25, 50, -12)}; }

} // namespace tolvik
