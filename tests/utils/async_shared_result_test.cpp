#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/shared_result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// Work whose end the test decides; counts how often it was started.
struct ScriptedFlights
{
    int starts = 0;
    std::vector<Completer<int>> pending;

    auto starter()
    {
        return [this]() -> QCoro::Task<int> {
            ++starts;
            pending.emplace_back();
            return pending.back().task();
        };
    }
};

QCoro::Task<void> collectSharedResult(SharedResult<int>* shared, ScriptedFlights* flights, std::vector<QString>* out)
{
    try {
        const int value = co_await shared->run(flights->starter());
        out->push_back(QString::number(value));
    } catch (const std::exception& e) {
        out->push_back(QString::fromUtf8(e.what()));
    }
}

} // namespace

TEST(AsyncSharedResult, CallersDuringAFlightShareItAndTheNextCallStartsANewOne)
{
    SharedResult<int> shared;
    ScriptedFlights flights;
    std::vector<QString> results;
    auto a = collectSharedResult(&shared, &flights, &results);
    auto b = collectSharedResult(&shared, &flights, &results);
    auto c = collectSharedResult(&shared, &flights, &results);
    EXPECT_EQ(flights.starts, 1);
    EXPECT_TRUE(shared.isRunning());

    flights.pending[0].complete(42);
    EXPECT_EQ(results, (std::vector<QString>{QStringLiteral("42"), QStringLiteral("42"), QStringLiteral("42")}));
    EXPECT_FALSE(shared.isRunning());

    auto d = collectSharedResult(&shared, &flights, &results);
    EXPECT_EQ(flights.starts, 2);
    flights.pending[1].complete(43);
    EXPECT_EQ(results.back(), QStringLiteral("43"));
}

TEST(AsyncSharedResult, AnErrorReachesEveryWaiterAndDoesNotStick)
{
    SharedResult<int> shared;
    ScriptedFlights flights;
    std::vector<QString> results;
    auto a = collectSharedResult(&shared, &flights, &results);
    auto b = collectSharedResult(&shared, &flights, &results);
    flights.pending[0].fail(std::runtime_error("offline"));
    EXPECT_EQ(results, (std::vector<QString>{QStringLiteral("offline"), QStringLiteral("offline")}));

    auto c = collectSharedResult(&shared, &flights, &results);
    EXPECT_EQ(flights.starts, 2);
    flights.pending[1].complete(1);
    EXPECT_EQ(results.back(), QStringLiteral("1"));
}

TEST(AsyncSharedResult, AWaiterThatAsksAgainOnLandingStartsAFreshFlight)
{
    SharedResult<int> shared;
    ScriptedFlights flights;
    std::vector<QString> results;
    auto chained = [](SharedResult<int>* s, ScriptedFlights* f, std::vector<QString>* out) -> QCoro::Task<void> {
        out->push_back(QString::number(co_await s->run(f->starter())));
        out->push_back(QString::number(co_await s->run(f->starter())));
    }(&shared, &flights, &results);
    flights.pending[0].complete(1);
    ASSERT_EQ(flights.starts, 2);
    flights.pending[1].complete(2);
    EXPECT_EQ(results, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST(AsyncSharedResult, ResetDetachesTheFlightInTheAir)
{
    SharedResult<int> shared;
    ScriptedFlights flights;
    std::vector<QString> results;
    auto old = collectSharedResult(&shared, &flights, &results);
    shared.reset();
    EXPECT_FALSE(shared.isRunning());
    auto fresh = collectSharedResult(&shared, &flights, &results);
    ASSERT_EQ(flights.starts, 2);

    // The old flight landing must not end the new one.
    flights.pending[0].complete(1);
    EXPECT_TRUE(shared.isRunning());
    auto joined = collectSharedResult(&shared, &flights, &results);
    EXPECT_EQ(flights.starts, 2);
    flights.pending[1].complete(2);
    EXPECT_EQ(results, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2")}));
}

TEST(AsyncSharedResult, WorkThatEndsAtOnceOrThrowsBeforeReturningLeavesNoFlight)
{
    SharedResult<int> shared;
    EXPECT_EQ(test::waitForTask(shared.run([]() -> QCoro::Task<int> { co_return 5; })), 5);
    EXPECT_FALSE(shared.isRunning());

    auto throwing = []() -> QCoro::Task<int> { throw std::runtime_error("no start"); };
    EXPECT_THROW(test::waitForTask(shared.run(throwing)), std::runtime_error);
    EXPECT_FALSE(shared.isRunning());
    EXPECT_EQ(test::waitForTask(shared.run([]() -> QCoro::Task<int> { co_return 6; })), 6);
}

TEST(AsyncSharedResult, WaitersStillGetTheResultAfterTheOwnerIsGone)
{
    ScriptedFlights flights;
    std::vector<QString> results;
    auto shared = std::make_unique<SharedResult<int>>();
    auto a = collectSharedResult(shared.get(), &flights, &results);
    shared.reset();
    flights.pending[0].complete(9);
    EXPECT_EQ(results, (std::vector<QString>{QStringLiteral("9")}));
}

} // namespace tolvik
