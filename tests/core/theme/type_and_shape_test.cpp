#include "core/theme/apple_spacing.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/app_tokens.h"
#include "core/theme/built_in_theme_packs.h"
#include "core/theme/theme_fonts.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace tolvik {
namespace {

TEST(Typography, PixelPackUsesItsFamilyEverywhere)
{
    test::CurrentThemePack pixel(QStringLiteral("game_of_life"));
    EXPECT_EQ(AppleTypography::fontFamily(), QStringLiteral("Press Start 2P"));
    EXPECT_EQ(AppleTypography::monoFontFamily(), QStringLiteral("Press Start 2P"));
    for (const TextStyle& style : {AppleTypography::microStyle(), AppleTypography::chatH3Style(),
                                   AppleTypography::displayLgStyle(), AppleTypography::chatBodyStyle(1000)}) {
        EXPECT_EQ(style.family, QStringLiteral("Press Start 2P"));
        EXPECT_DOUBLE_EQ(style.letterSpacing, 0.5);
    }
    const TextTheme theme = AppleTypography::createTextTheme(Brightness::Dark);
    EXPECT_EQ(theme.labelSmall.family, QStringLiteral("Press Start 2P"));
    EXPECT_DOUBLE_EQ(theme.headlineLarge.letterSpacing, 0.5);
}

TEST(Typography, RolesSizesAndWeights)
{
    test::CurrentThemePack modern(QStringLiteral("modern"));
    struct Role
    {
        TextStyle style;
        double size;
        int weight;
    };
    const Role roles[] = {
        {AppleTypography::microStyle(), 10, 400},     {AppleTypography::captionStyle(), 12, 400},
        {AppleTypography::listMetaStyle(), 12, 400},  {AppleTypography::sidebarRowStyle(), 13, 400},
        {AppleTypography::chatH3Style(), 13, 600},    {AppleTypography::bodyStyle(), 14, 400},
        {AppleTypography::listTitleStyle(), 14, 500}, {AppleTypography::subheadStyle(), 15, 400},
        {AppleTypography::headingStyle(), 16, 400},   {AppleTypography::headingLgStyle(), 18, 400},
        {AppleTypography::headingXlStyle(), 20, 400}, {AppleTypography::displayStyle(), 28, 400},
        {AppleTypography::displayLgStyle(), 40, 400},
    };
    for (const Role& r : roles) {
        EXPECT_DOUBLE_EQ(r.style.size, r.size);
        EXPECT_EQ(r.style.weight, r.weight) << r.size;
        EXPECT_DOUBLE_EQ(r.style.lineHeight, 1.5);
        EXPECT_EQ(r.style.family, QStringLiteral("Geist"));
        EXPECT_DOUBLE_EQ(r.style.letterSpacing, 0);
        EXPECT_FALSE(r.style.color.isValid());
    }

    const QFont font = AppleTypography::listTitleStyle().toFont();
    EXPECT_EQ(font.families().first(), QStringLiteral("Geist"));
    EXPECT_TRUE(font.families().contains(QStringLiteral("Noto Sans")));
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Medium);
}

TEST(Typography, ChatTextFollowsTheWindowWidth)
{
    EXPECT_DOUBLE_EQ(AppFontSizes::chatBody(767.9), 16);
    EXPECT_DOUBLE_EQ(AppFontSizes::chatBody(768), 14);
    EXPECT_DOUBLE_EQ(AppFontSizes::chatBody(1919), 14);
    EXPECT_DOUBLE_EQ(AppFontSizes::chatBody(1920), 15.4);
    EXPECT_DOUBLE_EQ(AppFontSizes::chatBody(2560), 16.8);
    EXPECT_DOUBLE_EQ(AppleTypography::chatBodyStyle(767).lineHeight, 1.25);
    EXPECT_DOUBLE_EQ(AppleTypography::chatBodyStyle(768).lineHeight, 1.4286);
    EXPECT_DOUBLE_EQ(AppleTypography::chatTitleStyle(500).lineHeight, 1.45);
    EXPECT_EQ(AppleTypography::chatTitleStyle(500).weight, 600);
}

TEST(Typography, TextThemeEntries)
{
    test::CurrentThemePack modern(QStringLiteral("modern"));
    const TextTheme light = AppleTypography::createTextTheme(Brightness::Light);
    const TextTheme dark = AppleTypography::createTextTheme(Brightness::Dark);
    EXPECT_EQ(light.bodyMedium.color, QColor(Qt::black));
    EXPECT_EQ(dark.bodyMedium.color, QColor(Qt::white));
    const std::pair<TextStyle, std::pair<double, int>> entries[] = {
        {light.displayLarge, {40, 400}}, {light.displaySmall, {28, 400}}, {light.headlineLarge, {20, 700}},
        {light.headlineMedium, {20, 600}}, {light.headlineSmall, {18, 600}}, {light.titleLarge, {16, 600}},
        {light.titleMedium, {15, 600}}, {light.titleSmall, {14, 500}}, {light.bodyLarge, {15, 400}},
        {light.bodySmall, {12, 400}}, {light.labelLarge, {14, 500}}, {light.labelMedium, {12, 400}},
        {light.labelSmall, {10, 400}},
    };
    for (const auto& [style, expected] : entries) {
        EXPECT_DOUBLE_EQ(style.size, expected.first);
        EXPECT_EQ(style.weight, expected.second) << expected.first;
        EXPECT_DOUBLE_EQ(style.lineHeight, 1.5);
    }
}

TEST(FontScale, ClampsIntoRange)
{
    EXPECT_DOUBLE_EQ(clampFontScale(2.0), 1.4);
    EXPECT_DOUBLE_EQ(clampFontScale(0.5), 0.9);
    EXPECT_DOUBLE_EQ(clampFontScale(1.1), 1.1);
    EXPECT_DOUBLE_EQ(clampFontScale(std::nan("")), 1.0);
}

TEST(FontScale, EveryRoleAndTheTokensFontsTakeTheUsersTextSize)
{
    const ModernThemePack pack;
    TextStyle byHand; // a size set field by field scales as a role does
    byHand.size = 11;
    setUserFontScale(1.4);
    const QFont role = typeRole(pack.typography(), 500, 13).toFont();
    const QFont body = AppleTypography::bodyStyle().toFont();
    const QFont chat = AppleTypography::chatBodyStyle(1440).toFont();
    const QFont hand = byHand.toFont();
    const double line = AppleTypography::bodyStyle().lineHeightPx();
    const AppTokens tokens(pack, Brightness::Light);
    setUserFontScale(1.0);
    EXPECT_EQ(role.pixelSize(), qRound(13 * 1.4));
    EXPECT_EQ(body.pixelSize(), qRound(14 * 1.4));
    EXPECT_EQ(chat.pixelSize(), qRound(14 * 1.4));
    EXPECT_EQ(hand.pixelSize(), qRound(11 * 1.4));
    EXPECT_DOUBLE_EQ(line, 14 * 1.5 * 1.4);
    EXPECT_EQ(AppleTypography::bodyStyle().toFont().pixelSize(), 14); // back at the default
    EXPECT_EQ(tokens.bodyFont.pixelSize(), qRound(14 * 1.4));
    EXPECT_DOUBLE_EQ(tokens.textScale, 1.4);
    EXPECT_NE(tokens, AppTokens(pack, Brightness::Light)); // a new size is a theme change
    // Out of range is clamped as the setting is.
    setUserFontScale(3);
    EXPECT_DOUBLE_EQ(userFontScale(), kFontScaleMax);
    setUserFontScale(1.0);
}

TEST(Typography, AStyleWithoutAFamilyTakesThePacksNotTheSystemsSerif)
{
    TextStyle bare;
    bare.size = 16;
    const QFont font = bare.toFont();
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().first(), AppleTypography::fontFamily());
    EXPECT_FALSE(font.families().contains(QString()));
    const QString resolved = QFontInfo(font).family();
    const QStringList kit = QStringList{AppleTypography::fontFamily()} + fallbackFamiliesFor(AppleTypography::fontFamily(), false);
    EXPECT_TRUE(kit.contains(resolved, Qt::CaseInsensitive)) << resolved.toStdString();
}

TEST(Spacing, PacksShapeTheInterface)
{
    {
        test::CurrentThemePack pixel(QStringLiteral("game_of_life"));
        for (double radius : {AppleSpacing::componentBorderRadius(), AppleSpacing::cardBorderRadius(),
                              AppleSpacing::buttonBorderRadius(), AppleSpacing::inputBorderRadius(),
                              AppleSpacing::dialogBorderRadius()})
            EXPECT_EQ(radius, 0);
        EXPECT_EQ(AppleSpacing::borderWidthHairline(), 2);
        EXPECT_EQ(AppleSpacing::borderWidthThin(), 3);
        EXPECT_EQ(AppleSpacing::borderWidthThick(), 4);
    }
    // Modern to degen changes only the hairline.
    ThemePackSpacing modern = ModernThemePack().spacing();
    const ThemePackSpacing degen = DegenThemePack().spacing();
    EXPECT_EQ(modern.borderWidthHairline, 0.5);
    EXPECT_EQ(degen.borderWidthHairline, 1);
    modern.borderWidthHairline = 1;
    EXPECT_EQ(modern, degen);
    EXPECT_EQ(degen.dialogBorderRadius, 14);
    EXPECT_EQ(degen.cardBorderRadius, 12);
}

// The non-zero radii a style sheet sets.
QStringList toolkitTestRadii(const QString& css)
{
    QStringList out;
    static const QRegularExpression radius(QStringLiteral("border-radius: (\\d+)px"));
    for (auto it = radius.globalMatch(css); it.hasNext();) {
        const QString value = it.next().captured(1);
        if (value != QStringLiteral("0"))
            out.append(value);
    }
    return out;
}

TEST(ToolkitTheme, PixelPackIsSquareExceptFixedShapes)
{
    const ToolkitTheme pixel = AppleTheme::createTheme(GameOfLifeThemePack(), Brightness::Light);
    // Only the scroll bar, progress and slider rounding (fixed, not pack radii) remain.
    for (const QString& r : toolkitTestRadii(pixel.styleSheet))
        EXPECT_TRUE(r == QStringLiteral("3") || r == QStringLiteral("8")) << r.toStdString();
    EXPECT_TRUE(pixel.styleSheet.contains(QStringLiteral("QMenu { background-color")));
    EXPECT_FALSE(toolkitTestRadii(AppleTheme::createTheme(ModernThemePack(), Brightness::Light).styleSheet)
                     .filter(QRegularExpression(QStringLiteral("^14$")))
                     .isEmpty()); // pop-up menus: 1.4 x 10
    // Thick pixel borders reach the outlines.
    EXPECT_TRUE(pixel.styleSheet.contains(QStringLiteral("border: 3px solid")));
}

TEST(ToolkitTheme, FieldsAreFilledOnlyInDark)
{
    const ToolkitTheme light = AppleTheme::createTheme(ModernThemePack(), Brightness::Light);
    const ToolkitTheme dark = AppleTheme::createTheme(ModernThemePack(), Brightness::Dark);
    const QString fieldRule = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox { background-color: ");
    EXPECT_TRUE(light.styleSheet.contains(fieldRule + QStringLiteral("rgba(0, 0, 0, 0)")));
    const QColor darkFill = AppTokens::compositeOver(QColor::fromRgba(0xFF1C1C21u), dark.tokens.colors.systemFill, 0.3);
    EXPECT_TRUE(dark.styleSheet.contains(fieldRule + cssColor(darkFill)));
    EXPECT_EQ(darkFill.alpha(), 255);
}

TEST(ToolkitTheme, PaletteSchemeAndFocus)
{
    const ToolkitTheme dark = AppleTheme::createTheme(DegenThemePack(), Brightness::Dark, QStringLiteral("work"));
    EXPECT_EQ(dark.brightness, Brightness::Dark);
    EXPECT_EQ(dark.colorScheme.primary.rgba(), 0xFF22D3EEu);
    EXPECT_EQ(dark.palette.color(QPalette::Window).rgba(), 0xFF0E0820u);
    EXPECT_EQ(dark.palette.color(QPalette::Highlight).rgba(), 0xFF22D3EEu);
    EXPECT_EQ(dark.palette.color(QPalette::HighlightedText), AppleColors::onAccent(QColor::fromRgba(0xFF22D3EEu)));
    EXPECT_EQ(dark.palette.color(QPalette::ToolTipBase), dark.tokens.colors.label);
    // Disabled text is drawn at half opacity.
    EXPECT_NEAR(dark.palette.color(QPalette::Disabled, QPalette::Text).alphaF(), 0.5, 0.01);
    EXPECT_EQ(dark.tokens, AppTokens(DegenThemePack(), Brightness::Dark));
    EXPECT_EQ(dark.font.pixelSize(), 14);

    test::CurrentThemePack modern(QStringLiteral("modern"));
    const BoxShadow ring = AppleTheme::focusRingFor(Brightness::Light);
    // Opaque: at half strength the accent stood at 2.6:1 against the ground.
    EXPECT_TRUE(test::isRgbAt(ring.color, 0x0040DD, 1.0));
    EXPECT_EQ(ring.spread, 3);
    EXPECT_EQ(ring.blurRadius, 0);
    EXPECT_EQ(ring.offset, QPointF());

    const SliderTheme slider = AppleTheme::sliderThemeFor(Brightness::Dark);
    EXPECT_EQ(slider.trackHeight, 6);
    EXPECT_EQ(slider.activeTrack.rgba(), 0xFF0A84FFu);
    EXPECT_EQ(slider.inactiveTrack, AppleColors::getInk(12, Brightness::Dark));
    EXPECT_EQ(slider.thumbFill.rgba(), 0xFF1C1C21u);
    EXPECT_TRUE(test::isRgbAt(slider.focusOverlay, 0x0A84FF, 0.5));
    EXPECT_EQ(slider.thumbShadows.size(), 2);

    // Focus-mode accents come from the light palette whatever is shown.
    EXPECT_EQ(FocusModeTheme::getPrimaryColor(FocusMode::Work).rgba(), 0xFF4442C4u);
    EXPECT_EQ(FocusModeTheme::getAccentColor(FocusMode::Community).rgba(), 0xFFD9564Fu);
    EXPECT_EQ(FocusModeTheme::getModeName(FocusMode::Community), QStringLiteral("Community"));
    EXPECT_EQ(FocusModeTheme::getModeDescription(FocusMode::Me), QStringLiteral("Personal productivity and self-improvement"));
    EXPECT_EQ(focusModeText(FocusMode::Work), QStringLiteral("FocusMode.work"));
    EXPECT_EQ(CustomTheme::themeDataDark(FocusMode::Work).colorScheme.primary.rgba(), 0xFF5E5CE6u);

    const SystemBarStyle bars = CustomTheme::getSystemOverlayStyle(Brightness::Dark);
    EXPECT_EQ(bars.barColor.rgba(), 0xFF1C1C21u);
    EXPECT_EQ(bars.dividerColor.rgba(), 0xFF33333Au);
    EXPECT_EQ(bars.iconBrightness, Brightness::Light);
}

// The fonts come from set-up; without them (no network when it ran) text uses
// Debian's fonts and this only checks the fallback.
TEST(ThemeFonts, BundledFamiliesAndIconGlyphs)
{
    const QStringList loaded = ThemeFonts::ensureLoaded();
    EXPECT_EQ(ThemeFonts::ensureLoaded(), loaded); // loads once
    if (!loaded.contains(QStringLiteral("lucide"))) {
        QFont fallback = AppleTypography::bodyStyle().toFont();
        EXPECT_FALSE(QFontInfo(fallback).family().isEmpty());
        EXPECT_FALSE(ThemeFonts::hasIconGlyph(0xE19F));
        GTEST_SKIP() << "fonts not bundled in this build";
    }
    for (const char* family : {"Geist", "Geist Mono", "Press Start 2P", "lucide"})
        EXPECT_TRUE(ThemeFonts::isAvailable(QString::fromLatin1(family))) << family;
    // The focus-mode glyphs: user, briefcase, globe.
    for (FocusMode mode : {FocusMode::Me, FocusMode::Work, FocusMode::Community})
        EXPECT_TRUE(ThemeFonts::hasIconGlyph(focusModeIcon(mode))) << focusModeName(mode).toStdString();
    EXPECT_FALSE(ThemeFonts::hasIconGlyph(0xF8FF));

    QFont geist = AppleTypography::bodyStyle().toFont();
    EXPECT_EQ(QFontInfo(geist).family(), QStringLiteral("Geist"));
}

// Drawn in black on white: a colour glyph leaves saturated pixels, an outline one none.
int typeTestColouredPixels(const QFont& font, const QString& text)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont sized = font;
    sized.setPixelSize(32);
    painter.setFont(sized);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, text);
    painter.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
    return coloured;
}

TEST(ThemeFonts, EmojiInTextFontsDrawInColourWhereAColourFamilyIsInstalled)
{
    const QString emoji = colourEmojiFamily();
    if (emoji.isEmpty())
        GTEST_SKIP() << "no colour emoji font installed";
    for (const bool mono : {false, true}) {
        const QStringList families = fallbackFamiliesFor(QStringLiteral("Geist"), mono);
        const QString outline = mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans");
        ASSERT_TRUE(families.contains(emoji)) << mono;
        EXPECT_LT(families.indexOf(emoji), families.indexOf(outline)) << mono;
        EXPECT_EQ(families.first(), mono ? QStringLiteral("Noto Sans Mono") : QStringLiteral("Noto Sans")) << mono;
    }
    // The heart is in DejaVu Sans and the thumb in a symbol font: both once drew as outlines.
    const QFont body = AppleTypography::bodyStyle().toFont();
    const QFont tokens = AppTokens::forCurrentPack(Brightness::Light).bodyFont;
    for (const char* text : {"\u2764", "\u2764\uFE0F", "\U0001F44D", "\U0001F602"}) {
        EXPECT_GT(typeTestColouredPixels(body, QString::fromUtf8(text)), 20) << text;
        EXPECT_GT(typeTestColouredPixels(tokens, QString::fromUtf8(text)), 20) << text;
    }
    // Letters and digits still come from the text family.
    EXPECT_EQ(typeTestColouredPixels(body, QStringLiteral("A1#")), 0);
}

} // namespace
} // namespace tolvik
