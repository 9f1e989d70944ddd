#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The room tasks panel's figures over its tasks.
struct RoomTasksFigures
{
    int total = 0;
    int done = 0;
    int inProgress = 0;
    int cancelled = 0;
    int open = 0;    // total − done − cancelled (in progress counts as open)
    int percent = 0; // done ÷ total × 100, halves up; 0 without tasks
    bool operator==(const RoomTasksFigures&) const = default;
};

RoomTasksFigures roomTasksFigures(const QList<Task>& tasks);
// "3/5 done · 60% complete · 1 in progress · 1 open", the last two only above 0; empty without tasks.
QString roomTasksFiguresLine(const RoomTasksFigures& figures);
// "Tasks in <name>", or "Tasks in this channel" when the name is missing or blank.
QString roomTasksTitle(const std::optional<QString>& roomName);
// todo → in progress → testing → done → todo; backlog and cancelled → todo.
TaskStatus nextCycledStatus(TaskStatus status);
// A date against today as local calendar days: "today", "tomorrow", "yesterday", "in 3d",
// "3d ago", else "Mar 7".
QString roomTaskShortDate(Instant date, Instant now);
// The user names of the assignments, missing or empty ones left out, joined with ", ".
QString roomTaskAssignees(const Task& task);
bool isRoomTaskAssignee(const Task& task, const std::optional<QString>& userId);
// done ÷ total × 100, halves up.
int roomTaskPercent(int done, int total);

} // namespace tolvik
