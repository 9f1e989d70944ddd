#include "core/startup/app_ready_gate.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class AppReadyGateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppReadyGate::resetForTesting();
        gate = &AppReadyGate::instance();
        QObject::connect(gate, &AppReadyGate::becameReady, [this] { ++readyCount; });
        QObject::connect(gate, &AppReadyGate::becameLocalReady, [this] { ++localCount; });
    }
    void TearDown() override { AppReadyGate::resetForTesting(); }

    test::FakeClock clock;
    AppReadyGate* gate = nullptr;
    int readyCount = 0;
    int localCount = 0;
};


TEST_F(AppReadyGateTest, FullReadinessNeedsAllFourInAnyOrder)
{
    gate->markBootstrapComplete();
    gate->markChatListAttempted();
    gate->markRouterReady();
    EXPECT_FALSE(gate->isReady());
    gate->markAuthResolved();
    EXPECT_TRUE(gate->isReady());
    EXPECT_EQ(readyCount, 1);
    // Repeats change nothing and complete nothing twice.
    gate->markAuthResolved();
    gate->markRouterReady();
    EXPECT_EQ(readyCount, 1);
}

TEST_F(AppReadyGateTest, LocalReadinessComesWithoutSessionOrChatList)
{
    gate->markRouterReady();
    gate->markBootstrapComplete();
    EXPECT_FALSE(gate->isLocalReady());
    gate->markOwnerResolved();
    EXPECT_TRUE(gate->isLocalReady());
    EXPECT_FALSE(gate->isReady());
    EXPECT_EQ(localCount, 1);
}

TEST_F(AppReadyGateTest, WatchdogsStandInAfterFifteenSeconds)
{
    gate->markRouterReady();
    gate->markBootstrapComplete();
    gate->markAuthResolved();
    clock.advanceMs(AppReadyGate::kWatchdogMs - 1);
    EXPECT_FALSE(gate->isReady());
    EXPECT_FALSE(gate->isLocalReady());
    clock.advanceMs(1);
    EXPECT_TRUE(gate->isReady());
    EXPECT_TRUE(gate->isLocalReady());
    gate->markOwnerResolved();
    gate->markChatListAttempted();
    EXPECT_EQ(readyCount, 1);
    EXPECT_EQ(localCount, 1);
}

TEST_F(AppReadyGateTest, AnEarlyMarkCancelsItsWatchdog)
{
    gate->markOwnerResolved();
    gate->markChatListAttempted();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(AppReadyGateTest, WaitersResumeOnceReady)
{
    bool resumed = false;
    auto waiter = [](AppReadyGate* g, bool* flag) -> QCoro::Task<> {
        co_await g->localReady();
        *flag = true;
    };
    auto task = waiter(gate, &resumed);
    EXPECT_FALSE(resumed);
    gate->markRouterReady();
    gate->markBootstrapComplete();
    gate->markOwnerResolved();
    test::waitForTask(std::move(task));
    EXPECT_TRUE(resumed);
    // Already complete: no wait at all.
    bool again = false;
    test::waitForTask(waiter(gate, &again));
    EXPECT_TRUE(again);
}

} // namespace
} // namespace tolvik
