#pragma once

#include "models/tasks/records/task.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tolvik {

// Subtasks done and in all of one task.
struct TaskRoomCount
{
    int done = 0;
    int total = 0;
    bool operator==(const TaskRoomCount&) const = default;
};

// The tasks of one chat room (templates included) with the subtask counts the server sent.
struct TaskRoomRead
{
    QHash<QString, TaskRoomCount> counts; // only tasks with a count
    QList<Task> tasks;
    bool operator==(const TaskRoomRead&) const = default;
};

} // namespace tolvik
