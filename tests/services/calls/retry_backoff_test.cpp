#include "services/calls/retry_backoff.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(RetryBackoffTest, AnAttemptThatNeverAnswersEndsAfterFourTriesAnd17Seconds)
{
    test::FakeClock clock;
    QList<qint64> triedAt;
    std::function<QCoro::Task<std::optional<int>>()> never = [&]() -> QCoro::Task<std::optional<int>> {
        triedAt.append(clock.monotonicMicros() / 1000);
        co_return std::nullopt;
    };
    auto outcome = test::followTask(RetryBackoff::run<int>(clock, never));
    for (int i = 0; i < 200 && !outcome->done; ++i) {
        test::drainEvents(2);
        clock.advanceMs(100);
    }
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, std::nullopt);
    EXPECT_EQ(triedAt, (QList<qint64>{0, 2000, 7000, 17000}));
}

TEST(RetryBackoffTest, TheFirstAnswerEndsTheRunAndAnEscapingErrorEndsItToo)
{
    test::FakeClock clock;
    int tries = 0;
    std::function<QCoro::Task<std::optional<int>>()> second = [&]() -> QCoro::Task<std::optional<int>> {
        ++tries;
        co_return tries == 2 ? std::optional<int>(7) : std::nullopt;
    };
    auto answered = test::followTask(RetryBackoff::run<int>(clock, second));
    clock.advanceMs(2000);
    ASSERT_TRUE(test::pumpUntil([&] { return answered->done; }));
    EXPECT_EQ(*answered->value, std::optional<int>(7));
    EXPECT_EQ(tries, 2);

    std::function<QCoro::Task<std::optional<int>>()> throwing = []() -> QCoro::Task<std::optional<int>> {
        throw std::runtime_error("attempt broke");
        co_return std::nullopt;
    };
    auto failed = test::followTask(RetryBackoff::run<int>(clock, throwing));
    ASSERT_TRUE(test::pumpUntil([&] { return failed->done; }));
    EXPECT_TRUE(failed->error);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace tolvik
