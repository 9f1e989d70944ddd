#include "core/media/image_crop_rules.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <optional>

namespace tolvik {
namespace {

void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6) << qPrintable(QDebug::toString(actual));
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6) << qPrintable(QDebug::toString(actual));
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << qPrintable(QDebug::toString(actual));
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << qPrintable(QDebug::toString(actual));
}

TEST(ImageCropRules, FitsThePictureWholeAndCentred)
{
    expectRect(image_crop::fitImage(QSizeF(4000, 3000), QSizeF(800, 700)), QRectF(0, 50, 800, 600));
    expectRect(image_crop::fitImage(QSizeF(1000, 4000), QSizeF(800, 600)), QRectF(325, 0, 150, 600));
}

TEST(ImageCropRules, SeedsFreeAndLockedFrames)
{
    const QRectF landscape(0, 50, 800, 600);
    struct Case
    {
        const char* name;
        QRectF image;
        std::optional<double> aspect;
        QRectF expected;
    };
    const Case cases[] = {
        {"free: 8 % of the shorter side", landscape, std::nullopt, QRectF(48, 98, 704, 504)},
        {"1:1 on landscape: a centred square as high as the picture", landscape, 1.0, QRectF(100, 50, 600, 600)},
        {"16:9 on 4:3: the full width", landscape, 16.0 / 9.0, QRectF(0, 125, 800, 450)},
        {"16:9 on a wider picture: the full height", QRectF(0, 0, 1000, 400), 16.0 / 9.0,
         QRectF(500 - 400 * 16.0 / 9.0 / 2, 0, 400 * 16.0 / 9.0, 400)},
        {"4:5 on landscape", landscape, 0.8, QRectF(160, 50, 480, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(image_crop::seedCrop(c.image, c.aspect), c.expected);
    }
}

TEST(ImageCropRules, MovingStopsAtThePictureEdgesWithoutShrinking)
{
    const QRectF image(0, 0, 800, 600);
    expectRect(image_crop::dragBody(QRectF(600, 100, 150, 100), QPointF(200, 0), image), QRectF(650, 100, 150, 100));
    expectRect(image_crop::dragBody(QRectF(10, 10, 150, 100), QPointF(-50, -80), image), QRectF(0, 0, 150, 100));
    expectRect(image_crop::dragBody(QRectF(100, 100, 150, 100), QPointF(20, 30), image), QRectF(120, 130, 150, 100));
}

TEST(ImageCropRules, ResizingKeepsTheMinimumFlipsCrossedEdgesAndFollowsALockedRatio)
{
    const QRectF image(0, 0, 800, 600);
    const QRectF crop(100, 100, 200, 200);
    struct Case
    {
        const char* name;
        image_crop::Corner corner;
        QPointF delta;
        std::optional<double> aspect;
        QRectF start;
        QRectF expected;
    };
    const Case cases[] = {
        {"towards the opposite corner stops at 60 by 60", image_crop::Corner::bottomRight, QPointF(-150, -150),
         std::nullopt, crop, QRectF(100, 100, 60, 60)},
        {"a fast move across flips around the minimum, then clamps", image_crop::Corner::bottomRight,
         QPointF(-1000, -1000), std::nullopt, crop, QRectF(0, 0, 160, 160)},
        {"top left grows up and left", image_crop::Corner::topLeft, QPointF(-30, -20), std::nullopt, crop,
         QRectF(70, 80, 230, 220)},
        {"4:5 bottom right sideways keeps the top and sets the height", image_crop::Corner::bottomRight,
         QPointF(40, 0), 0.8, QRectF(100, 100, 200, 250), QRectF(100, 100, 240, 300)},
        {"4:5 top right keeps the bottom", image_crop::Corner::topRight, QPointF(40, 0), 0.8,
         QRectF(100, 200, 200, 250), QRectF(100, 150, 240, 300)},
        {"past the picture is clamped inside it", image_crop::Corner::bottomRight, QPointF(900, 900), std::nullopt,
         crop, QRectF(100, 100, 700, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(image_crop::dragCorner(c.start, c.corner, c.delta, image, c.aspect), c.expected);
    }
}

TEST(ImageCropRules, APictureUnderTheMinimumKeepsTheFrameInsideIt)
{
    const QRectF tiny(10, 10, 40, 30);
    expectRect(image_crop::clampToImage(QRectF(0, 0, 100, 100), tiny), tiny);
    expectRect(image_crop::dragCorner(QRectF(10, 10, 40, 30), image_crop::Corner::topLeft, QPointF(5, 5), tiny,
                                      std::nullopt),
               tiny);
}

TEST(ImageCropRules, PixelRegionScalesRoundsAndStaysInThePicture)
{
    // 4000 × 3000 shown 800 wide: five pixels a point.
    EXPECT_EQ(image_crop::pixelRegion(QSize(4000, 3000), QRectF(0, 0, 800, 600), QRectF(100, 50, 200, 100)),
              QRect(500, 250, 1000, 500));
    // Offsets are taken from the picture's corner, not the area's.
    EXPECT_EQ(image_crop::pixelRegion(QSize(4000, 3000), QRectF(20, 30, 800, 600), QRectF(120, 80, 200, 100)),
              QRect(500, 250, 1000, 500));
    // Halves round away from zero; the size never runs past the picture.
    EXPECT_EQ(image_crop::pixelRegion(QSize(10, 10), QRectF(0, 0, 20, 20), QRectF(3, 3, 5, 5)),
              QRect(2, 2, 3, 3));
    EXPECT_EQ(image_crop::pixelRegion(QSize(100, 100), QRectF(0, 0, 100, 100), QRectF(99.9, 99.9, 50, 50)),
              QRect(99, 99, 1, 1));
}

} // namespace
} // namespace tolvik
