#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/with_timeout.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {
namespace {

// Where a timed wait ended: a value, a time-out (with its limit) or another error.
struct TimedOutcome
{
    std::optional<int> value;
    std::optional<qint64> timedOutAfter;
    QString error;
    bool done = false;
};

QCoro::Task<void> awaitTimed(QCoro::Task<int> task, qint64 ms, TimedOutcome* out)
{
    try {
        out->value = co_await withTimeout(std::move(task), ms);
    } catch (const TimeoutError& e) {
        out->timedOutAfter = e.timeoutMs();
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

} // namespace

TEST(AsyncWithTimeout, AResultInTimeWinsAndCancelsTheTimer)
{
    test::FakeClock clock;
    Completer<int> work;
    TimedOutcome outcome;
    auto waiter = awaitTimed(work.task(), 1000, &outcome);
    clock.advanceMs(999);
    EXPECT_FALSE(outcome.done);
    work.complete(5);
    EXPECT_EQ(outcome.value, 5);
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advanceMs(5000);
    EXPECT_FALSE(outcome.timedOutAfter);
}

TEST(AsyncWithTimeout, TimesOutExactlyAtTheLimitAndDropsTheLateResult)
{
    test::FakeClock clock;
    Completer<int> work;
    TimedOutcome outcome;
    auto waiter = awaitTimed(work.task(), 1000, &outcome);
    clock.advanceMs(999);
    EXPECT_FALSE(outcome.done);
    clock.advanceMs(1);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.timedOutAfter, 1000);
    EXPECT_FALSE(outcome.value);

    // The work finishing late reaches nobody and breaks nothing, success or error.
    work.complete(5);
    EXPECT_FALSE(outcome.value);
    Completer<int> failingLate;
    TimedOutcome second;
    auto waiter2 = awaitTimed(failingLate.task(), 10, &second);
    clock.advanceMs(10);
    failingLate.fail(std::runtime_error("late failure"));
    EXPECT_EQ(second.timedOutAfter, 10);
    EXPECT_TRUE(second.error.isEmpty());
}

TEST(AsyncWithTimeout, AnErrorInTimeIsPassedOnUnchanged)
{
    test::FakeClock clock;
    Completer<int> work;
    TimedOutcome outcome;
    auto waiter = awaitTimed(work.task(), 1000, &outcome);
    work.fail(std::runtime_error("refused"));
    EXPECT_EQ(outcome.error, QStringLiteral("refused"));
    EXPECT_FALSE(outcome.timedOutAfter);
}

TEST(AsyncWithTimeout, AFinishedTaskBeatsEvenAZeroLimit)
{
    test::FakeClock clock;
    auto ready = []() -> QCoro::Task<int> { co_return 3; };
    EXPECT_EQ(test::waitForTask(withTimeout(ready(), 0)), 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
    test::waitForTask(withTimeout([]() -> QCoro::Task<void> { co_return; }(), 10));
}

TEST(AsyncWithTimeout, WorkThatOutlivesTheWaitEndsCleanlyHoweverItEnds)
{
    test::FakeClock clock;
    // The work's producer goes away after the time-out: the broken promise reaches nobody.
    {
        auto work = std::make_unique<Completer<int>>();
        TimedOutcome outcome;
        auto waiter = awaitTimed(work->task(), 50, &outcome);
        clock.advanceMs(50);
        ASSERT_EQ(outcome.timedOutAfter, 50);
        work.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome.value);
    }
    // The caller drops its wait before the limit: the timer and the late result hurt nothing.
    {
        Completer<int> work;
        TimedOutcome outcome;
        {
            auto abandoned = awaitTimed(work.task(), 50, &outcome);
        }
        clock.advanceMs(50);
        EXPECT_EQ(outcome.timedOutAfter, 50);
        work.complete(1);
        clock.advanceMs(1000);
        EXPECT_FALSE(outcome.value);
    }
    // The caller drops its wait and the work finishes first.
    {
        Completer<int> work;
        TimedOutcome outcome;
        {
            auto abandoned = awaitTimed(work.task(), 50, &outcome);
        }
        work.complete(2);
        EXPECT_EQ(outcome.value, 2);
        clock.advanceMs(1000);
        EXPECT_FALSE(outcome.timedOutAfter);
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

} // namespace tolvik
