// The window feeds its account's tracker: the signed-in user and "time-tracker.settings" decide.
#include "providers/time_tracking/desktop_tracker_feed.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>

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

TEST(DesktopTrackerFeedTest, TheStatusLineFollowsTheTaskListsTitles)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    StateContainer scope(window.state(),
                         {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                              AccountSession* session = watch.watch(accountSessionProvider);
                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                          }),
                          featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                              return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
                          })});
    window.signIn(ada);
    auto* feed = new DesktopTrackerFeed(scope);
    ASSERT_TRUE(test::pumpUntil([&] { return feed->notifier() != nullptr; }, 5000));
    DesktopTrackerNotifier* notifier = feed->notifier();
    SyncedPreferencesNotifier& store = scope.read(syncedPreferencesProvider);
    store.load(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
    store.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})"));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->run() != nullptr; }, 5000));
    notifier->run()->onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    notifier->chooseNow(false, QStringLiteral("t1"));
    ASSERT_TRUE(notifier->state().now.block);
    EXPECT_EQ(feed->summary().label, QString::fromUtf8("Tracking \u00B7 a task"));
    // The server's tracker status has been read (it is followed as well).
    ASSERT_TRUE(test::pumpUntil([&] { return !scope.read(trackerStatusProvider).state().loading; }, 5000));
    QCoreApplication::processEvents();

    // The task arrives in the store: the feed tells, and the line names it.
    // (Every change of the holder is told too: only what the feed tells beyond those counts.)
    QSignalSpy told(feed, &DesktopTrackerFeed::trackerChanged);
    QSignalSpy holderChanged(notifier, &StateNotifierBase::changed);
    TaskData fix;
    fix.id = QStringLiteral("t1");
    fix.title = QStringLiteral("Fix login");
    scope.read(taskProvider).put({Task(fix)});
    ASSERT_TRUE(test::pumpUntil([&] { return told.count() > holderChanged.count(); }, 5000));
    EXPECT_EQ(feed->summary().label, QString::fromUtf8("Tracking \u00B7 Fix login"));

    // Another task's edit changes nothing shown: nothing is told.
    told.clear();
    holderChanged.clear();
    TaskData other;
    other.id = QStringLiteral("t2");
    other.title = QStringLiteral("Other");
    scope.read(taskProvider).put({Task(other)});
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), holderChanged.count());
    test::waitForTask(notifier->shutdownForSignOut());
}

} // namespace
} // namespace tolvik
