// The tracker's binding to its surfaces: sub-window starts, the pill's rule, the never-track answers.
#include "app_bootstrap/window/desktop_tracker_binding.h"

#include "app_bootstrap/window/sub_windows.h"
#include "providers/time_tracking/tracker_window_host.h"
#include "utils/async/spawn.h"

#include "models/time_tracking/tracker_rules.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/tracker_task_install.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/tracker_main_actions.h"
#include "providers/wallet/currency_notifier.h"
#include "services/notifications/tracker_never_notice.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DesktopTrackerBindingEntry, OnlyMultiWindowStartsASubWindowAndItsRolePicksTheApp)
{
    const struct
    {
        QStringList arguments;
        SubWindowEntry entry;
    } cases[] = {
        {{QStringLiteral("multi_window"), QStringLiteral("7")}, SubWindowEntry::empty},
        {{QStringLiteral("multi_window"), QStringLiteral("7"), QStringLiteral("tolvik.tracker_pill")}, SubWindowEntry::pill},
        {{QStringLiteral("multi_window"), QStringLiteral("7"), QStringLiteral("tolvik.tracker_window")}, SubWindowEntry::trackerWindow},
        {{QStringLiteral("multi_window"), QStringLiteral("7"), QStringLiteral("other")}, SubWindowEntry::empty},
        {{QStringLiteral("x")}, SubWindowEntry::none},
        {{}, SubWindowEntry::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subWindowEntryOf(c.arguments), c.entry) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(isSubWindowEntry(c.arguments), c.entry != SubWindowEntry::none);
    }
}

TEST(DesktopTrackerBindingEntry, ThePillShowsWhileTrackingUnlessSwitchedOff)
{
    DesktopTrackerState running;
    running.supported = true;
    running.enabled = true;
    running.running = true;
    DesktopTrackerState pausedOff = running;
    pausedOff.running = false;
    pausedOff.paused = true;
    pausedOff.enabled = false;
    DesktopTrackerState pausedOn = pausedOff;
    pausedOn.enabled = true;
    DesktopTrackerState unsupported = running;
    unsupported.supported = false;
    const struct
    {
        DesktopTrackerState state;
        Json settings;
        bool shown;
    } cases[] = {
        {running, Json::object(), true},
        {running, Json{{"pill", false}}, false},
        {running, Json{{"pill", nullptr}}, true},
        {running, Json{{"pill", "false"}}, true},
        {pausedOff, Json::object(), false},
        {pausedOn, Json::object(), true},
        {unsupported, Json::object(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackerPillShown(c.state, c.settings), c.shown) << c.settings.dump();
}

TEST(DesktopTrackerBindingTest, AChangeAnswerConfirmsTheRuleAndOpensTheTrackerSettings)
{
    TrackerNeverNotice::resetForTesting();
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    StateContainer scope(window.state(), {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                                              AccountSession* session = watch.watch(accountSessionProvider);
                                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                                          })});
    window.signIn(ada);
    SyncedPreferencesNotifier& store = scope.read(syncedPreferencesProvider);
    store.load(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
    store.set(QStringLiteral("time-tracker.rules"),
              Json::parse(R"({"sites":[{"domain":"news.example","level":"never","auto":true}]})"));
    // The answer came before the tracker listened: it is held and delivered at the binding.
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:site:news.example"), QStringLiteral("tracker_never_change"));

    int shown = 0;
    QStringList went;
    DesktopTrackerSurfaces surfaces;
    surfaces.lookUp = false;
    surfaces.tray = [] { return nullptr; };
    surfaces.showMainWindow = [&shown]() -> QCoro::Task<void> {
        ++shown;
        co_return;
    };
    surfaces.navigate = [&went](const QString& location) { went.append(location); };
    bindDesktopTracker(scope, surfaces);
    ASSERT_TRUE(desktopTrackerBinding(scope));
    EXPECT_TRUE(desktopTrackerActions(scope));
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            DesktopTrackerNotifier* tracker = scope.read(desktopTrackerProvider).state();
            return tracker && tracker->signedInUserId() == ada.account().userId;
        },
        5000));
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            const TrackerRules rules = TrackerRules::fromJson(store.state().values["time-tracker.rules"]);
            return !rules.sites().empty() && !rules.sites().front().automatic;
        },
        5000))
        << store.state().values["time-tracker.rules"].dump();
    ASSERT_TRUE(test::pumpUntil([&] { return !went.isEmpty(); }, 5000));
    EXPECT_EQ(went.last(), QStringLiteral("/settings"));
    EXPECT_GE(shown, 1);
    const NavigationState navigation = scope.read(navigationProvider).state();
    EXPECT_EQ(navigation.activeFeature, QStringLiteral("settings"));
    EXPECT_EQ(navigation.activeSubFeature, QStringLiteral("timeTracker"));

    // "open" only opens the settings; "confirm" only confirms.
    went.clear();
    store.set(QStringLiteral("time-tracker.rules"),
              Json::parse(R"({"sites":[{"domain":"news.example","level":"never","auto":true}]})"));
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:site:news.example"), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return !went.isEmpty(); }, 5000));
    EXPECT_TRUE(TrackerRules::fromJson(store.state().values["time-tracker.rules"]).sites().front().automatic);
    went.clear();
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:site:news.example"), QStringLiteral("tracker_never_confirm"));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !TrackerRules::fromJson(store.state().values["time-tracker.rules"]).sites().front().automatic; }, 5000));
    EXPECT_TRUE(went.isEmpty());
    TrackerNeverNotice::resetForTesting();
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(DesktopTrackerBindingTest, AfterSignOutTheTrackerWindowShowsAnEmptyTrackerAtOnce)
{
    TrackerNeverNotice::resetForTesting();
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    StateContainer scope(window.state(), {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                                              AccountSession* session = watch.watch(accountSessionProvider);
                                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                                          })});
    window.signIn(ada);

    // A stand-in tracker window: says it is ready and shown, and keeps the views it gets.
    SubWindowManager windows;
    QStringList views;
    windows.registerApp(TrackerWindowHost::kArguments, [&views](SubWindowContext& context) {
        WindowChannel* channel = &context.channel;
        context.channel.setWindowHandler(context.windowId, [&views](QString method, Json args) -> QCoro::Task<Json> {
            if (method == u"view")
                views.append(QString::fromStdString(args.get<std::string>()));
            co_return Json();
        });
        spawn([](WindowChannel* channel) -> QCoro::Task<void> {
            (void)co_await channel->invoke(TrackerWindowHost::kChannel, QStringLiteral("ready"), Json());
        }(channel),
              "test window ready");
    });
    TrackerWindowHost host(windows, process.clock(), process.clock());
    DesktopTrackerSurfaces surfaces;
    surfaces.lookUp = false;
    surfaces.tray = [] { return nullptr; };
    surfaces.windows = &windows;
    surfaces.windowHost = &host;
    bindDesktopTracker(scope, surfaces);
    ASSERT_TRUE(test::pumpUntil([&] { return scope.read(desktopTrackerProvider).state() != nullptr; }, 5000));
    spawn(host.open(), "test open");
    ASSERT_TRUE(test::pumpUntil([&] { return !views.isEmpty(); }, 5000));

    const qsizetype before = views.size();
    window.signOut();
    ASSERT_TRUE(test::pumpUntil([&] { return views.size() > before; }, 5000)) << "no view after the sign-out";
    const Json last = Json::parse(views.last().toStdString());
    EXPECT_EQ(last["supported"], false);
    EXPECT_TRUE(last["today"].empty());
    TrackerNeverNotice::resetForTesting();
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(DesktopTrackerBindingTest, TheSurfacesFollowTheTaskListsTitlesAlsoWhenItsHolderIsMadeAgain)
{
    TrackerNeverNotice::resetForTesting();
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
    // The tracker reads the task list through the hooks the app installs.
    installTrackerTaskHooks(scope);
    window.signIn(ada);

    SubWindowManager windows;
    QStringList views;
    windows.registerApp(TrackerWindowHost::kArguments, [&views](SubWindowContext& context) {
        WindowChannel* channel = &context.channel;
        context.channel.setWindowHandler(context.windowId, [&views](QString method, Json args) -> QCoro::Task<Json> {
            if (method == u"view")
                views.append(QString::fromStdString(args.get<std::string>()));
            co_return Json();
        });
        spawn([](WindowChannel* channel) -> QCoro::Task<void> {
            (void)co_await channel->invoke(TrackerWindowHost::kChannel, QStringLiteral("ready"), Json());
        }(channel),
              "test window ready");
    });
    TrackerWindowHost host(windows, process.clock(), process.clock());
    DesktopTrackerSurfaces surfaces;
    surfaces.lookUp = false;
    surfaces.tray = [] { return nullptr; };
    surfaces.windows = &windows;
    surfaces.windowHost = &host;
    bindDesktopTracker(scope, surfaces);
    DesktopTrackerBinding* binding = desktopTrackerBinding(scope);
    ASSERT_TRUE(binding);

    SyncedPreferencesNotifier& store = scope.read(syncedPreferencesProvider);
    store.load(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
    store.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})"));
    DesktopTrackerNotifier* tracker = nullptr;
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            tracker = scope.read(desktopTrackerProvider).state();
            return tracker && tracker->run() != nullptr;
        },
        5000));
    tracker->run()->onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    tracker->chooseNow(false, QStringLiteral("t1"));
    ASSERT_TRUE(tracker->state().now.block);
    ASSERT_TRUE(binding->summary());
    EXPECT_EQ(binding->summary()->label, QString::fromUtf8("Tracking \u00B7 a task"));
    spawn(host.open(), "test open");
    ASSERT_TRUE(test::pumpUntil([&] { return !views.isEmpty(); }, 5000));

    // The window shows at most one view a second: the fake clock lets the next one go.
    const auto shownSoon = [&](const QString& title) {
        return test::pumpUntil(
            [&] {
                process.clock().advanceMs(1100);
                return !views.isEmpty() && views.last().contains(title);
            },
            5000);
    };
    const auto putTitle = [&](const QString& title) {
        TaskData task;
        task.id = QStringLiteral("t1");
        task.title = title;
        scope.read(taskProvider).put({Task(task)});
    };
    putTitle(QStringLiteral("Fix login"));
    EXPECT_TRUE(shownSoon(QStringLiteral("Fix login"))) << views.last().toStdString();
    EXPECT_EQ(binding->summary()->label, QString::fromUtf8("Tracking \u00B7 Fix login"));

    // The task list made again (another input): its titles still reach the window.
    bool disposed = false;
    QObject::connect(&scope.read(taskProvider), &StateNotifierBase::disposing, [&disposed] { disposed = true; });
    window.state().invalidate(taskProvider);
    ASSERT_TRUE(disposed);
    QCoreApplication::processEvents();
    putTitle(QStringLiteral("Fix signup"));
    EXPECT_TRUE(shownSoon(QStringLiteral("Fix signup"))) << views.last().toStdString();

    test::waitForTask(tracker->shutdownForSignOut());
    TrackerNeverNotice::resetForTesting();
}

} // namespace
} // namespace tolvik
