#include "models/tasks/list/apply_group.h"

#include <algorithm>
#include <utility>

namespace tolvik {
namespace {

// The display name the group's members carry for `userId`; none when no assignment names it.
std::optional<QString> applyGroupUserNameIn(const TaskGroup& group, const QString& userId)
{
    for (const Task& member : group.tasks) {
        for (const TaskAssignment& assignment : member->questTeam) {
            if (assignment.actorId == userId)
                return assignment.userName;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> applyGroupReassign(Task task, TaskGroup group, TaskGroupWrites& store)
{
    if (!store.signedInUserId())
        co_return false;
    const std::optional<QString> user = group.meta.userId;
    const bool alreadySole = user && task->questTeam.size() == 1 && task->questTeam.constFirst().actorId == *user;
    if (alreadySole || (!user && task->questTeam.isEmpty()))
        co_return true;
    std::optional<QString> name = user ? applyGroupUserNameIn(group, *user) : std::nullopt;
    co_return co_await store.setSoleAssignee(std::move(task), user, std::move(name), group.meta.userAvatar);
}

} // namespace

bool canAssignToGroup(const TaskGroup& group)
{
    switch (group.groupBy) {
    case TaskGroupBy::none:
        return false;
    case TaskGroupBy::status:
        return group.meta.status.has_value();
    case TaskGroupBy::priority:
        return group.meta.priority.has_value();
    case TaskGroupBy::project:
        return group.meta.projectId.has_value() || group.key == kTaskCatchAllGroupKey;
    case TaskGroupBy::team:
    case TaskGroupBy::assignee:
        return true;
    }
    return false;
}

bool taskMayJoinGroup(const Task& task, TaskGroupBy groupBy)
{
    // Whether the tracker is connected does not change which fields sync back.
    switch (groupBy) {
    case TaskGroupBy::status:
        return task.mirrorAccess(false).canChange(MirroredTaskField::status);
    case TaskGroupBy::priority:
        return task.mirrorAccess(false).canChange(MirroredTaskField::priority);
    case TaskGroupBy::project:
    case TaskGroupBy::team:
    case TaskGroupBy::assignee:
    case TaskGroupBy::none:
        return true;
    }
    return true;
}

QCoro::Task<bool> applyGroupToTask(Task task, TaskGroup group, TaskGroupWrites& store)
{
    if (!canAssignToGroup(group) || !taskMayJoinGroup(task, group.groupBy))
        co_return false;
    switch (group.groupBy) {
    case TaskGroupBy::status:
        co_return co_await store.updateTaskStatus(task->id, *group.meta.status);
    case TaskGroupBy::priority:
        co_return co_await store.updateTaskPriority(task->id, *group.meta.priority);
    case TaskGroupBy::project:
        // The catch-all group takes the task out of its project.
        co_return co_await store.moveHierarchy(task->id, std::nullopt, group.meta.projectId);
    case TaskGroupBy::team:
        co_return co_await store.setSubTeamId(task->id, group.meta.teamId);
    case TaskGroupBy::assignee:
        co_return co_await applyGroupReassign(std::move(task), std::move(group), store);
    case TaskGroupBy::none:
        co_return false;
    }
    co_return false;
}

QCoro::Task<bool> applyTaskGroupsInOrder(QList<TaskGroup> groups, std::function<QCoro::Task<bool>(TaskGroup)> apply)
{
    if (!std::all_of(groups.cbegin(), groups.cend(), canAssignToGroup))
        co_return false;
    for (const TaskGroup& group : groups) {
        if (!co_await apply(group))
            co_return false;
    }
    co_return true;
}

} // namespace tolvik
