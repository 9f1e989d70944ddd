// Process-wide holders of a user's state clear it through the account slots the
// sign-in state runs at sign-out and account switch.
#include "services/account/account_cleanup.h"
#include "services/sync/sync_coordinator.h"
#include "support/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

TEST(AccountSlotsBuiltIns, ProcessHoldersOfAUsersStateAreReset)
{
    struct Case
    {
        const char* name;
        AccountSlot slot;
        // Leaves some of the user's state behind; answers whether it is there.
        std::function<void()> leaveState;
        std::function<bool()> stateLeft;
    };
    const Case cases[] = {
        {"a scheduled prefetch", AccountSlot::SyncEngineDispose,
         [] { SyncCoordinator::instance().triggerIncremental(QStringLiteral("login")); },
         [] { return SyncCoordinator::instance().pendingReason().has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        AccountSlots::resetForTesting();
        c.leaveState();
        ASSERT_TRUE(c.stateLeft());
        ASSERT_TRUE(AccountSlots::instance().has(c.slot));
        test::waitForTask(AccountSlots::instance().run(c.slot, {QStringLiteral("u1"), std::nullopt}));
        EXPECT_FALSE(c.stateLeft());
        AccountSlots::resetForTesting();
    }
}

} // namespace
} // namespace tolvik
