#include "utils/memory/heap_trim.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {

// Requests coming often trim once, when they stop for the quiet time; a later
// request trims again. Only one timer is ever pending.
TEST(HeapTrim, RequestsTrimOnceTheyHaveStoppedForTheQuietTime)
{
    test::FakeClock clock;
    const int before = heapTrimsForTesting();
    for (int i = 0; i < 20; ++i) {
        requestHeapTrim();
        clock.advanceMs(kHeapTrimQuietMs / 4);
    }
    EXPECT_EQ(heapTrimsForTesting(), before) << "no trim while requests keep coming";
    clock.advanceMs(kHeapTrimQuietMs - kHeapTrimQuietMs / 4 - 1);
    EXPECT_EQ(heapTrimsForTesting(), before);
    clock.advanceMs(1);
    EXPECT_EQ(heapTrimsForTesting(), before + 1);
    clock.advanceMs(10 * kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), before + 1) << "nothing runs while idle";

    requestHeapTrim();
    clock.advanceMs(kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), before + 2);
}

// A request armed on a scheduler that went away (a test's) does not stop later ones.
TEST(HeapTrim, ARequestLeftOnAGoneSchedulerDoesNotBlockTheNext)
{
    {
        test::FakeClock gone;
        requestHeapTrim();
    }
    test::FakeClock clock;
    const int before = heapTrimsForTesting();
    requestHeapTrim();
    clock.advanceMs(kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), before + 1);
}

} // namespace tolvik
