#include "providers/linked_work_state/room_tasks.h"

#include "models/tasks/records/task_changed_event.h"
#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "services/tasks/task_events_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

Task roomTasksTestTask(const char* id)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = data.id;
    return Task(std::move(data));
}

// A room over a reader the test answers, task events the test sends, reconnects it fires and
// virtual time it advances.
class RoomTasksTest : public ::testing::Test
{
protected:
    RoomTasksTest()
        : events([this](const QString&, TaskEventsService::InboxHandler) {
              return TaskEventsService::Remover([this] { ++inboxReleased; });
          })
    {
    }

    std::unique_ptr<RoomTasksNotifier> room()
    {
        RoomTasksReader reader;
        reader.read = [this](QString roomId) -> QCoro::Task<TaskRoomRead> {
            asked.append(roomId);
            Completer<TaskRoomRead> answer;
            answers.append(answer);
            co_return co_await answer.task();
        };
        RoomTasksNotifier::Reconnect hook = [this](std::function<void()> callback) {
            reconnect = std::move(callback);
            return std::function<void()>([this] { reconnect = {}; });
        };
        return std::make_unique<RoomTasksNotifier>(QStringLiteral("r1"), reader, clock, &events, QStringLiteral("u1"),
                                                   hook);
    }
    void answerWith(int index, QList<Task> tasks)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return answers.size() > index; }));
        TaskRoomRead read;
        read.tasks = std::move(tasks);
        answers[index].complete(read);
        test::pumpUntil([] { return false; }, 10);
    }
    void send(const char* action, const char* taskId, QStringList parents = {})
    {
        TaskChangedEvent event;
        event.action = QString::fromLatin1(action);
        event.taskId = QString::fromLatin1(taskId);
        event.parentLinkIds = std::move(parents);
        Q_EMIT events.taskChanged(event);
    }
    int reads()
    {
        test::pumpUntil([] { return false; }, 10);
        return int(asked.size());
    }

    test::FakeClock clock;
    TaskEventsService events;
    int inboxReleased = 0;
    QStringList asked;
    QList<Completer<TaskRoomRead>> answers;
    std::function<void()> reconnect;
};

TEST_F(RoomTasksTest, WhichEventsConcernTheRoom)
{
    TaskRoomRead last;
    last.tasks = {roomTasksTestTask("a")};
    TaskChangedEvent event;
    event.action = QStringLiteral("updated");
    event.taskId = QStringLiteral("other");
    EXPECT_TRUE(taskEventConcernsRoom(event, std::nullopt)) << "before the first read everything may";
    EXPECT_FALSE(taskEventConcernsRoom(event, last));
    event.parentLinkIds = {QStringLiteral("a")};
    EXPECT_TRUE(taskEventConcernsRoom(event, last)) << "a subtask of a listed task";
    event.parentLinkIds.clear();
    event.action = QStringLiteral("created");
    EXPECT_TRUE(taskEventConcernsRoom(event, last)) << "a new task may be the room's";
    event.action = QStringLiteral("deleted");
    event.taskId = QStringLiteral("a");
    EXPECT_TRUE(taskEventConcernsRoom(event, last));
}

TEST_F(RoomTasksTest, ABurstOfEventsGivesOneRereadFourHundredMillisecondsAfterTheFirst)
{
    auto holder = room();
    answerWith(0, {roomTasksTestTask("a"), roomTasksTestTask("b")});
    ASSERT_TRUE(holder->state().data);
    EXPECT_FALSE(holder->state().loading);

    for (int i = 0; i < 5; ++i) {
        send("updated", i % 2 ? "a" : "b");
        clock.advanceMs(50);
    }
    EXPECT_EQ(reads(), 1);
    clock.advanceMs(149);
    EXPECT_EQ(reads(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(reads(), 2) << "one reread, 400 ms after the first event";
    answerWith(1, {roomTasksTestTask("a")});

    send("updated", "unlisted");
    clock.advanceMs(1000);
    EXPECT_EQ(reads(), 2) << "another room's task is ignored";
    send("updated", "child", {QStringLiteral("a")});
    clock.advanceMs(400);
    EXPECT_EQ(reads(), 3);
}

TEST_F(RoomTasksTest, AnEventDuringAReadAndAReconnectEachRereadLater)
{
    auto holder = room();
    send("updated", "anything");
    clock.advanceMs(400);
    EXPECT_EQ(reads(), 2) << "an event while the first read runs counts";

    answerWith(0, {});
    answerWith(1, {roomTasksTestTask("a")});
    ASSERT_TRUE(reconnect);
    reconnect();
    clock.advanceMs(399);
    EXPECT_EQ(reads(), 2);
    clock.advanceMs(1);
    EXPECT_EQ(reads(), 3);
}

TEST_F(RoomTasksTest, ClosingWithinTheWindowCancelsTheRereadAndLetsGoOfEventsAndReconnects)
{
    auto holder = room();
    answerWith(0, {roomTasksTestTask("a")});
    send("updated", "a");
    EXPECT_TRUE(holder->rereadPending());
    holder.reset();
    clock.advanceMs(1000);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(inboxReleased, 1);
    EXPECT_FALSE(reconnect);
}

TEST_F(RoomTasksTest, AFailedReadIsAnErrorThatKeepsTheLastTasks)
{
    auto holder = room();
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 1; }));
    answers[0].fail(std::runtime_error("GET tasks failed: 503"));
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    EXPECT_FALSE(holder->state().data) << "a room that could not be read is no empty room";
    EXPECT_FALSE(holder->state().loading);

    send("created", "x");
    clock.advanceMs(400);
    answerWith(1, {roomTasksTestTask("a")});
    ASSERT_TRUE(holder->state().data);
    EXPECT_FALSE(holder->state().error);

    send("updated", "a");
    clock.advanceMs(400);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 3; }));
    answers[2].fail(std::runtime_error("offline"));
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    ASSERT_TRUE(holder->state().data);
    EXPECT_EQ(holder->state().data->tasks.size(), 1);
}

// A room shown while the service was away fills by itself after the wait, with no Retry and no
// reconnect; a failure that will not pass, or a room no longer shown, is not read again.
TEST_F(RoomTasksTest, AFirstReadWithNoAnswerIsReadAgainByItselfWhileShown)
{
    auto holder = room();
    QObject view;
    QObject::connect(holder.get(), &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 1; }));
    answers[0].fail(BackendApiException::networkError(QStringLiteral("offline")));
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    EXPECT_EQ(reads(), 1);

    clock.advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(reads(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(reads(), 2) << "read again without Retry";
    answerWith(1, {roomTasksTestTask("a")});
    ASSERT_TRUE(holder->state().data);
    EXPECT_FALSE(holder->state().error);
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(reads(), 2) << "a good read ends the waits";

    send("updated", "a");
    clock.advanceMs(RoomTasksNotifier::kRereadDelayMs);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 3; }));
    answers[2].fail(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Not yours")));
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(reads(), 3) << "a refusal waits for Retry";

    send("updated", "a");
    clock.advanceMs(RoomTasksNotifier::kRereadDelayMs);
    ASSERT_TRUE(test::pumpUntil([&] { return answers.size() == 4; }));
    QObject::disconnect(holder.get(), nullptr, &view, nullptr);
    const std::optional<QString> refused = holder->state().error;
    answers[3].fail(BackendApiException::networkError(QStringLiteral("offline")));
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error != refused; }));
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(reads(), 4) << "a room no longer shown is not read again";
}

} // namespace
} // namespace tolvik
