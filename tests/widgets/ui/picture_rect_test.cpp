#include "widgets/ui/controls/picture_rect.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(PictureRect, CoversOrFitsTheBoxCentred)
{
    struct Case
    {
        QSizeF picture;
        QRectF box;
        Qt::AspectRatioMode mode;
        QRectF expected;
    };
    const Case cases[] = {
        // Wide picture covering a square: as high as the box, overflowing both sides equally.
        {{200, 100}, {10, 10, 50, 50}, Qt::KeepAspectRatioByExpanding, {-15, 10, 100, 50}},
        // Tall picture covering a wide box.
        {{100, 400}, {0, 0, 80, 40}, Qt::KeepAspectRatioByExpanding, {0, -140, 80, 320}},
        // Fitting whole leaves bands above and below.
        {{200, 100}, {10, 10, 50, 50}, Qt::KeepAspectRatio, {10, 22.5, 50, 25}},
        // A picture of the box's shape fills it exactly.
        {{30, 20}, {5, 5, 60, 40}, Qt::KeepAspectRatioByExpanding, {5, 5, 60, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureRect(c.picture, c.box, c.mode), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " mode " << int(c.mode);
}

} // namespace
} // namespace tolvik
