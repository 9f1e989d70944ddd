#include "utils/time/instant.h"

#include <gtest/gtest.h>

TEST(InstantArithmetic, MillisFloorTowardsNegativeInfinity)
{
    EXPECT_EQ(tolvik::Instant::fromMicros(-1).millis(), -1);
    EXPECT_EQ(tolvik::Instant::fromMicros(1999).millis(), 1);
}
