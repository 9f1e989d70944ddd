#pragma once

#include "models/tasks/list/task_grouping.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The writes a drop onto a group makes; the task store implements it, tests fake it. Each write
// answers whether the store kept it (a refused one is rolled back and reported by the store).
class TaskGroupWrites
{
public:
    virtual ~TaskGroupWrites() = default;

    // None when signed out.
    virtual std::optional<QString> signedInUserId() const = 0;
    virtual QCoro::Task<bool> updateTaskStatus(QString taskId, TaskStatus status) = 0;
    virtual QCoro::Task<bool> updateTaskPriority(QString taskId, TaskPriority priority) = 0;
    // None takes the task out of its team.
    virtual QCoro::Task<bool> setSubTeamId(QString taskId, std::optional<QString> teamId) = 0;
    // Moves the task from `fromParentId` (none: whichever it has) under `toParentId` (none: top
    // level); refuses a move into the task's own descendants.
    virtual QCoro::Task<bool> moveHierarchy(QString taskId, std::optional<QString> fromParentId,
                                            std::optional<QString> toParentId) = 0;
    // Makes `userId` the only assignee; none removes every assignee.
    virtual QCoro::Task<bool> setSoleAssignee(Task task, std::optional<QString> userId,
                                              std::optional<QString> userName,
                                              std::optional<QString> userAvatar) = 0;
};

// Whether dropping a task on `group` has a defined effect.
bool canAssignToGroup(const TaskGroup& group);
// Whether the task's outside tracker lets it change the field `groupBy` stands for.
bool taskMayJoinGroup(const Task& task, TaskGroupBy groupBy);

// Sets on `task` the one property `group` stands for; false when the drop is refused or the
// store did not keep the write. A drop that changes nothing answers true without writing.
QCoro::Task<bool> applyGroupToTask(Task task, TaskGroup group, TaskGroupWrites& store);

// Applies the groups one after another (a group, then its sub-group), stopping at the first that
// answers false. Nothing is applied when any of them cannot take a task.
QCoro::Task<bool> applyTaskGroupsInOrder(QList<TaskGroup> groups,
                                         std::function<QCoro::Task<bool>(TaskGroup)> apply);

} // namespace tolvik
