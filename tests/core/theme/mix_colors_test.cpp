#include "core/theme/app_tokens.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(MixColors, EndsHalfwayAndTransparentEndsKeepTheHue)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
    EXPECT_EQ(mixColors(red, blue, 0), red);
    EXPECT_EQ(mixColors(red, blue, 1), blue);
    const QColor half = mixColors(red, blue, 0.5);
    EXPECT_NEAR(half.redF(), 0.5, 0.01);
    EXPECT_NEAR(half.blueF(), 0.5, 0.01);

    // Fading in from transparent black must not pass through grey.
    const QColor faded = mixColors(QColor(0, 0, 0, 0), red, 0.5);
    EXPECT_NEAR(faded.redF(), 1.0, 0.01);
    EXPECT_NEAR(faded.alphaF(), 0.5, 0.01);
}

} // namespace tolvik
