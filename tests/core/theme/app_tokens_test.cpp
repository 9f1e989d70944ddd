#include "core/theme/app_ink.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/built_in_theme_packs.h"
#include "core/theme/glass_theme.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(InkLadder, StepEightInBothBrightnesses)
{
    const AppTokens light(ModernThemePack(), Brightness::Light);
    const AppTokens dark(ModernThemePack(), Brightness::Dark);
    EXPECT_TRUE(test::isRgbAt(light.ink(8), 0x000000, 0.055));
    EXPECT_TRUE(test::isRgbAt(dark.ink(8), 0xFFFFFF, 0.08));
    EXPECT_EQ(light.ink(InkStep::ink08), light.ink(8));
    EXPECT_EQ(AppleColors::getInk(InkStep::ink08, Brightness::Dark), dark.ink(8));
}

TEST(InkLadder, TheWholeTableAndItsJump)
{
    const double light[] = {0.02, 0.035, 0.055, 0.075, 0.09, 0.11, 0.15, 0.55, 0.6, 0.64, 0.68, 0.71, 0.74, 0.77, 0.79, 0.82, 0.84};
    const double dark[] = {0.03, 0.05, 0.08, 0.1, 0.12, 0.15, 0.2, 0.49, 0.52, 0.58, 0.63, 0.68, 0.73, 0.77, 0.81, 0.85, 0.88};
    const auto& steps = AppTokens::inkSteps();
    ASSERT_EQ(steps.size(), 17u);
    EXPECT_EQ(steps.front(), 3);
    EXPECT_EQ(steps.back(), 90);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_DOUBLE_EQ(AppTokens::inkAlpha(Brightness::Light, steps[i]), light[i]) << steps[i];
        EXPECT_DOUBLE_EQ(AppTokens::inkAlpha(Brightness::Dark, steps[i]), dark[i]) << steps[i];
        if (i > 0) {
            EXPECT_LT(steps[i - 1], steps[i]);
        }
    }
    // 85 has no named member but is a step; 70 is the same in both brightnesses.
    EXPECT_DOUBLE_EQ(AppTokens::inkAlpha(Brightness::Light, 85), 0.82);
    EXPECT_DOUBLE_EQ(AppTokens::inkAlpha(Brightness::Light, 70), AppTokens::inkAlpha(Brightness::Dark, 70));
    EXPECT_EQ(inkStepName(InkStep::ink03), QStringLiteral("InkStep.ink03"));
    EXPECT_EQ(inkStepName(InkStep::ink90), QStringLiteral("InkStep.ink90"));

    const AppInk ink = AppInk::of(Brightness::Dark);
    EXPECT_EQ(ink.ink25(), AppleColors::getInk(25, Brightness::Dark));
    EXPECT_EQ(ink.ink80(), AppleColors::getInk(80, Brightness::Dark));
}

TEST(InkLadder, ANumberOffTheLadderThrows)
{
    const AppTokens tokens(ModernThemePack(), Brightness::Light);
    for (int bad : {7, 0, -3, 100, 86}) {
        try {
            tokens.ink(bad);
            ADD_FAILURE() << "ink(" << bad << ") did not throw";
        } catch (const InkStepError& error) {
            EXPECT_EQ(error.invalidValue(), bad);
            EXPECT_STREQ(error.argumentName(), "step");
            EXPECT_EQ(error.message(),
                      QStringLiteral("Not an ink step. The ladder is 3, 5, 8, 10, 12, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 85, 90"));
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(error.message()));
        }
    }
    EXPECT_THROW(AppleColors::getInk(7, Brightness::Dark), std::invalid_argument);
}

TEST(ColorMath, CompositeOverIgnoresInputAlphas)
{
    const QColor mixed = AppTokens::compositeOver(QColor::fromRgba(0xFFF3F3F6u), QColor::fromRgba(0x33787880u), 0.3);
    // 0x78 * 0.3 + 0xF3 * 0.7 = 206.1 -> 206; 0x80 * 0.3 + 0xF6 * 0.7 = 210.6 -> 211.
    EXPECT_EQ(mixed.rgba(), qRgba(206, 206, 211, 255));
    EXPECT_EQ(AppTokens::compositeOver(QColor(Qt::black), QColor(Qt::white), 1.0).rgba(), qRgba(255, 255, 255, 255));
}

TEST(ColorMath, DarkenForWhiteText)
{
    // Already dark enough: unchanged.
    EXPECT_EQ(AppTokens::darkenForWhiteText(QColor::fromRgba(0xFF0040DDu)).rgba(), 0xFF0040DDu);
    // White becomes a mid grey at a factor of about 0.46.
    const QColor grey = AppTokens::darkenForWhiteText(QColor(Qt::white));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_NEAR(grey.red(), 0.46 * 255, 3);
    EXPECT_LE(AppleColors::relativeLuminance(grey), 0.18333333333333335);
    // It is the lightest such grey: one step lighter misses the bound.
    const int lighter = qRound((grey.redF() + 0.02) * 255);
    EXPECT_GT(AppleColors::relativeLuminance(QColor(lighter, lighter, lighter)), 0.18333333333333335);
    // Hue is kept: only the channels scale.
    const QColor red = AppTokens::darkenForWhiteText(QColor(255, 0, 0));
    EXPECT_EQ(red.green(), 0);
    EXPECT_GT(red.red(), 0);
    EXPECT_LE(AppleColors::relativeLuminance(red), 0.18333333333333335);

    const AppTokens tokens(GameOfLifeThemePack(), Brightness::Dark);
    EXPECT_EQ(tokens.bubbleUser(), AppTokens::darkenForWhiteText(QColor::fromRgba(0xFFF5A623u)));
}

TEST(ColorMath, OnAccentContrast)
{
    const QColor nearBlack = QColor::fromRgba(0xFF1C1C1Eu);
    EXPECT_EQ(AppleColors::onAccent(QColor::fromRgba(0xFF0040DDu)), QColor(Qt::white));
    EXPECT_EQ(AppleColors::onAccent(QColor::fromRgba(0xFF06B6D4u)), QColor(Qt::white));
    EXPECT_EQ(AppleColors::onAccent(QColor::fromRgba(0xFFF5A623u)), nearBlack);
    EXPECT_EQ(AppleColors::onAccent(QColor::fromRgba(0xFFFFD54Fu)), nearBlack);
    EXPECT_NEAR(AppleColors::relativeLuminance(QColor::fromRgba(0xFF06B6D4u)), 0.38, 0.01);
    EXPECT_NEAR(AppleColors::relativeLuminance(QColor::fromRgba(0xFFF5A623u)), 0.47, 0.01);
}

TEST(AppleColors, FollowTheCurrentPackAtCallTime)
{
    test::CurrentThemePack modern(QStringLiteral("modern"));
    EXPECT_EQ(AppleColors::getPrimaryColor(QStringLiteral("Work"), Brightness::Light).rgba(), 0xFF4442C4u);
    EXPECT_EQ(AppleColors::getPrimaryColor(QStringLiteral("team"), Brightness::Light).rgba(), 0xFF0040DDu);
    EXPECT_EQ(AppleColors::getTertiaryColor(QStringLiteral("COMMUNITY"), Brightness::Dark).rgba(), 0xFFFFAA6Bu);
    EXPECT_EQ(AppleColors::getSystemBackground(Brightness::Light).rgba(), 0xFFF3F3F6u);
    EXPECT_EQ(AppleColors::getPrimaryForeground(Brightness::Light), QColor(Qt::white));

    ThemePackRegistry::instance().setCurrent(QStringLiteral("game_of_life"));
    EXPECT_EQ(AppleColors::getSystemBackground(Brightness::Light).rgba(), 0xFFF0EDE4u);
    EXPECT_EQ(AppleColors::getPrimary(Brightness::Dark).rgba(), 0xFFF5A623u);
    EXPECT_EQ(AppleColors::getPrimaryForeground(Brightness::Dark).rgba(), 0xFF1C1C1Eu);
    EXPECT_EQ(AppleColors::getSecondaryColor(QStringLiteral("work"), Brightness::Light).rgba(), 0xFF2A4A7Au);
    EXPECT_EQ(AppTokens::forCurrentPack(Brightness::Light).colors.systemBackground.rgba(), 0xFFF0EDE4u);
}

TEST(AppleColors, ColorScheme)
{
    test::CurrentThemePack modern(QStringLiteral("modern"));
    const ColorScheme dark = AppleColors::createColorScheme(QStringLiteral("me"), Brightness::Dark);
    const ColorScheme light = AppleColors::createColorScheme(QStringLiteral("work"), Brightness::Light);
    EXPECT_TRUE(test::isRgbAt(dark.outlineVariant, 0xFFFFFF, 0.1));
    EXPECT_TRUE(test::isRgbAt(light.outlineVariant, 0x000000, 0.075));
    EXPECT_TRUE(test::isRgbAt(dark.shadow, 0x000000, 0.3));
    EXPECT_TRUE(test::isRgbAt(light.shadow, 0x000000, 0.08));
    EXPECT_TRUE(test::isRgbAt(dark.primaryContainer, 0x0A84FF, 0.18));
    EXPECT_TRUE(test::isRgbAt(light.primaryContainer, 0x4442C4, 0.12));
    EXPECT_EQ(light.primary.rgba(), 0xFF4442C4u);
    EXPECT_EQ(light.tertiary.rgba(), 0xFF8944ABu);
    EXPECT_EQ(dark.surface.rgba(), 0xFF1C1C21u);
    EXPECT_EQ(dark.inverseSurface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.onInverseSurface.rgba(), 0xFF1C1C21u);
    EXPECT_EQ(dark.surfaceContainerHigh.rgba(), 0xFF26262Bu);
    EXPECT_EQ(dark.surfaceContainerLow.rgba(), 0xFF141417u);
    EXPECT_EQ(dark.surfaceTint.alpha(), 0);
    EXPECT_EQ(dark.onError, AppleColors::onAccent(dark.error));
}

TEST(Glass, ModernIsTranslucentAndBlurred)
{
    const AppTokens dark(ModernThemePack(), Brightness::Dark);
    const AppTokens light(ModernThemePack(), Brightness::Light);
    EXPECT_EQ(dark.glassBlurMedium(), 32);
    EXPECT_EQ(dark.glassBlurHeavy(), 48);
    EXPECT_EQ(light.glassBlurMedium(), 16);
    EXPECT_EQ(light.glassBlurHeavy(), 24);
    EXPECT_TRUE(test::isRgbAt(dark.glassFill(), 0x2A2A31, 0.65));
    EXPECT_TRUE(test::isRgbAt(light.glassFill(), 0xFFFFFF, 0.82));
    EXPECT_TRUE(test::isRgbAt(light.glassFillRaised(), 0xE9E9EF, 0.96));
    EXPECT_TRUE(test::isRgbAt(dark.glassBorder(), 0xFFFFFF, 0.18));
    EXPECT_TRUE(test::isRgbAt(light.glassBorder(), 0x000000, 0.2));
    EXPECT_TRUE(test::isRgbAt(dark.glassSeparator(), 0xFFFFFF, 0.08));
    EXPECT_TRUE(test::isRgbAt(light.glassSeparator(), 0x000000, 0.06));
}

TEST(Glass, OpaquePacksAndTheirShadows)
{
    const AppTokens gol(GameOfLifeThemePack(), Brightness::Light);
    EXPECT_EQ(gol.glassBlurMedium(), 0);
    EXPECT_EQ(gol.glassBlurHeavy(), 0);
    EXPECT_EQ(gol.glassFill(), gol.colors.popover);
    EXPECT_EQ(gol.glassFill().alpha(), 255);
    EXPECT_EQ(gol.glassFillRaised(), gol.colors.primarySidebarBackground);
    EXPECT_TRUE(test::isRgbAt(gol.glassBorder(), 0x000000, 0.6));
    EXPECT_TRUE(test::isRgbAt(gol.glassSeparator(), 0x000000, 0.15));
    const AppTokens degen(DegenThemePack(), Brightness::Dark);
    EXPECT_TRUE(test::isRgbAt(degen.glassBorder(), 0xFFFFFF, 0.25));
    EXPECT_TRUE(test::isRgbAt(degen.glassSeparator(), 0xFFFFFF, 0.15));

    {
        test::CurrentThemePack pixel(QStringLiteral("game_of_life"));
        EXPECT_EQ(GlassTheme::floatingShadow(), GameOfLifeThemePack::pixelShadow());
        EXPECT_EQ(GlassTheme::heavyShadow(), GameOfLifeThemePack::pixelShadowHeavy());
        EXPECT_EQ(GlassTheme::blurMedium(Brightness::Dark), 0);
    }
    test::CurrentThemePack modern(QStringLiteral("modern"));
    const ShadowList floating = GlassTheme::floatingShadow();
    ASSERT_EQ(floating.size(), 2);
    EXPECT_TRUE(test::isRgbAt(floating[0].color, 0x000000, 0.12));
    EXPECT_EQ(floating[0].offset, QPointF(0, 4));
    EXPECT_EQ(floating[0].blurRadius, 20);
    EXPECT_EQ(floating[0].spread, -4);
    EXPECT_EQ(GlassTheme::heavyShadow().size(), 2);
    EXPECT_EQ(GlassTheme::blurHeavy(Brightness::Dark), 48);
    EXPECT_EQ(GlassTheme::getFillColor(Brightness::Light), AppTokens::forCurrentPack(Brightness::Light).glassFill());
}

TEST(AppTokens, EqualityAndDerivedValues)
{
    EXPECT_EQ(AppTokens(ModernThemePack(), Brightness::Dark), AppTokens(ModernThemePack(), Brightness::Dark));
    EXPECT_NE(AppTokens(ModernThemePack(), Brightness::Dark), AppTokens(ModernThemePack(), Brightness::Light));
    EXPECT_NE(AppTokens(ModernThemePack(), Brightness::Dark), AppTokens(DegenThemePack(), Brightness::Dark));

    const AppTokens gol(GameOfLifeThemePack(), Brightness::Light);
    EXPECT_EQ(gol.radii.small, 0);
    EXPECT_EQ(gol.radii.large, 0);
    EXPECT_TRUE(gol.bodyFont.families().startsWith(QStringLiteral("Press Start 2P")));
    EXPECT_EQ(gol.bodyFont.pixelSize(), 14);
    EXPECT_EQ(gol.titleFont.pixelSize(), 28);

    const AppTokens modern(ModernThemePack(), Brightness::Light);
    EXPECT_EQ(modern.color(ColorRole::Accent), modern.colors.mePrimary);
    EXPECT_EQ(modern.color(ColorRole::OnAccent), QColor(Qt::white));
    EXPECT_TRUE(test::isRgbAt(modern.color(ColorRole::Scrim), 0x000000, 0.3));

    EXPECT_TRUE(test::isRgbAt(AudienceColors::privateFill(modern), 0x000000, 0.055));
    EXPECT_TRUE(test::isRgbAt(AudienceColors::privateMarker(modern), 0x000000, 0.71));
    ColorScheme noTertiary;
    noTertiary.secondary = QColor(1, 2, 3);
    EXPECT_EQ(AudienceColors::internal(noTertiary), QColor(1, 2, 3));
    EXPECT_TRUE(test::isRgbAt(GraphColors::inkFor(true, 0.3), 0xFFFFFF, 0.3));
}

} // namespace
} // namespace tolvik
