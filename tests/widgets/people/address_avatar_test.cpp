#include "widgets/people/address_avatar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tolvik {

namespace {
QColor addressAvatarPixel(AddressAvatar& avatar, QPoint at)
{
    QImage image(avatar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    avatar.render(&image);
    return image.pixelColor(at);
}
} // namespace

TEST(AddressAvatar, IsAnInkCircleOfFixedSize)
{
    AddressAvatar avatar;
    EXPECT_EQ(avatar.size(), QSize(28, 28));
    const QColor ink8 = currentTokens().ink(8);
    // The edge of the circle's interior carries ink 8; the corner stays empty.
    const QColor inside = addressAvatarPixel(avatar, {3, 14});
    EXPECT_NEAR(inside.alphaF(), ink8.alphaF(), 0.02);
    EXPECT_EQ(addressAvatarPixel(avatar, {0, 0}).alpha(), 0);
}

TEST(AddressAvatar, DrawsTheMailGlyphWhenTheIconFontIsThere)
{
    ThemeFonts::ensureLoaded();
    if (!ThemeFonts::hasIconGlyph(AddressAvatar::kMailGlyph))
        GTEST_SKIP() << "icon font not bundled in this build";
    AddressAvatar avatar;
    QImage image(avatar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    avatar.render(&image);
    const QRgb ground = image.pixel(3, 14);
    int differing = 0;
    for (int y = 7; y < 21; ++y)
        for (int x = 7; x < 21; ++x)
            differing += image.pixel(x, y) != ground ? 1 : 0;
    EXPECT_GT(differing, 10);
}

} // namespace tolvik
