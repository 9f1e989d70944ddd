#include "services/sync/connectivity_monitor.h"
#include "services/sync/sync_coordinator.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/fakes/recording_analytics.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace tolvik {

using ScriptedConnectivity = test::FakeConnectivitySource;

class SyncCoordinatorTest : public ::testing::Test
{
protected:
    SyncCoordinator::Hooks hooks()
    {
        SyncCoordinator::Hooks h;
        h.prefetch = [this] { prefetchedAt << clock.now(); };
        h.wake = [this] { ++wakes; };
        h.onGatewayReconnect = [this](std::function<void()> hook) {
            reconnectHook = std::move(hook);
            return std::function<void()>([this] { reconnectHook = nullptr; });
        };
        return h;
    }

    QStringList reasons() const
    {
        QStringList list;
        for (const auto& call : analytics.captured(QStringLiteral("offline_coordinator_trigger_total")))
            list << call.properties["reason"].get<QString>();
        return list;
    }

    test::FakeClock clock;
    test::RecordingAnalytics analytics;
    QList<Instant> prefetchedAt;
    int wakes = 0;
    std::function<void()> reconnectHook;
};

TEST_F(SyncCoordinatorTest, ABurstOfTriggersGivesOnePrefetchWithTheLastReason)
{
    SyncCoordinator coordinator(hooks());
    coordinator.initialize(nullptr);
    ASSERT_TRUE(reconnectHook);
    const Instant t0 = clock.now();

    coordinator.onAuthChange(false, true);
    clock.advanceMs(1000);
    coordinator.onWorkspaceChange(QStringLiteral("personal"), QStringLiteral("team-1"));
    clock.advanceMs(1000);
    reconnectHook();
    clock.advanceMs(1999);
    EXPECT_TRUE(prefetchedAt.isEmpty());
    clock.advanceMs(10'000);
    ASSERT_EQ(prefetchedAt.size(), 1);
    EXPECT_EQ(prefetchedAt.first().millisSince(t0), 4000);
    EXPECT_EQ(reasons(), QStringList{QStringLiteral("reconnect")});
    EXPECT_FALSE(coordinator.pendingReason().has_value());
}

TEST_F(SyncCoordinatorTest, OnlyRealTransitionsTrigger)
{
    SyncCoordinator coordinator(hooks());
    coordinator.initialize(nullptr);
    coordinator.initialize(nullptr);

    coordinator.onAuthChange(std::nullopt, true);       // first state
    coordinator.onAuthChange(true, true);               // still signed in
    coordinator.onAuthChange(true, false);              // signed out
    coordinator.onWorkspaceChange(std::nullopt, QStringLiteral("personal"));
    coordinator.onWorkspaceChange(QStringLiteral("personal"), QStringLiteral("personal"));
    clock.advanceMs(5000);
    EXPECT_TRUE(prefetchedAt.isEmpty());

    // Signing out drops what was scheduled.
    coordinator.onGatewayReconnect();
    clock.advanceMs(1000);
    coordinator.resetForSignOut();
    clock.advanceMs(5000);
    EXPECT_TRUE(prefetchedAt.isEmpty());

    coordinator.onWorkspaceChange(QStringLiteral("personal"), QStringLiteral("team-2"));
    clock.advanceMs(2000);
    EXPECT_EQ(reasons(), QStringList{QStringLiteral("workspace-switch")});
    EXPECT_EQ(prefetchedAt.size(), 1);
}

TEST_F(SyncCoordinatorTest, ReturningOnlineOrActiveWakesTheGatewayWithoutPrefetching)
{
    ScriptedConnectivity source;
    source.current = {ConnectivityResult::none};
    ConnectivityMonitor connectivity(&source);
    EXPECT_TRUE(connectivity.isOnline()); // online until the first answer
    QCoreApplication::processEvents();
    EXPECT_FALSE(connectivity.isOnline());

    SyncCoordinator coordinator(hooks());
    coordinator.initialize(&connectivity);
    EXPECT_EQ(wakes, 0);

    source.change({ConnectivityResult::none, ConnectivityResult::ethernet});
    EXPECT_TRUE(connectivity.isOnline());
    EXPECT_EQ(wakes, 1);
    source.change({ConnectivityResult::none});
    EXPECT_EQ(wakes, 1);

    coordinator.didChangeAppLifecycleState(Qt::ApplicationInactive);
    EXPECT_EQ(wakes, 1);
    coordinator.didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(wakes, 2);
    clock.advanceMs(5000);
    EXPECT_TRUE(prefetchedAt.isEmpty());

    // The gateway's reconnect after waking is what prefetches.
    reconnectHook();
    clock.advanceMs(2000);
    EXPECT_EQ(reasons(), QStringList{QStringLiteral("reconnect")});
}

// Each account schedules its own prefetch: signing one out drops its schedule and leaves the
// other account's in place.
TEST(SyncCoordinatorSessionTest, SignOutDropsOnlyTheLeavingAccountsScheduledPrefetch)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    SyncCoordinator& adas = SyncCoordinator::of(ada.session());
    SyncCoordinator& bobs = SyncCoordinator::of(bob.session());
    ASSERT_NE(&adas, &bobs);
    EXPECT_EQ(&SyncCoordinator::of(ada.session()), &adas);

    adas.triggerIncremental(QStringLiteral("login"));
    bobs.triggerIncremental(QStringLiteral("workspace-switch"));
    ada.signOut();
    EXPECT_FALSE(adas.pendingReason().has_value());
    EXPECT_EQ(bobs.pendingReason(), QStringLiteral("workspace-switch"));
}

TEST(ConnectivityMonitorTest, AnyResultOtherThanNoneIsOnline)
{
    using R = ConnectivityResult;
    EXPECT_FALSE(ConnectivityMonitor::isOnline({}));
    EXPECT_FALSE(ConnectivityMonitor::isOnline({R::none}));
    EXPECT_TRUE(ConnectivityMonitor::isOnline({R::none, R::mobile}));
    EXPECT_TRUE(ConnectivityMonitor::isOnline({R::other}));

    ScriptedConnectivity source;
    ConnectivityMonitor connectivity(&source);
    QSignalSpy changes(&connectivity, &ConnectivityMonitor::onlineChanged);
    QCoreApplication::processEvents();
    source.change({R::wifi, R::ethernet});
    EXPECT_EQ(changes.size(), 0);
    source.change({R::none});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first(), (QList<QVariant>{true, false}));
}

TEST(ConnectivityMonitorTest, ThePlatformSourceAnswersWithoutFailing)
{
    auto source = ConnectivitySource::createPlatformSource();
    const QList<ConnectivityResult> results = test::waitForTask(source->checkConnectivity());
    EXPECT_FALSE(results.isEmpty());
}

} // namespace tolvik
