#include "utils/time/clock.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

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

// Request timeouts and debounces are set and cancelled by the hundred: a
// cancelled one must not wake the thread when its time would have come.
TEST(SystemScheduler, ACancelledTimedShotNeverWakesTheThread)
{
    struct TimerEvents final : QObject
    {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                ++seen;
            return false;
        }
    } events;
    QCoreApplication::instance()->installEventFilter(&events);
    int ran = 0;
    std::vector<TimerHandle> cancelled;
    for (int i = 0; i < 20; ++i)
        cancelled.push_back(Scheduler::instance().singleShot(20, [&ran] { ++ran; }));
    for (TimerHandle& handle : cancelled)
        handle.cancel();
    // One that cancels itself from its own callback, and one left to run.
    TimerHandle self;
    self = Scheduler::instance().singleShot(20, [&] {
        ran += 10;
        self.cancel();
    });
    const TimerHandle kept = Scheduler::instance().singleShot(30, [&ran] { ran += 100; });
    ASSERT_TRUE(test::pumpUntil([&] { return ran >= 110; }, 2000));
    test::pumpUntil([] { return false; }, 60);
    QCoreApplication::instance()->removeEventFilter(&events);
    EXPECT_EQ(ran, 110);
    EXPECT_EQ(events.seen, 2) << "only the two timers left running fired";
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
