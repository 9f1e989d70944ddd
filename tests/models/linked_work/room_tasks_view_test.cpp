#include "models/linked_work_views/room_tasks_view.h"

#include "utils/time/local_zone.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task taskWith(TaskStatus status)
{
    TaskData data;
    data.id = QStringLiteral("t");
    data.status = status;
    return Task(std::move(data));
}

QString lineOf(std::initializer_list<TaskStatus> statuses)
{
    QList<Task> tasks;
    for (TaskStatus status : statuses)
        tasks.append(taskWith(status));
    return roomTasksFiguresLine(roomTasksFigures(tasks));
}

TEST(RoomTasksViewTest, TheFiguresLineCountsDoneInProgressAndOpen)
{
    EXPECT_EQ(lineOf({TaskStatus::done, TaskStatus::inProgress, TaskStatus::cancelled, TaskStatus::todo}),
              QStringLiteral("1/4 done · 25% complete · 1 in progress · 2 open"));
    EXPECT_EQ(lineOf({TaskStatus::cancelled, TaskStatus::cancelled}), QStringLiteral("0/2 done · 0% complete"));
    EXPECT_EQ(lineOf({TaskStatus::done, TaskStatus::done, TaskStatus::todo}),
              QStringLiteral("2/3 done · 67% complete · 1 open"))
        << "halves and above round up";
    EXPECT_EQ(lineOf({}), QString()) << "no tasks: no line";
}

TEST(RoomTasksViewTest, TheStatusCycleAndTheTitle)
{
    const std::pair<TaskStatus, TaskStatus> cycle[] = {
        {TaskStatus::todo, TaskStatus::inProgress}, {TaskStatus::inProgress, TaskStatus::testing},
        {TaskStatus::testing, TaskStatus::done},    {TaskStatus::done, TaskStatus::todo},
        {TaskStatus::backlog, TaskStatus::todo},    {TaskStatus::cancelled, TaskStatus::todo},
    };
    for (const auto& [from, to] : cycle)
        EXPECT_EQ(nextCycledStatus(from), to) << displayName(from).toStdString();

    EXPECT_EQ(roomTasksTitle(QStringLiteral("design")), QStringLiteral("Tasks in design"));
    EXPECT_EQ(roomTasksTitle(QStringLiteral("   ")), QStringLiteral("Tasks in this channel"));
    EXPECT_EQ(roomTasksTitle(std::nullopt), QStringLiteral("Tasks in this channel"));
}

TEST(RoomTasksViewTest, ShortDatesCountLocalDays)
{
    const QTimeZone zone = localTimeZone();
    // Late in the evening: a date early the next morning is still "tomorrow".
    const QDateTime nowLocal(QDate(2026, 3, 10), QTime(23, 30), zone);
    const Instant now = Instant::fromMillis(nowLocal.toMSecsSinceEpoch());
    auto on = [&](int days, QTime time = QTime(0, 30)) {
        return Instant::fromMillis(QDateTime(QDate(2026, 3, 10).addDays(days), time, zone).toMSecsSinceEpoch());
    };
    const std::pair<int, const char*> cases[] = {
        {0, "today"}, {1, "tomorrow"}, {-1, "yesterday"}, {3, "in 3d"}, {6, "in 6d"},
        {-3, "3d ago"}, {-6, "6d ago"}, {7, "Mar 17"}, {10, "Mar 20"}, {-7, "Mar 3"},
    };
    for (const auto& [days, text] : cases)
        EXPECT_EQ(roomTaskShortDate(on(days), now), QString::fromUtf8(text)) << days;
}

TEST(RoomTasksViewTest, AssigneesSkipMissingNamesAndTheUserIsMatchedByActor)
{
    TaskData data;
    TaskAssignment ada;
    ada.actorId = QStringLiteral("u1");
    ada.userName = QStringLiteral("Ada");
    TaskAssignment nameless;
    nameless.actorId = QStringLiteral("u2");
    TaskAssignment blank;
    blank.actorId = QStringLiteral("u3");
    blank.userName = QString();
    TaskAssignment bo;
    bo.actorId = QStringLiteral("u4");
    bo.userName = QStringLiteral("Bo");
    data.questTeam = {ada, nameless, blank, bo};
    const Task task(std::move(data));
    EXPECT_EQ(roomTaskAssignees(task), QStringLiteral("Ada, Bo"));
    EXPECT_TRUE(isRoomTaskAssignee(task, QStringLiteral("u2")));
    EXPECT_FALSE(isRoomTaskAssignee(task, QStringLiteral("u9")));
    EXPECT_FALSE(isRoomTaskAssignee(task, std::nullopt));
}

} // namespace
} // namespace tolvik
