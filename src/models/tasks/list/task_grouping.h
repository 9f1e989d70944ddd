#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_view_state.h"
#include "models/teams/team.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// What grouping needs beyond the tasks themselves; the task store rebuilds it when its inputs change.
struct GroupingContext
{
    // The user's teams, then the sub-teams of the active workspace; names team groups.
    QList<Team> teams;
    // Titles the current user's assignee group "Me".
    std::optional<QString> currentUserId;
    // Every task of the store, for finding project ancestors.
    QList<Task> tasks;
    // The store's resolved parents; a task without an entry uses its own parent link ids.
    QHash<QString, QStringList> parentMissionsByTask;

    // The store's task list and parents compare by identity (the store makes a new one for every
    // change), so an unchanged context costs no walk over its tasks; teams and user by value.
    bool operator==(const GroupingContext& other) const
    {
        return tasks.isSharedWith(other.tasks) && parentMissionsByTask.isSharedWith(other.parentMissionsByTask)
               && currentUserId == other.currentUserId && teams == other.teams;
    }
};

// What dropping a task into a group sets; only the field of the group's grouping is set.
struct TaskGroupMeta
{
    std::optional<TaskStatus> status;
    std::optional<TaskPriority> priority;
    std::optional<QString> projectId;
    std::optional<QString> teamId;
    std::optional<QString> userId;
    std::optional<QString> userName; // trimmed; none when empty
    std::optional<QString> userAvatar;

    bool operator==(const TaskGroupMeta&) const = default;
};

// The key of the catch-all group of a grouping ("Uncategorised", "No team", "Unassigned").
inline constexpr QLatin1String kTaskCatchAllGroupKey("__none__");
// The key of the one group of grouping none.
inline constexpr QLatin1String kTaskFlatGroupKey("all");

struct TaskGroup
{
    QString key; // collapsed groups are remembered by it
    QString title;
    TaskGroupBy groupBy = TaskGroupBy::none;
    QList<Task> tasks; // in byPosition order
    TaskGroupMeta meta;

    bool operator==(const TaskGroup&) const = default;
};

// The groups of `tasks` (in any order) under `groupBy`: catch-all groups last, then by the
// grouping's own order, then by title and key. No tasks give no group at all.
QList<TaskGroup> groupTasks(const QList<Task>& tasks, TaskGroupBy groupBy, const GroupingContext& context);

// The five board columns backlog, todo, inProgress, testing, done: the given status group of each,
// else an empty one. A cancelled group, or any other key, is left out.
QList<TaskGroup> withStatusScaffold(const QList<TaskGroup>& statusGroups);

// Stable, by fractional position (ties by id); tasks without a position after the rest.
QList<Task> byPosition(const QList<Task>& tasks);

struct TaskTreeNode
{
    Task task;
    std::vector<TaskTreeNode> children;
    int depth = 0;
};

// The rows of `topLevel` expanded through `childrenById`. A task already on the path from the
// top to it becomes a leaf, so a cycle in the parent links ends after one repetition.
std::vector<TaskTreeNode> buildTaskTree(const QList<Task>& topLevel,
                                        const QHash<QString, QList<Task>>& childrenById);

// One fractional position to write.
struct PositionWrite
{
    QString taskId;
    double position = 0;

    bool operator==(const PositionWrite& other) const
    {
        return taskId == other.taskId && position == other.position;
    }
    // "PositionWrite(<id>, <position>)"
    QString toString() const;
};

size_t qHash(const PositionWrite& write, size_t seed = 0);

// The positions to write when `movedId` moves before `beforeId` (none: to the end) among
// `siblings` in their display order: normally one midpoint, a renumbering 1..n (only the changed
// tasks) when positions are missing, duplicated or have no room between them. Empty when nothing
// moves or an id is not among the siblings.
QList<PositionWrite> reorderWrites(const QList<Task>& siblings, const QString& movedId,
                                   const std::optional<QString>& beforeId);

} // namespace tolvik
