#pragma once

#include "models/sharing/share.h"
#include "models/tasks/records/task.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// The current user's role in each workspace (team id -> "owner", "admin", "member", "guest").
using WorkspaceRoles = QMap<QString, QString>;

// The tasks the rules may look parents and children up in. Built once over a list and kept
// while that list stays unchanged (it refers to it), so that asking about every task of a big
// store does not scan the store per parent.
class KnownTasks
{
public:
    explicit KnownTasks(const QList<Task>& tasks);
    KnownTasks(const KnownTasks&) = delete;
    KnownTasks& operator=(const KnownTasks&) = delete;

    // The first task with that id, or none.
    const Task* find(const QString& taskId) const;
    // Whether a task created by the user names `parentId` among its parent links.
    bool hasChildCreatedBy(const QString& parentId, const QString& userId) const;

private:
    const QList<Task>* _tasks;
    QHash<QString, qsizetype> _firstById;
    QHash<QString, QSet<QString>> _childCreatorsByParent;
};

// What the current user may see and do with a task. Pure rules: missing data answers false.
struct TaskPermissions
{
    // The owner is `ownerUserId` when present and not empty, else the creator.
    static QString ownerOf(const Task& task);
    static bool isOwner(const Task& task, const QString& userId);
    // Owns or is assigned to the task or, through the known tasks, to one of its parents (depth
    // first). `visitedTaskIds` is the set already examined: callers pass none; the recursion
    // shares one set so cycles and parents reached twice end the search.
    static bool isAssigned(const Task& task, const QString& userId, const KnownTasks& allTasks,
                           QSet<QString>* visitedTaskIds = nullptr);
    static bool isAssigned(const Task& task, const QString& userId, const QList<Task>& allTasks);
    // Assigned, or a project one of whose direct children the user created.
    static bool canViewTask(const Task& task, const QString& userId, const KnownTasks& allTasks);
    static bool canViewTask(const Task& task, const QString& userId, const QList<Task>& allTasks);
    // Anyone may assign people to a task without assignees; else only those assigned.
    static bool canAssignUsers(const Task& task, const QString& userId, const KnownTasks& allTasks);
    static bool canAssignUsers(const Task& task, const QString& userId, const QList<Task>& allTasks);
};

// The server's verdict (`canEdit`) wins when present; else owner, assignee, an edit or manage
// grant, or a non-guest role in the workspace of a team-visible task.
bool canEditTask(const Task& task, const std::optional<QString>& userId,
                 std::optional<SharePermission> explicitPermission, const WorkspaceRoles& workspaceRoles);

// The strongest write grant for one task among the user's shares: manage, edit or none. A
// grant whose expiry is not after `now` does not count; view and comment give nothing.
std::optional<SharePermission> explicitTaskWritePermission(const QList<Share>& shares, const QString& taskId,
                                                           Instant now);

} // namespace tolvik
