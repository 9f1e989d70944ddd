#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/next_emission.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {
namespace {

QCoro::Task<void> countNextEmission(QObject* sender, int timeoutMs, int* resumed, bool* fired)
{
    *fired = co_await nextEmission(sender, &QObject::objectNameChanged, timeoutMs);
    ++*resumed;
}

} // namespace

// Two emissions in one turn queue two calls; the second must find the
// finished waiter gone quietly (under a memory checker, not freed memory).
TEST(AsyncNextEmission, TwoEmissionsInOneTurnResumeTheWaiterOnce)
{
    QObject sender;
    int resumed = 0;
    bool fired = false;
    auto waiting = countNextEmission(&sender, -1, &resumed, &fired);
    sender.setObjectName(QStringLiteral("a"));
    sender.setObjectName(QStringLiteral("b"));
    EXPECT_EQ(resumed, 0) << "resumed on a later turn, not inside the emission";
    test::waitForTask(std::move(waiting));
    test::drainEvents();
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(fired);
}

TEST(AsyncNextEmission, ATimeOutAnswersFalseAndALateEmissionChangesNothing)
{
    QObject sender;
    int resumed = 0;
    bool fired = true;
    test::waitForTask(countNextEmission(&sender, 0, &resumed, &fired));
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(fired);
    sender.setObjectName(QStringLiteral("late"));
    test::drainEvents();
    EXPECT_EQ(resumed, 1);
}

} // namespace tolvik
