#include "providers/tasks/list/task_navigator_state.h"

#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

TaskNavigatorState::TaskNavigatorState(TaskNotifier& store)
    : TaskNavigatorState(
          [guard = QPointer<TaskNotifier>(&store)](QString taskId) -> QCoro::Task<bool> {
              if (!guard)
                  co_return false;
              QCoro::Task<bool> read = guard->loadSubtasks(std::move(taskId));
              co_return co_await std::move(read);
          },
          [guard = QPointer<TaskNotifier>(&store)](const QString& taskId) {
              return guard && guard->state().subtasksByParent.contains(taskId);
          })
{
}

TaskNavigatorState::TaskNavigatorState(ChildLoader load, LoadedChildren loaded)
    : StateNotifier(TaskNavigatorSidebarState{}), _load(std::move(load)), _loaded(std::move(loaded))
{
}

TaskNavigatorState::~TaskNavigatorState() = default;

void TaskNavigatorState::followRoute(const std::optional<QString>& taskId)
{
    if (!taskId || taskId == state().followedId)
        return;
    TaskNavigatorSidebarState next = state();
    next.followedId = taskId;
    next.selectedKind = TaskEntityKind::task;
    next.selectedId = taskId;
    next.expanded.insert(*taskId);
    setState(std::move(next));
    if (!_loaded(*taskId))
        startLoad(*taskId);
}

void TaskNavigatorState::toggleExpand(const Task& task)
{
    const QString id = task->id;
    TaskNavigatorSidebarState next = state();
    const bool wasExpanded = next.expanded.contains(id);
    if (wasExpanded)
        next.expanded.remove(id);
    else
        next.expanded.insert(id);
    setState(std::move(next));
    if (!wasExpanded && !_loaded(id))
        startLoad(id);
}

void TaskNavigatorState::startLoad(const QString& taskId)
{
    spawn(loadChildren(taskId), "read a task's children for the navigator");
}

QCoro::Task<void> TaskNavigatorState::loadChildren(QString taskId)
{
    {
        TaskNavigatorSidebarState next = state();
        next.loadingChildren.insert(taskId);
        next.failedChildren.remove(taskId);
        setState(std::move(next));
    }
    const AliveGuard alive = _alive.guard();
    QCoro::Task<bool> read = _load(taskId);
    const bool ok = co_await std::move(read);
    if (!alive)
        co_return;
    TaskNavigatorSidebarState next = state();
    next.loadingChildren.remove(taskId);
    if (!ok)
        next.failedChildren.insert(taskId);
    setState(std::move(next));
}

void TaskNavigatorState::toggleDocument(const QString& documentId)
{
    const QString node = QStringLiteral("doc:") + documentId;
    TaskNavigatorSidebarState next = state();
    if (!next.expanded.remove(node))
        next.expanded.insert(node);
    setState(std::move(next));
}

void TaskNavigatorState::select(TaskEntityKind kind, const QString& id)
{
    TaskNavigatorSidebarState next = state();
    next.selectedKind = kind;
    next.selectedId = id;
    setState(std::move(next));
}

void TaskNavigatorState::beginCreating(const QString& taskId)
{
    TaskNavigatorSidebarState next = state();
    next.creating.insert(taskId);
    next.expanded.insert(taskId);
    setState(std::move(next));
}

void TaskNavigatorState::endCreating(const QString& taskId)
{
    TaskNavigatorSidebarState next = state();
    next.creating.remove(taskId);
    setState(std::move(next));
}

void TaskNavigatorState::startDrag(const Task& task, const QString& groupKey, const std::optional<QString>& parentId)
{
    TaskNavigatorSidebarState next = state();
    next.draggedTask = task;
    next.dragGroupKey = groupKey;
    next.dragParentId = parentId;
    next.hoverGroupKey.reset();
    next.insertTarget.reset();
    setState(std::move(next));
}

void TaskNavigatorState::clearDrag()
{
    TaskNavigatorSidebarState next = state();
    next.draggedTask.reset();
    next.dragGroupKey.reset();
    next.dragParentId.reset();
    next.hoverGroupKey.reset();
    next.insertTarget.reset();
    setState(std::move(next));
}

void TaskNavigatorState::setHoverGroup(const std::optional<QString>& groupKey)
{
    TaskNavigatorSidebarState next = state();
    next.hoverGroupKey = groupKey;
    setState(std::move(next));
}

void TaskNavigatorState::setInsertTarget(const std::optional<TaskNavigatorInsertTarget>& target)
{
    TaskNavigatorSidebarState next = state();
    next.insertTarget = target;
    setState(std::move(next));
}

void TaskNavigatorState::startRename(const QString& taskId)
{
    TaskNavigatorSidebarState next = state();
    next.renamingId = taskId;
    setState(std::move(next));
}

void TaskNavigatorState::endRename()
{
    TaskNavigatorSidebarState next = state();
    next.renamingId.reset();
    setState(std::move(next));
}

} // namespace tolvik
