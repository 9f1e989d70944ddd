// The window feeds its account's tracker: the signed-in user and "time-tracker.settings" decide.
#include "providers/time_tracking/desktop_tracker_feed.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DesktopTrackerFeedTest, TheSyncedSettingsReachTheAccountsTrackerAndItsWritesStayWithTheUser)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    // The user id as the window's session has it (the test window keeps no sign-in state).
    StateContainer scope(window.state(), {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                                              AccountSession* session = watch.watch(accountSessionProvider);
                                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                                          })});
    window.signIn(ada);
    auto* feed = new DesktopTrackerFeed(scope);
    ASSERT_TRUE(test::pumpUntil([&] { return feed->notifier() != nullptr; }, 5000));
    DesktopTrackerNotifier* notifier = feed->notifier();
    EXPECT_EQ(notifier, window.state().read(desktopTrackerProvider).state());

    SyncedPreferencesNotifier& store = scope.read(syncedPreferencesProvider);
    store.load(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
    store.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"track":"true","reviewedAt":"2026-03-02T10:00:00Z"})"));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().reviewed; }, 5000));
    EXPECT_FALSE(notifier->state().enabled) << "a text is not true";
    EXPECT_EQ(notifier->signedInUserId(), ada.account().userId);

    // The holder's own writes land in this user's store, whole objects copied.
    notifier->turnOn();
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().enabled; }, 5000));
    EXPECT_EQ(store.state().values["time-tracker.settings"]["reviewedAt"], "2026-03-02T10:00:00Z");
    notifier->turnOff();
    EXPECT_EQ(store.state().values["time-tracker.settings"]["track"], false);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().enabled; }, 5000));
}

} // namespace
} // namespace tolvik
