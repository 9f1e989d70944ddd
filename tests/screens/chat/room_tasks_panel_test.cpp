#include "screens/chat/room_tasks/room_tasks_panel.h"

#include "providers/linked_work_state/room_tasks.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

class RoomTasksPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        RoomTasksReader reader;
        reader.read = [this](QString) -> QCoro::Task<TaskRoomRead> {
            ++reads;
            if (failReads)
                throw std::runtime_error("offline");
            co_return read;
        };
        window.state().read(roomTasksReaderProvider).setState(reader);
    }

    Task task(const char* id, TaskStatus status, bool mine = true)
    {
        TaskData data;
        data.id = QString::fromLatin1(id);
        data.title = QStringLiteral("Task ") + data.id;
        data.status = status;
        if (mine) {
            TaskAssignment assignment;
            assignment.actorId = me;
            assignment.userName = QStringLiteral("Ada");
            data.questTeam = {assignment};
        }
        return Task(std::move(data));
    }

    RoomTasksPanel* open(std::optional<QString> name = QStringLiteral("design"), QString roomId = QStringLiteral("r1"))
    {
        RoomTasksPanelConfig config;
        config.roomId = std::move(roomId);
        config.roomName = std::move(name);
        config.showMessage = [this](const QString& text, int) { messages.append(text); };
        config.openTask = [this](const QString& id) { opened.append(QStringLiteral("open:") + id); };
        config.close = [this] { opened.append(QStringLiteral("close")); };
        config.send = [this](QString taskId, TaskStatus status) -> QCoro::Task<TaskSendOutcome> {
            writes.push_back({taskId, status, {}});
            QCoro::Task<TaskSendOutcome> waiting = writes.back().answer.task();
            co_return co_await std::move(waiting);
        };
        panel = std::make_unique<RoomTasksPanel>(window.state(), std::move(config), &snacks.window);
        panel->resize(520, 700);
        panel->show();
        return panel.get();
    }

    QLabel* chip(const char* id) const
    {
        return panel->findChild<QLabel*>(QStringLiteral("room-task-status-") + QString::fromLatin1(id));
    }

    struct Write
    {
        QString taskId;
        TaskStatus status;
        Completer<TaskSendOutcome> answer;
    };

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString me;
    TaskRoomRead read;
    bool failReads = false;
    int reads = 0;
    std::vector<Write> writes;
    QStringList messages;
    QStringList opened;
    std::unique_ptr<RoomTasksPanel> panel;
};

TEST_F(RoomTasksPanelTest, TheHeaderFiguresAndEmptyText)
{
    read.tasks = {task("a", TaskStatus::done), task("b", TaskStatus::inProgress), task("c", TaskStatus::cancelled),
                  task("d", TaskStatus::todo)};
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->loading(); }));
    EXPECT_EQ(shown->titleText(), QStringLiteral("Tasks in design"));
    EXPECT_EQ(shown->figuresText(), QStringLiteral("1/4 done · 25% complete · 1 in progress · 2 open"));
    EXPECT_NE(shown->cardOf(QStringLiteral("d")), nullptr);

    read.tasks.clear();
    panel.reset();
    shown = open(QStringLiteral("  "), QStringLiteral("r2"));
    ASSERT_TRUE(test::pumpUntil([&] { return shown->tasks().isEmpty() && !shown->loading(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return panel->findChild<QLabel*>(QStringLiteral("room-tasks-empty")) != nullptr; }));
    EXPECT_EQ(shown->titleText(), QStringLiteral("Tasks in this channel"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("room-tasks-empty"))->text(),
              QStringLiteral("No tasks linked to this channel yet"));
    EXPECT_TRUE(shown->figuresText().isEmpty());
}

TEST_F(RoomTasksPanelTest, AFailedFirstLoadOffersRetryInsteadOfTheEmptyText)
{
    failReads = true;
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->showsLoadError(); }));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("room-tasks-empty")), nullptr);
    QWidget* retry = panel->findChild<QWidget*>(QStringLiteral("room-tasks-retry"));
    ASSERT_NE(retry, nullptr);

    failReads = false;
    read.tasks = {task("a", TaskStatus::todo)};
    QTest::mouseClick(retry, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(shown->loading()) << "the retry shows its wait";
    process.clock().advanceMs(RoomTasksNotifier::kRereadDelayMs);
    ASSERT_TRUE(test::pumpUntil([&] { return shown->cardOf(QStringLiteral("a")) != nullptr; }, 3000));
    EXPECT_FALSE(shown->showsLoadError());
}

TEST_F(RoomTasksPanelTest, OnlyAssigneesAdvanceAndTheChipMovesAtOnce)
{
    read.tasks = {task("mine", TaskStatus::backlog), task("theirs", TaskStatus::todo, false)};
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->loading(); }));
    EXPECT_EQ(chip("theirs")->toolTip(), QStringLiteral("Only assignees can change status"));
    EXPECT_NE(chip("theirs")->graphicsEffect(), nullptr) << "faded";
    shown->tapStatus(QStringLiteral("theirs"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Only assignees can change this task's status")});
    EXPECT_TRUE(writes.empty());

    EXPECT_EQ(chip("mine")->toolTip(), QStringLiteral("Tap to advance status"));
    QTest::mouseClick(chip("mine"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(shown->tasks().front()->status, TaskStatus::todo) << "backlog moves to to do at once";
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(opened.isEmpty()) << "the chip's tap does not open the card";
    TaskSendOutcome ok;
    ok.status = TaskSendStatus::ok;
    writes[0].answer.complete(ok);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->statusChain()->writing(QStringLiteral("mine")); }));
}

TEST_F(RoomTasksPanelTest, QuickTapsSendAtMostTwoWritesAndAFailurePutsBackTheAcceptedStatus)
{
    read.tasks = {task("a", TaskStatus::todo)};
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->loading(); }));
    for (int i = 0; i < 3; ++i)
        shown->tapStatus(QStringLiteral("a"));
    EXPECT_EQ(shown->tasks().front()->status, TaskStatus::done);
    ASSERT_EQ(writes.size(), 1u);
    TaskSendOutcome ok;
    ok.status = TaskSendStatus::ok;
    writes[0].answer.complete(ok);
    ASSERT_TRUE(test::pumpUntil([&] { return writes.size() == 2; }));
    EXPECT_EQ(writes[1].status, TaskStatus::done);
    writes[1].answer.complete(TaskSendOutcome{});
    ASSERT_TRUE(test::pumpUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(shown->tasks().front()->status, TaskStatus::inProgress) << "the status the backend accepted";
    EXPECT_EQ(messages, QStringList{QStringLiteral("Could not update task status")});
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(RoomTasksPanelTest, CardsAreBuiltABatchAtATimeAndAStatusChangeKeepsTheOthers)
{
    for (int i = 0; i < 60; ++i)
        read.tasks.append(task(QByteArray::number(i).constData(), TaskStatus::todo));
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->loading(); }));
    EXPECT_EQ(shown->builtCards(), RoomTasksPanel::kCardBatch);
    EXPECT_EQ(shown->cardOf(QStringLiteral("59")), nullptr);
    EXPECT_EQ(shown->figuresText(), QStringLiteral("0/60 done · 0% complete · 60 open")) << "figures count every task";
    shown->showMoreCards();
    EXPECT_EQ(shown->builtCards(), 2 * RoomTasksPanel::kCardBatch);
    for (int i = 0; i < 10; ++i)
        shown->showMoreCards();
    EXPECT_EQ(shown->builtCards(), 60) << "never past the last task";
    ASSERT_NE(shown->cardOf(QStringLiteral("59")), nullptr);

    QWidget* other = shown->cardOf(QStringLiteral("1"));
    shown->tapStatus(QStringLiteral("0"));
    EXPECT_EQ(shown->cardOf(QStringLiteral("1")), other) << "only the tapped card is made again";
    EXPECT_EQ(shown->figuresText(), QStringLiteral("0/60 done · 0% complete · 1 in progress · 60 open"));
    TaskSendOutcome ok;
    ok.status = TaskSendStatus::ok;
    writes[0].answer.complete(ok);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown->statusChain()->writing(QStringLiteral("0")); }));
}

TEST_F(RoomTasksPanelTest, ACardClosesTheSheetThenOpensItsTask)
{
    read.tasks = {task("a", TaskStatus::todo)};
    RoomTasksPanel* shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->cardOf(QStringLiteral("a")) != nullptr; }));
    QWidget* card = shown->cardOf(QStringLiteral("a"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 6, card->height() - 6));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("close"), QStringLiteral("open:a")}));
}

} // namespace
} // namespace tolvik
