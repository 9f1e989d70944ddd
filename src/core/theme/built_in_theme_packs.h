#pragma once

#include "core/theme/theme_pack.h"

namespace tolvik {

// The default look: neutral greys, a blue accent, curved corners and glass.
class ModernThemePack final : public ThemePack
{
public:
    QString id() const override;
    QString name() const override;
    const NavLabels& navLabels() const override;
    const ThemePackColors& colors(Brightness brightness) const override;
    const ThemePackSpacing& spacing() const override;
    const ThemePackTypography& typography() const override;
    const ThemePackGlass& glass() const override;
};

// Pixel art: paper and ink colours, square corners, thick borders, hard shadows.
class GameOfLifeThemePack final : public ThemePack
{
public:
    QString id() const override;
    QString name() const override;
    const NavLabels& navLabels() const override;
    const ThemePackColors& colors(Brightness brightness) const override;
    const ThemePackSpacing& spacing() const override;
    const ThemePackTypography& typography() const override;
    const ThemePackGlass& glass() const override;

    // Hard offset shadows without blur, for floating and heavy surfaces.
    static ShadowList pixelShadow();
    static ShadowList pixelShadowHeavy();
};

// Violet surfaces and neon accents, the modern radii, hairline borders of 1.
class DegenThemePack final : public ThemePack
{
public:
    QString id() const override;
    QString name() const override;
    const NavLabels& navLabels() const override;
    const ThemePackColors& colors(Brightness brightness) const override;
    const ThemePackSpacing& spacing() const override;
    const ThemePackTypography& typography() const override;
    const ThemePackGlass& glass() const override;
};

} // namespace tolvik
