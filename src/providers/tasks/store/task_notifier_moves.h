#pragma once

#include "providers/tasks/store/task_store_steps.h"
#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class TaskNotifier;

// The task store's hierarchy moves and ordering.
class TaskMoves final
{
public:
    TaskMoves(TaskNotifier& store, TaskStoreSteps& steps);
    TaskMoves(const TaskMoves&) = delete;
    TaskMoves& operator=(const TaskMoves&) = delete;

    // Moves the task from `sourceParentId` to `targetParentId` (either none): shown at once in
    // its parents and its parents' child lists, then set to what the server answers; a failure
    // puts back the hierarchy ("Could not move task"). A move into the task's own descendants is
    // refused before anything changes. True when the server accepted it.
    [[nodiscard]] QCoro::Task<bool> moveHierarchy(QString taskId, std::optional<QString> sourceParentId,
                                                  std::optional<QString> targetParentId, TaskMoveOptions options = {});
    // Places the task before `beforeTaskId` (none: last) among `siblings` (display order): under a
    // parent a move within it, at the top level position writes.
    [[nodiscard]] QCoro::Task<bool> reorderOccurrence(QString taskId, std::optional<QString> beforeTaskId,
                                                      std::optional<QString> parentId, QList<Task> siblings);
    // Shows every position at once, then sends them one task after another; a refused one puts
    // back that task's old position only.
    [[nodiscard]] QCoro::Task<void> applyReorder(QList<PositionWrite> writes);
    bool holdsTask(const QString& taskId) const;

private:
    bool wouldCreateHierarchyCycle(const QString& taskId, const QString& newParentId) const;
    QList<TaskParentLink> parentLinksFor(const Task& task, const QStringList& parentIds,
                                         const std::optional<TaskParentLink>& extraLink) const;
    QMap<QString, QList<Task>> withFirstChild(QMap<QString, QList<Task>> lists,
                                              const std::optional<QString>& targetParentId, const Task& task) const;
    // One state change: the task's resolved parents, the task wherever it is held, the child lists.
    void setMovedTask(const Task& task, const QStringList& parents, QMap<QString, QList<Task>> lists);

    TaskNotifier& _store;
    TaskStoreSteps& _steps;
};

} // namespace tolvik
