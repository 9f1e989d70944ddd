#include "providers/linked_work_state/room_task_status.h"

#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

// Each write waits until the test answers it, so taps land while one runs.
struct HeldWrites
{
    struct Write
    {
        QString taskId;
        TaskStatus status;
        Completer<TaskSendOutcome> answer;
    };
    std::vector<Write> writes;

    RoomTaskStatusSend send()
    {
        return [this](QString taskId, TaskStatus status) -> QCoro::Task<TaskSendOutcome> {
            writes.push_back({taskId, status, {}});
            QCoro::Task<TaskSendOutcome> waiting = writes.back().answer.task();
            co_return co_await std::move(waiting);
        };
    }
};

TaskSendOutcome ok()
{
    TaskSendOutcome outcome;
    outcome.status = TaskSendStatus::ok;
    return outcome;
}

TaskSendOutcome refused(TaskSendStatus status, std::optional<QString> message)
{
    TaskSendOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

struct Seen
{
    std::vector<TaskStatus> shown;
    std::vector<QString> failures;
};

void record(RoomTaskStatusChain& chain, Seen& seen)
{
    QObject::connect(&chain, &RoomTaskStatusChain::shown, &chain,
                     [&seen](const QString&, TaskStatus status) { seen.shown.push_back(status); });
    QObject::connect(&chain, &RoomTaskStatusChain::failed, &chain,
                     [&seen](const QString&, const QString& message) { seen.failures.push_back(message); });
}

TEST(RoomTaskStatusChainTest, QuickTapsShowAtOnceAndSendOneWriteAfterAnotherOfTheLatestStatus)
{
    HeldWrites backend;
    RoomTaskStatusChain chain(backend.send());
    Seen seen;
    record(chain, seen);

    chain.advance(QStringLiteral("t1"), TaskStatus::todo, TaskStatus::inProgress);
    chain.advance(QStringLiteral("t1"), TaskStatus::inProgress, TaskStatus::testing);
    chain.advance(QStringLiteral("t1"), TaskStatus::testing, TaskStatus::done);
    EXPECT_EQ(seen.shown.back(), TaskStatus::done) << "the chip shows the last tap at once";
    ASSERT_EQ(backend.writes.size(), 1u) << "one write at a time";
    EXPECT_EQ(backend.writes[0].status, TaskStatus::inProgress);

    backend.writes[0].answer.complete(ok());
    ASSERT_TRUE(test::pumpUntil([&] { return backend.writes.size() == 2; }));
    EXPECT_EQ(backend.writes[1].status, TaskStatus::done) << "the queued write is the latest status, testing skipped";

    // The last one fails: back to what the backend accepted, said once.
    backend.writes[1].answer.complete(refused(TaskSendStatus::failed, QStringLiteral("boom")));
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.failures.empty(); }));
    EXPECT_EQ(seen.shown.back(), TaskStatus::inProgress);
    EXPECT_EQ(seen.failures, std::vector<QString>{QStringLiteral("Could not update task status")})
        << "a plain failure does not show the answer's text";
    EXPECT_EQ(backend.writes.size(), 2u);
    EXPECT_FALSE(chain.writing(QStringLiteral("t1")));
}

TEST(RoomTaskStatusChainTest, AFailureDropsWhatWasQueuedAndARefusalSaysItsOwnText)
{
    HeldWrites backend;
    RoomTaskStatusChain chain(backend.send());
    Seen seen;
    record(chain, seen);

    chain.advance(QStringLiteral("t1"), TaskStatus::backlog, TaskStatus::todo);
    chain.advance(QStringLiteral("t1"), TaskStatus::todo, TaskStatus::inProgress);
    backend.writes[0].answer.complete(refused(TaskSendStatus::denied, QStringLiteral("Only the owner may do that")));
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.failures.empty(); }));
    EXPECT_EQ(seen.shown.back(), TaskStatus::backlog) << "the status before any tap, not the first tap's";
    EXPECT_EQ(seen.failures.front(), QStringLiteral("Only the owner may do that"));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.writes.size(), 1u) << "the queued write started from a refused status and is dropped";
}

TEST(RoomTaskStatusChainTest, TheServersStatusWinsAndTasksRunSideBySide)
{
    HeldWrites backend;
    RoomTaskStatusChain chain(backend.send());
    Seen seen;
    record(chain, seen);

    chain.advance(QStringLiteral("t1"), TaskStatus::todo, TaskStatus::inProgress);
    chain.advance(QStringLiteral("t2"), TaskStatus::todo, TaskStatus::inProgress);
    ASSERT_EQ(backend.writes.size(), 2u) << "another task does not wait";

    TaskSendOutcome answered = ok();
    TaskData data;
    data.id = QStringLiteral("t1");
    data.status = TaskStatus::testing;
    answered.task = Task(std::move(data));
    backend.writes[0].answer.complete(answered);
    ASSERT_TRUE(test::pumpUntil([&] { return !chain.writing(QStringLiteral("t1")); }));
    EXPECT_EQ(seen.shown.back(), TaskStatus::testing);
    backend.writes[1].answer.complete(ok());
    ASSERT_TRUE(test::pumpUntil([&] { return !chain.writing(QStringLiteral("t2")); }));
    EXPECT_TRUE(seen.failures.empty());
}

} // namespace
} // namespace tolvik
