#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// Takes the task, not the completer: a waiter holding a copy of the completer
// would keep the result's producer alive.
QCoro::Task<void> recordCompleterResult(QCoro::Task<QString> result, std::vector<QString>* seen)
{
    try {
        seen->push_back(co_await result);
    } catch (const std::exception& e) {
        seen->push_back(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

TEST(AsyncCompleter, EveryWaiterGetsItsOwnCopyInOrder)
{
    Completer<QString> completer;
    std::vector<QString> seen;
    auto first = recordCompleterResult(completer.task(), &seen);
    auto second = recordCompleterResult(completer.task(), &seen);
    EXPECT_TRUE(seen.empty());

    EXPECT_TRUE(completer.complete(QStringLiteral("hello")));
    // Waiters resume at once, in the order they began waiting; a second
    // completion changes nothing.
    ASSERT_EQ(seen, (std::vector<QString>{QStringLiteral("hello"), QStringLiteral("hello")}));
    EXPECT_FALSE(completer.complete(QStringLiteral("again")));
    EXPECT_FALSE(completer.fail(std::runtime_error("late")));

    // A waiter arriving afterwards gets the stored value without suspending.
    EXPECT_EQ(test::waitForTask(completer.task()), QStringLiteral("hello"));
}

TEST(AsyncCompleter, FailureReachesEveryWaiter)
{
    Completer<void> completer;
    auto a = completer.task();
    auto b = completer.task();
    EXPECT_TRUE(completer.fail(std::runtime_error("boom")));
    EXPECT_TRUE(completer.isDone());
    EXPECT_THROW(test::waitForTask(std::move(a)), std::runtime_error);
    EXPECT_THROW(test::waitForTask(std::move(b)), std::runtime_error);
}

TEST(AsyncCompleter, DroppingEveryCopyUncompletedBreaksThePromiseLater)
{
    std::vector<QString> seen;
    QCoro::Task<void> waiter;
    {
        Completer<QString> completer;
        Completer<QString> copy = completer;
        waiter = recordCompleterResult(copy.task(), &seen);
    }
    // Not inside the destructor: on a later event-loop turn.
    EXPECT_TRUE(seen.empty());
    test::waitForTask(std::move(waiter));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("error: the result was abandoned")));
}

TEST(AsyncCompleter, AWaiterMayDropTheLastCopyWhileBeingResumed)
{
    auto holder = std::make_unique<Completer<int>>();
    int got = 0;
    auto waiter = [](Completer<int> c, std::unique_ptr<Completer<int>>* owner, int* out) -> QCoro::Task<void> {
        auto task = c.task();
        c = Completer<int>(); // the waiter keeps no producer of the awaited result
        *out = co_await std::move(task);
        owner->reset();
    }(*holder, &holder, &got);
    holder->complete(7);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(holder, nullptr);
}

} // namespace tolvik
