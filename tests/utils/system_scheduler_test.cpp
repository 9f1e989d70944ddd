#include "utils/time/clock.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvik {

// The process's own scheduler (no fake installed): a cancelled timer lets go
// of its callback at once, not when its time would have come.
TEST(SystemScheduler, ACancelledTimerLetsGoOfItsCallbackAtOnceAndNeverRuns)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watched = token;
    int ran = 0;
    TimerHandle once = Scheduler::instance().singleShot(60000, [token, &ran] { ran += *token + 1; });
    TimerHandle again = Scheduler::instance().periodic(60000, [token, &ran] { ran += *token + 1; });
    token.reset();
    ASSERT_FALSE(watched.expired());
    TimerHandle copy = once;
    copy.cancel();
    again.cancel();
    EXPECT_TRUE(watched.expired()) << "both callbacks released on cancel";
    EXPECT_FALSE(once.isActive());
    once.cancel(); // a second cancel is harmless

    // Set again and again, as a settle timer is during a burst: only the newest is held.
    std::vector<std::weak_ptr<int>> held;
    TimerHandle settle;
    for (int i = 0; i < 50; ++i) {
        settle.cancel();
        auto value = std::make_shared<int>(i);
        held.push_back(value);
        settle = Scheduler::instance().singleShot(0, [value, &ran] { ran += 100 + *value; });
    }
    int alive = 0;
    for (const std::weak_ptr<int>& w : held)
        alive += w.expired() ? 0 : 1;
    EXPECT_EQ(alive, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return ran != 0; }));
    EXPECT_EQ(ran, 149) << "only the newest ran";
    EXPECT_TRUE(held.back().expired()) << "a fired callback is let go too";
}

// A periodic timer that cancels itself from inside its own callback stops cleanly.
TEST(SystemScheduler, APeriodicTimerMayCancelItselfFromItsCallback)
{
    int runs = 0;
    TimerHandle handle;
    handle = Scheduler::instance().periodic(1, [&] {
        ++runs;
        handle.cancel();
    });
    ASSERT_TRUE(test::pumpUntil([&] { return runs > 0; }));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(runs, 1);
}

} // namespace tolvik
