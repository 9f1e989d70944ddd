#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

namespace tolvik {

TEST(FakeClock, TimersFireInDueOrderAndSeeTheirOwnTime)
{
    test::FakeClock clock;
    const Instant start = clock.now();
    std::vector<std::pair<int, qint64>> fired;
    Scheduler& scheduler = Scheduler::instance();
    scheduler.singleShot(300, [&] { fired.push_back({3, clock.now().millisSince(start)}); });
    scheduler.singleShot(100, [&] { fired.push_back({1, clock.now().millisSince(start)}); });
    scheduler.singleShot(200, [&] { fired.push_back({2, clock.now().millisSince(start)}); });
    clock.advanceMs(250);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, qint64(100)));
    EXPECT_EQ(fired[1], std::make_pair(2, qint64(200)));
    EXPECT_EQ(clock.now().millisSince(start), 250);
    clock.advanceMs(50);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(3, qint64(300)));
}

TEST(FakeClock, TenMinutesOfPeriodicTimersRunWithoutWaitingOutTheirTime)
{
    QElapsedTimer wall;
    wall.start();
    test::FakeClock clock;
    int everySecond = 0;
    int everyThirty = 0;
    auto fast = Scheduler::instance().periodic(1000, [&] { ++everySecond; });
    Scheduler::instance().periodic(30000, [&] { ++everyThirty; });
    // A timer scheduled from inside a callback lands at its own due time.
    int nested = 0;
    Scheduler::instance().singleShot(5000, [&] { Scheduler::instance().singleShot(5000, [&] { ++nested; }); });
    clock.advanceMs(10 * 60 * 1000);
    EXPECT_EQ(everySecond, 600);
    EXPECT_EQ(everyThirty, 20);
    EXPECT_EQ(nested, 1);
    fast.cancel();
    clock.advanceMs(5000);
    EXPECT_EQ(everySecond, 600);
    EXPECT_EQ(everyThirty, 20);
    // Far less than the ten minutes faked, however loaded the machine: nothing slept them out.
    EXPECT_LT(wall.elapsed(), 60 * 1000);
}

TEST(FakeClock, CancelledSingleShotNeverFires)
{
    test::FakeClock clock;
    bool fired = false;
    TimerHandle handle = Scheduler::instance().singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(handle.isActive());
    handle.cancel();
    clock.advanceMs(100);
    EXPECT_FALSE(fired);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace tolvik
