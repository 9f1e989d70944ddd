#include "services/calls/call_ring_watchers.h"

#include "models/calls/call_engine.h"
#include "services/calls/call_state_sync.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/call_trace.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Records what the bootstrap asks of the ring owner.
class RecordingRingOwner final : public SystemCallManager
{
public:
    QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType, QString carrier) override
    {
        log.append(QStringLiteral("standDown:") + sessionId + u':' + eventType + u':' + carrier);
        co_return;
    }
    void dismissIncomingCallBySession(QString sessionId) override { log.append(QStringLiteral("dismiss:") + sessionId); }
    QStringList log;
};

class CallListenerBootstrapTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CallStateSyncService state;
    CallSignalListener signalListener;
    RecordingRingOwner owner;
    CallListenerBootstrap bootstrap{state, signalListener, prefs, [this]() -> SystemCallManager* { return &owner; }};
};

TEST_F(CallListenerBootstrapTest, ASignalIdReachesTheCallbackOnce)
{
    int heard = 0;
    bootstrap.start([&heard](const CallSignal&) { ++heard; }, QStringLiteral("u1"));
    const CallSignal tagged{CallSignalKind::busy, QStringLiteral("s1"), QStringLiteral("sig-1"), 0};
    bootstrap.handleSignal(tagged);
    bootstrap.handleSignal(tagged);
    EXPECT_EQ(heard, 1);
    const CallSignal untagged{CallSignalKind::busy, QStringLiteral("s1"), QString(), 0};
    bootstrap.handleSignal(untagged);
    bootstrap.handleSignal(untagged);
    EXPECT_EQ(heard, 3) << "signals without an id are never duplicates";
}

TEST_F(CallListenerBootstrapTest, TheSessionSeqOnlyRises)
{
    bootstrap.start([](const CallSignal&) {}, QStringLiteral("u1"));
    SharedPrefsSeqStore store(prefs, QStringLiteral("u1"));
    const struct
    {
        qint64 stored;
        qint64 seen;
        qint64 after;
    } rows[] = {{9, 12, 12}, {15, 12, 15}, {9, 0, 9}};
    int n = 0;
    for (const auto& row : rows) {
        store.write(row.stored);
        bootstrap.handleSignal(CallSignal{CallSignalKind::busy, QStringLiteral("s"), QString::number(++n), row.seen});
        EXPECT_EQ(store.read(), row.after) << row.stored << " then " << row.seen;
    }
}

TEST_F(CallListenerBootstrapTest, LiveStatesSilenceTheRingAndEndsStandItDown)
{
    bootstrap.start([](const CallSignal&) {}, QStringLiteral("u1"));
    state.route(QStringLiteral("calls.state"), Json{{"session_id", "s1"}, {"status", "ringing"}, {"seq", 1}});
    EXPECT_TRUE(owner.log.isEmpty());
    state.route(QStringLiteral("calls.state"), Json{{"session_id", "s1"}, {"status", "active"}, {"seq", 2}});
    state.route(QStringLiteral("calls.ended"), Json{{"session_id", "s2"}, {"seq", 3}});
    test::drainEvents();
    EXPECT_EQ(owner.log, (QStringList{"dismiss:s1", "standDown:s2:call_ended:realtime"}));

    bootstrap.stop();
    state.route(QStringLiteral("calls.state"), Json{{"session_id", "s3"}, {"status", "active"}, {"seq", 4}});
    EXPECT_EQ(owner.log.size(), 2) << "nothing is routed after stop";
}

TEST(CallShownRegistryTest, AShownRingIsRememberedForNinetySecondsExactly)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const qint64 shownAt = 1'000'000;
    CallShownRegistry::markShown(prefs, QStringLiteral("CALL_Ab"), shownAt);
    EXPECT_TRUE(CallShownRegistry::wasRecentlyShown(prefs, QStringLiteral("ab"), shownAt + 90'000));
    EXPECT_FALSE(CallShownRegistry::wasRecentlyShown(prefs, QStringLiteral("ab"), shownAt + 90'001));
    EXPECT_FALSE(prefs.contains(QStringLiteral("callShown_ab"))) << "an old mark is removed";
    EXPECT_FALSE(CallShownRegistry::wasRecentlyShown(prefs, QString(), shownAt));
}

TEST(MultiDeviceRingWatcherTest, OnlyAWatchedSessionThatMovedOnOffersADismissal)
{
    std::function<void(const QString&, const Json&)> sink;
    int subscriptions = 0;
    MultiDeviceRingWatcher watcher([&](std::function<void(const QString&, const Json&)> s) {
        sink = std::move(s);
        ++subscriptions;
        return std::function<void()>([&sink] { sink = nullptr; });
    });
    QStringList offered;
    watcher.watch(QStringLiteral("s1"), [&offered](const QString& status) { offered.append(status); });
    watcher.watch(QStringLiteral("s1"), [&offered](const QString&) { offered.append(QStringLiteral("second")); });
    ASSERT_TRUE(sink);
    CallTrace::instance().clear();
    sink(QStringLiteral("calls.session"), Json{{"session_id", "other"}, {"status", "ended"}});
    EXPECT_TRUE(CallTrace::instance().entries().empty()) << "an unwatched session is not even traced";
    sink(QStringLiteral("calls.session"), Json{{"session_id", "s1"}, {"status", "ringing"}});
    sink(QStringLiteral("calls.session"), Json{{"session_id", "s1"}, {"status", "ongoing"}});
    sink(QStringLiteral("calls.session"), Json{{"session_id", "s1"}, {"status", "cancelled"}});
    EXPECT_EQ(offered, (QStringList{"ongoing", "cancelled"}));
    EXPECT_EQ(subscriptions, 1);
    watcher.cleanup();
    EXPECT_FALSE(sink) << "cleanup drops the subscription";
}

TEST(CallJoinedElsewhereWatcherTest, ReleasesACallActiveHereOnlyWhenAnotherDeviceJoinedItOnce)
{
    CallTrace::instance().clear();
    std::function<void(const QString&, const Json&)> sink;
    QStringList ended;
    QStringList activeHere{QStringLiteral("call-1")};
    CallJoinedElsewhereWatcher::Ports ports;
    ports.events = [&](std::function<void(const QString&, const Json&)> next) -> MultiDeviceRingWatcher::Remover {
        sink = std::move(next);
        return [&] { sink = nullptr; };
    };
    ports.activeHere = [&](const QString& callId) { return activeHere.contains(callId); };
    ports.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("this-device"); };
    ports.signalCallEnded = [&](const QString& callId) { ended.append(callId); };
    CallJoinedElsewhereWatcher watcher(std::move(ports));
    watcher.start();
    ASSERT_TRUE(sink);

    const auto joined = [&](const char* session, Json seq, const char* device) {
        sink(QStringLiteral("calls.joined_elsewhere"),
             Json{{"session_id", session}, {"seq", std::move(seq)}, {"joined_by_device_id", device}});
    };
    joined("call-1", 1, "this-device");
    EXPECT_TRUE(ended.isEmpty()) << "this device's own join";
    joined("call-2", 1, "phone");
    EXPECT_TRUE(ended.isEmpty()) << "a call not active here";
    sink(QStringLiteral("calls.session"), Json{{"session_id", "call-1"}, {"joined_by_device_id", "phone"}});
    EXPECT_TRUE(ended.isEmpty()) << "another kind";
    joined("call-1", 2, "phone");
    EXPECT_EQ(ended, QStringList{QStringLiteral("call-1")});
    joined("call-1", 2, "phone");
    EXPECT_EQ(ended.size(), 1) << "the same session and seq again is a replay";
    joined("call-1", Json(), "phone");
    EXPECT_EQ(ended.size(), 2) << "without a seq nothing is de-duplicated";
    const auto& entries = CallTrace::instance().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, QStringLiteral("released: the account joined on another device"));
    EXPECT_EQ(entries.back().fields, (Json{{"via", "announcement"}}));

    EXPECT_FALSE(CallJoinedElsewhereWatcher::shouldReleaseCall(QStringLiteral("phone"), QString()))
        << "a device id that cannot be read releases nothing";
    EXPECT_FALSE(CallJoinedElsewhereWatcher::shouldReleaseCall(std::nullopt, QStringLiteral("this-device")));
    watcher.stop();
    EXPECT_FALSE(sink);
    CallTrace::instance().clear();
}

TEST(RingRulesTest, BoundedSetsDeadlinesAndOwedCancels)
{
    JoinedElsewhereDedupe dedupe;
    EXPECT_TRUE(dedupe.isNew(QStringLiteral("s"), 1));
    EXPECT_FALSE(dedupe.isNew(QStringLiteral("s"), 1));
    for (int i = 2; i <= 65; ++i)
        dedupe.isNew(QStringLiteral("s"), i);
    EXPECT_EQ(dedupe.length(), 64);
    EXPECT_TRUE(dedupe.isNew(QStringLiteral("s"), 1)) << "the 65th key evicted the oldest";

    const Instant now = Instant::fromSeconds(1000);
    EXPECT_EQ(RingDeadline::remainingMs(now.plusMillis(10'000), now), 10'000);
    EXPECT_EQ(RingDeadline::remainingMs(now.plusMillis(-1), now), 45'000);
    EXPECT_EQ(RingDeadline::remainingMs(std::nullopt, now), 45'000);

    const QString s = QStringLiteral("s");
    EXPECT_TRUE(owesCancelOnEnd(CallEndCause::hungUp, true, s, false));
    EXPECT_FALSE(owesCancelOnEnd(CallEndCause::remoteEnded, true, s, false));
    EXPECT_FALSE(owesCancelOnEnd(CallEndCause::hungUp, true, s, true));
    EXPECT_FALSE(owesCancelOnEnd(CallEndCause::hungUp, false, s, false));
    EXPECT_FALSE(owesCancelOnEnd(CallEndCause::hungUp, true, QString(), false));
}

} // namespace
} // namespace tolvik
