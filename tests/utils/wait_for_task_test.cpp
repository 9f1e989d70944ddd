#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// What a test's fixture would hold: the task writes to it when it resumes.
struct WaitForTaskFixture
{
    Completer<int> answer;
    bool ended = false;
};

QCoro::Task<int> waitForTaskAnswerOf(WaitForTaskFixture& fixture)
{
    const int value = co_await fixture.answer.task();
    fixture.ended = true;
    co_return value;
}

TEST(WaitForTask, GivesTheValueOrRethrowsTheTasksFailure)
{
    auto fixture = std::make_unique<WaitForTaskFixture>();
    fixture->answer.complete(7);
    EXPECT_EQ(test::waitForTask(waitForTaskAnswerOf(*fixture)), 7);

    auto failing = std::make_unique<WaitForTaskFixture>();
    QTimer::singleShot(0, [&failing] { failing->answer.fail(std::make_exception_ptr(std::invalid_argument("no"))); });
    EXPECT_THROW(test::waitForTask(waitForTaskAnswerOf(*failing)), std::invalid_argument);
    EXPECT_FALSE(failing->ended);
}

TEST(WaitForTask, AWaitPastItsCapFailsOnlyOnceTheTaskHasEnded)
{
    // The answer comes well after the cap: a wait that gave up at once would leave the task to
    // resume into the fixture freed below.
    auto fixture = std::make_unique<WaitForTaskFixture>();
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&fixture] { fixture->answer.complete(3); });
    late.start(200);
    EXPECT_THROW(test::waitForTask(waitForTaskAnswerOf(*fixture), 1), std::runtime_error);
    EXPECT_TRUE(fixture->ended) << "the wait failed while its task still ran";
    fixture.reset();
}

} // namespace
} // namespace tolvik
