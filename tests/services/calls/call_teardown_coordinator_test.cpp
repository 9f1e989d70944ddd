#include "services/calls/call_teardown_coordinator.h"

#include "services/calls/call_trace.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// An owner whose media release waits until the test lets it finish (or never).
class ScriptedOwner final : public CallResources
{
public:
    explicit ScriptedOwner(QStringList& log) : _log(log) {}
    void releaseNow() override { _log.append(QStringLiteral("release_now")); }
    QCoro::Task<void> releaseMedia() override
    {
        _log.append(QStringLiteral("release_media"));
        if (holdMedia)
            co_await media.task();
        if (failMedia)
            throw std::runtime_error("engine gone");
    }
    QCoro::Task<void> runFollowUp() override
    {
        _log.append(QStringLiteral("follow_up"));
        co_return;
    }

    bool holdMedia = false;
    bool failMedia = false;
    Completer<void> media;

private:
    QStringList& _log;
};

class CallTeardownTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }
    void TearDown() override { CallTrace::instance().clear(); }

    CallTeardownCoordinator::Options options()
    {
        CallTeardownCoordinator::Options made{clock, clock, {}, {}, {}, {}};
        made.hangUp = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("hang_up:") + id);
            co_return;
        };
        made.leave = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("leave:") + id);
            co_return;
        };
        made.artifacts.stopRingtone = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("ringtone"));
            co_return;
        };
        made.artifacts.dismissIncomingRing = [this](const QString& id) { log.append(QStringLiteral("ring:") + id); };
        made.artifacts.rememberCallOver = [this](const QString&) { log.append(QStringLiteral("call_over")); };
        made.flushTrace = [this] { ++flushes; };
        return made;
    }
    QList<CallTraceEntry> traced(const QString& message) const
    {
        QList<CallTraceEntry> found;
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.message == message)
                found.append(entry);
        }
        return found;
    }

    test::FakeClock clock;
    QStringList log;
    int flushes = 0;
};

TEST_F(CallTeardownTest, ASecondRequestWhileTheFirstRunsOnlyRepeatsTheArtifacts)
{
    CallTeardownCoordinator coordinator(options());
    auto owner = std::make_shared<ScriptedOwner>(log);
    owner->holdMedia = true;
    coordinator.track(QStringLiteral("call_X"), owner);

    QCoro::Task<void> first = coordinator.tearDown(CallEndCause::hungUp, QStringLiteral("call_X"), CallEndSurface::callScreen);
    EXPECT_TRUE(coordinator.isEnding(QStringLiteral("x")));
    EXPECT_EQ(log, (QStringList{"hang_up:x", "ringtone", "ring:x", "call_over", "release_now", "release_media"}));
    log.clear();

    QCoro::Task<void> second = coordinator.tearDown(CallEndCause::leaving, QStringLiteral("x"), CallEndSurface::minimizedBar);
    EXPECT_EQ(log, (QStringList{"ringtone", "ring:x", "call_over"})) << "no owner step, no intent";
    const QList<CallTraceEntry> ignored = traced(QStringLiteral("teardown ignored: this call is already ending"));
    ASSERT_EQ(ignored.size(), 1);
    EXPECT_EQ(ignored[0].fields["surface"], "minimized_bar");
    log.clear();

    owner->media.complete();
    test::drainEvents();
    EXPECT_EQ(log, QStringList{"follow_up"});
    EXPECT_FALSE(coordinator.isEnding(QStringLiteral("x")));
    EXPECT_FALSE(coordinator.isTracked(QStringLiteral("x")));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(traced(QStringLiteral("teardown done")).size(), 1);
}

TEST_F(CallTeardownTest, TheIntentFollowsTheCause)
{
    const struct
    {
        CallEndCause cause;
        const char* callId;
        const char* sent;
        const char* traced;
    } rows[] = {
        {CallEndCause::hungUp, "a", "hang_up:a", "call hung up"},
        {CallEndCause::leaving, "b", "leave:b", "seat released"},
        {CallEndCause::appTerminating, "c", "leave:c", "seat released"},
        {CallEndCause::remoteEnded, "d", nullptr, "no intent owed"},
        {CallEndCause::hungUp, "", nullptr, "no intent owed"},
    };
    for (const auto& row : rows) {
        log.clear();
        CallTrace::instance().clear();
        CallTeardownCoordinator coordinator(options());
        QCoro::Task<void> done = coordinator.tearDown(row.cause, QLatin1String(row.callId), CallEndSurface::timer);
        test::drainEvents();
        const QStringList intents = log.filter(QRegularExpression(QStringLiteral("^(hang_up|leave):")));
        EXPECT_EQ(intents, row.sent ? QStringList{QLatin1String(row.sent)} : QStringList()) << row.callId;
        EXPECT_TRUE(log.contains(QStringLiteral("call_over"))) << "artifacts are released for every cause";
        EXPECT_EQ(traced(QLatin1String(row.traced)).size(), 1) << row.callId;
        const QList<CallTraceEntry> claimed = traced(QStringLiteral("teardown claimed"));
        ASSERT_EQ(claimed.size(), 1);
        EXPECT_EQ(claimed[0].fields["tracked"], false);
    }
}

TEST_F(CallTeardownTest, AppTerminatingSkipsTheFollowUpAndAFailingStepDoesNotStopTheRest)
{
    CallTeardownCoordinator coordinator(options());
    auto owner = std::make_shared<ScriptedOwner>(log);
    owner->failMedia = true;
    coordinator.track(QStringLiteral("c"), owner);
    QCoro::Task<void> done = coordinator.tearDown(CallEndCause::appTerminating, QStringLiteral("c"), CallEndSurface::callScreen);
    test::drainEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("release_media")));
    EXPECT_FALSE(log.contains(QStringLiteral("follow_up")));
    const QList<CallTraceEntry> failed = traced(QStringLiteral("teardown step failed: release_media"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].channel, QStringLiteral("cleanup"));
    EXPECT_EQ(failed[0].fields["detail"], "engine gone");
    EXPECT_EQ(traced(QStringLiteral("teardown done")).size(), 1);
    EXPECT_EQ(flushes, 1);
}

TEST_F(CallTeardownTest, AMediaReleaseThatNeverEndsLetsTheLaterStepsRunAfterTenSeconds)
{
    CallTeardownCoordinator coordinator(options());
    auto owner = std::make_shared<ScriptedOwner>(log);
    owner->holdMedia = true;
    coordinator.track(QStringLiteral("c"), owner);
    QCoro::Task<void> done = coordinator.tearDown(CallEndCause::leaving, QStringLiteral("c"), CallEndSurface::callScreen);
    clock.advanceMs(CallTeardownCoordinator::kOwnerStepLimitMs - 1);
    test::drainEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("follow_up")));
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("follow_up")));
    EXPECT_EQ(traced(QStringLiteral("teardown step failed: release_media")).size(), 1);
    EXPECT_EQ(flushes, 1);
    EXPECT_FALSE(coordinator.isEnding(QStringLiteral("c")));
}

TEST_F(CallTeardownTest, OnlyTheCurrentOwnerUnregistersAndResetFreesARunningCall)
{
    CallTeardownCoordinator coordinator(options());
    auto stale = std::make_shared<ScriptedOwner>(log);
    auto newer = std::make_shared<ScriptedOwner>(log);
    coordinator.track(QStringLiteral("CALL_c"), stale);
    coordinator.track(QStringLiteral("c"), newer);
    EXPECT_FALSE(coordinator.isOwnedBy(QStringLiteral("c"), stale.get()));
    EXPECT_FALSE(coordinator.unregisterIfCurrent(QStringLiteral("c"), stale.get()));
    EXPECT_TRUE(coordinator.isOwnedBy(QStringLiteral("call_c"), newer.get()));
    EXPECT_TRUE(coordinator.unregisterIfCurrent(QStringLiteral("c"), newer.get()));
    EXPECT_FALSE(coordinator.isTracked(QStringLiteral("c")));

    auto held = std::make_shared<ScriptedOwner>(log);
    held->holdMedia = true;
    coordinator.track(QStringLiteral("c"), held);
    QCoro::Task<void> first = coordinator.tearDown(CallEndCause::leaving, QStringLiteral("c"), CallEndSurface::callScreen);
    coordinator.reset();
    EXPECT_FALSE(coordinator.isEnding(QStringLiteral("c")));
    log.clear();
    QCoro::Task<void> second = coordinator.tearDown(CallEndCause::leaving, QStringLiteral("c"), CallEndSurface::callScreen);
    EXPECT_TRUE(log.contains(QStringLiteral("leave:c"))) << "after reset a new request is not turned away";
    held->media.complete();
    test::drainEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("follow_up"))) << "the running teardown still finishes";
    EXPECT_EQ(flushes, 2);

    EXPECT_EQ(callDisposeRelease(true, true, true), CallDisposeRelease::nothing);
    EXPECT_EQ(callDisposeRelease(false, true, true), CallDisposeRelease::ownEngine);
    EXPECT_EQ(callDisposeRelease(false, false, true), CallDisposeRelease::strandedEngine);
    EXPECT_EQ(callDisposeRelease(false, false, false), CallDisposeRelease::nothing);
}

} // namespace
} // namespace tolvik
