#include "core/theme/theme_fonts.h"
#include "providers/companion/all_companion_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant_home/wendo_avatar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tolvik {
namespace {

constexpr int kSide = 100;

QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool isClear(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

bool isOpaque(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 255;
}

// The companion's avatar as the window shows it, with the holder's views given.
class WendoAvatarPixels : public ::testing::Test
{
protected:
    QImage renderWith(CompanionView who, EquippedSkinView worn)
    {
        StateContainer scope(root, {companionStateProvider.overrideWith([who](Watch&) { return who; }),
                                    equippedSkinProvider.overrideWith([worn](Watch&) { return worn; })});
        WendoAvatar avatar(scope, kSide);
        return renderWidget(avatar);
    }

    static CompanionView withXp(qint64 xp)
    {
        WendoCompanionState state;
        state.id = state.userId = QStringLiteral("u1");
        state.totalXp = xp;
        return CompanionView{false, state};
    }

    // How many pixels of the centre square are near the on-primary colour of the icon.
    static int iconPixels(const QImage& image)
    {
        int count = 0;
        for (int y = 35; y < 65; ++y)
            for (int x = 35; x < 65; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230)
                    ++count;
            }
        return count;
    }

    StateContainer root;
};

TEST_F(WendoAvatarPixels, LoadingDrawsTheDefaultBabyWithTheIcon)
{
    ThemeFonts::ensureLoaded();
    const QImage image = renderWith(CompanionView{}, EquippedSkinView{true, WendoSkin::defaultSkin()});
    // A circle of 85 centred in 100: clear outside it, the gradient inside.
    EXPECT_TRUE(isClear(image, 50, 4));
    EXPECT_TRUE(isClear(image, 4, 50));
    EXPECT_TRUE(isOpaque(image, 50, 12));
    const QRgb topLeftish = image.pixel(30, 30);
    const QRgb bottomRightish = image.pixel(70, 70);
    EXPECT_NE(topLeftish, bottomRightish) << "a gradient from top left to bottom right";
    EXPECT_NEAR(qRed(image.pixel(22, 50)), 0x63, 24);
    if (!ThemeFonts::hasIconGlyph(WendoSkinStage::kAssistantGlyph))
        GTEST_SKIP() << "the icon font is not bundled on this machine";
    EXPECT_GT(iconPixels(image), 15) << "the assistant's icon in the middle";
}

TEST_F(WendoAvatarPixels, KidAndAdultLooksFromXp)
{
    const QImage kid = renderWith(withXp(150), EquippedSkinView{false, WendoSkin::defaultSkin()});
    EXPECT_TRUE(isOpaque(kid, 50, 2)) << "a full-size circle";
    EXPECT_TRUE(isClear(kid, 2, 2));
    // Sparkle eyes: white discs at 0.12 of the width either side, just above the middle.
    for (const int x : {38, 62}) {
        const QRgb eye = kid.pixel(x, 48);
        EXPECT_GT(qRed(eye), 225);
        EXPECT_GT(qGreen(eye), 225);
    }

    const QImage adult = renderWith(withXp(600), EquippedSkinView{false, WendoSkin::defaultSkin()});
    EXPECT_TRUE(isOpaque(adult, 50, 1)) << "the circle fills the square";
    EXPECT_TRUE(isOpaque(adult, 1, 50));
    EXPECT_TRUE(isClear(adult, 1, 1)) << "but stays a circle";
    // The amber star crown sits at the top centre.
    const QRgb crown = adult.pixel(50, 5);
    EXPECT_GT(qRed(crown), 200);
    EXPECT_GT(qGreen(crown), 150);
    EXPECT_LT(qBlue(crown), 120);
    EXPECT_GT(qRed(adult.pixel(62, 48)), 225) << "sparkle eyes too";
}

TEST_F(WendoAvatarPixels, AnEmojiReplacesTheIcon)
{
    ThemeFonts::ensureLoaded();
    WendoSkinStage look = WendoSkin::defaultSkin().stageFor(EvolutionStage::kid);
    look.accessories.clear();
    WendoAvatarFace withIcon(look, kSide);
    look.emoji = QStringLiteral("🟥");
    WendoAvatarFace withEmoji(look, kSide);
    const QImage icon = renderWidget(withIcon);
    const QImage emoji = renderWidget(withEmoji);
    EXPECT_NE(icon, emoji);
    EXPECT_EQ(iconPixels(emoji), 0) << "no icon strokes under the emoji";
    // The red square emoji at half the circle's size covers the middle.
    const QRgb middle = emoji.pixel(50, 50);
    EXPECT_GT(qRed(middle), 180);
    EXPECT_LT(qBlue(middle), 120);
}

TEST(WendoAccessoryPainter, FlameAuraWithoutGlowUsesThePrimaryColourFaintly)
{
    const QColor primary = QColor::fromRgba(0xFFFF0000u);
    const WendoAccessoryPainter aura({QStringLiteral("flame_aura")}, std::nullopt, primary);
    EXPECT_NEAR(aura.glowColor().alphaF(), 0.3, 0.01) << "the primary at 30 %";
    EXPECT_EQ(aura.glowColor().rgb(), primary.rgb());
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        aura.paint(painter, QSizeF(kSide, kSide));
    }
    // The line at 0 degrees runs from x 95 to 105 along the middle row.
    const QRgb stroke = image.pixel(97, 50);
    EXPECT_GT(qRed(stroke), 200);
    EXPECT_EQ(qGreen(stroke), 0);
    EXPECT_NEAR(qAlpha(stroke), 38, 8) << "15 % opacity";
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);

    QImage untouched(kSide, kSide, QImage::Format_ARGB32);
    untouched.fill(Qt::transparent);
    const QImage blank = untouched;
    {
        QPainter painter(&untouched);
        WendoAccessoryPainter({QStringLiteral("halo")}, std::nullopt, primary).paint(painter, QSizeF(kSide, kSide));
    }
    EXPECT_EQ(untouched, blank) << "unknown accessories are skipped";
}

TEST(WendoAccessoryPainter, RepaintsForAnotherListOrPrimary)
{
    const QStringList list{QStringLiteral("sparkle_eyes")};
    const WendoAccessoryPainter first(list, std::nullopt, Qt::blue);
    EXPECT_FALSE(WendoAccessoryPainter(list, Qt::red, Qt::blue).shouldRepaint(first)) << "the glow is not compared";
    QStringList copy = list;
    copy.detach();
    EXPECT_TRUE(WendoAccessoryPainter(copy, std::nullopt, Qt::blue).shouldRepaint(first));
    EXPECT_TRUE(WendoAccessoryPainter(list, std::nullopt, Qt::green).shouldRepaint(first));
}

} // namespace
} // namespace tolvik
