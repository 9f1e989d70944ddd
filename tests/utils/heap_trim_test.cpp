#include "utils/memory/heap_trim.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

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

// Threads that allocate side by side share the few arenas instead of each making one.
TEST(HeapTrim, ThreadsAllocatingAtOnceShareABoundedSetOfArenas)
{
    if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        GTEST_SKIP() << "the environment sets the arenas";
    const int before = heapArenaCount();
    if (before < 0)
        GTEST_SKIP() << "this allocator does not tell its arenas";
    // glibc fixes its arena limit for good once a process holds more than a few arenas, and the
    // tests before this one may have made them: the bound is checked in a process of its own, as
    // the app sets it first thing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int start = heapArenaCount();
            boundHeapArenas();
            constexpr int kThreads = 16;
            std::atomic<int> allocated{0};
            std::atomic<bool> release{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&allocated, &release] {
                    void* block = std::malloc(256);
                    ++allocated;
                    while (!release.load())
                        std::this_thread::yield();
                    std::free(block);
                });
            }
            while (allocated.load() < kThreads)
                std::this_thread::yield();
            const int during = heapArenaCount();
            release = true;
            for (std::thread& thread : threads)
                thread.join();
            std::fprintf(stderr, "arenas at start %d, with %d threads %d\n", start, kThreads, during);
            std::_Exit(during <= std::max(start, kHeapArenas) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "arenas at start");
}

} // namespace tolvik
