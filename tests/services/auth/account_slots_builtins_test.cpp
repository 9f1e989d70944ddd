// Process-wide holders of a user's state clear it through the account slots the
// sign-in state runs at sign-out and account switch.
#include "services/account/account_cleanup.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/community/community_unseen_keys.h"
#include "services/gateway/gateway_cursor_store.h"
#include "utils/prefs/preferences.h"
#include "support/fakes/fake_clock.h"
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
        {"the gateway cursor", AccountSlot::GatewayCursorClear,
         [] { SharedPrefsGatewayCursorStore(QStringLiteral("u1")).write(QStringLiteral("cursor-9")); },
         [] { return SharedPrefsGatewayCursorStore(QStringLiteral("u1")).read().has_value(); }},
        {"unseen missed calls kept for the user", AccountSlot::MissedCallBadgeClear,
         [] {
             Preferences::instance().setStringList(MissedCallBadgeTracker::keyFor(QStringLiteral("u1")),
                                                   {QStringLiteral("room-1")});
         },
         [] { return Preferences::instance().contains(MissedCallBadgeTracker::keyFor(QStringLiteral("u1"))); }},
        {"community unseen counts and visits of the user", AccountSlot::CommunityUnseenClear,
         [] {
             Preferences::instance().setInt(communityUnseenCountKey(QStringLiteral("u1"), QStringLiteral("t1")), 3);
             Preferences::instance().setString(communityLastSeenKey(QStringLiteral("u1"), QStringLiteral("t2")),
                                               QStringLiteral("2026-01-01T00:00:00.000Z"));
             Preferences::instance().setInt(communityUnseenCountKey(QStringLiteral("u10"), QStringLiteral("t1")), 1);
         },
         [] {
             const bool others = Preferences::instance().contains(communityUnseenCountKey(QStringLiteral("u10"), QStringLiteral("t1")));
             EXPECT_TRUE(others) << "another user's count stays";
             return Preferences::instance().contains(communityUnseenCountKey(QStringLiteral("u1"), QStringLiteral("t1"))) ||
                    Preferences::instance().contains(communityLastSeenKey(QStringLiteral("u1"), QStringLiteral("t2")));
         }},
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
