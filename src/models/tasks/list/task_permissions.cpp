#include "models/tasks/list/task_permissions.h"

namespace tolvik {

KnownTasks::KnownTasks(const QList<Task>& tasks) : _tasks(&tasks)
{
    _firstById.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks.at(i);
        if (!_firstById.contains(task->id))
            _firstById.insert(task->id, i);
        for (const QString& parentId : task->parentLinkIds)
            _childCreatorsByParent[parentId].insert(task->createdBy);
    }
}

const Task* KnownTasks::find(const QString& taskId) const
{
    const auto found = _firstById.constFind(taskId);
    return found == _firstById.cend() ? nullptr : &_tasks->at(*found);
}

bool KnownTasks::hasChildCreatedBy(const QString& parentId, const QString& userId) const
{
    const auto found = _childCreatorsByParent.constFind(parentId);
    return found != _childCreatorsByParent.cend() && found->contains(userId);
}

QString TaskPermissions::ownerOf(const Task& task)
{
    return task->ownerUserId && !task->ownerUserId->isEmpty() ? *task->ownerUserId : task->createdBy;
}

bool TaskPermissions::isOwner(const Task& task, const QString& userId)
{
    return ownerOf(task) == userId;
}

namespace {

bool taskPermissionsHasAssignee(const Task& task, const QString& userId)
{
    for (const TaskAssignment& assignment : task->questTeam) {
        if (assignment.actorId == userId)
            return true;
    }
    return false;
}

} // namespace

bool TaskPermissions::isAssigned(const Task& task, const QString& userId, const KnownTasks& allTasks,
                                 QSet<QString>* visitedTaskIds)
{
    QSet<QString> ownVisited;
    QSet<QString>& visited = visitedTaskIds ? *visitedTaskIds : ownVisited;
    if (visited.contains(task->id))
        return false;
    visited.insert(task->id);
    if (isOwner(task, userId) || taskPermissionsHasAssignee(task, userId))
        return true;
    for (const QString& parentId : task->parentLinkIds) {
        const Task* parent = allTasks.find(parentId);
        if (parent && isAssigned(*parent, userId, allTasks, &visited))
            return true;
    }
    return false;
}

bool TaskPermissions::isAssigned(const Task& task, const QString& userId, const QList<Task>& allTasks)
{
    return isAssigned(task, userId, KnownTasks(allTasks));
}

bool TaskPermissions::canViewTask(const Task& task, const QString& userId, const KnownTasks& allTasks)
{
    if (isAssigned(task, userId, allTasks))
        return true;
    // Only direct children count: the project shows because the user works right under it.
    return task->planningRole == TaskPlanningRole::project && allTasks.hasChildCreatedBy(task->id, userId);
}

bool TaskPermissions::canViewTask(const Task& task, const QString& userId, const QList<Task>& allTasks)
{
    return canViewTask(task, userId, KnownTasks(allTasks));
}

bool TaskPermissions::canAssignUsers(const Task& task, const QString& userId, const KnownTasks& allTasks)
{
    return task->questTeam.isEmpty() || isAssigned(task, userId, allTasks);
}

bool TaskPermissions::canAssignUsers(const Task& task, const QString& userId, const QList<Task>& allTasks)
{
    return canAssignUsers(task, userId, KnownTasks(allTasks));
}

bool canEditTask(const Task& task, const std::optional<QString>& userId,
                 std::optional<SharePermission> explicitPermission, const WorkspaceRoles& workspaceRoles)
{
    if (!userId)
        return false;
    if (task->canEdit)
        return *task->canEdit; // the server's verdict wins
    if (TaskPermissions::isOwner(task, *userId) || taskPermissionsHasAssignee(task, *userId))
        return true;
    if (explicitPermission == SharePermission::Edit || explicitPermission == SharePermission::Manage)
        return true;
    if (task->visibility == TaskVisibility::team && task->teamId) {
        const auto role = workspaceRoles.constFind(*task->teamId);
        return role != workspaceRoles.cend() && *role != QLatin1String("guest");
    }
    return false;
}

std::optional<SharePermission> explicitTaskWritePermission(const QList<Share>& shares, const QString& taskId,
                                                           Instant now)
{
    bool edit = false;
    for (const Share& share : shares) {
        if (share.resourceId != taskId)
            continue;
        if (share.expiresAt && !(*share.expiresAt > now))
            continue;
        if (share.permission == SharePermission::Manage)
            return SharePermission::Manage;
        if (share.permission == SharePermission::Edit)
            edit = true;
    }
    return edit ? std::optional(SharePermission::Edit) : std::nullopt;
}

} // namespace tolvik
