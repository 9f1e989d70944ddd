#pragma once

#include "models/tasks/records/task.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class TaskNotifier;

// What a navigator row stands for when it is selected.
enum class TaskEntityKind { task, document, chat };

// The gap between rows a dragged task would drop into: among the children of `parentId` (the
// group's top-level tasks when none), before `beforeId` or after the last when none.
struct TaskNavigatorInsertTarget
{
    std::optional<QString> parentId;
    std::optional<QString> beforeId;

    bool operator==(const TaskNavigatorInsertTarget&) const = default;
};

// What the navigator keeps while it shows: the selection, the nodes the user opened ("doc:<id>"
// for documents), and the children fetches in flight or failed. An id is never loading and
// failed at once.
struct TaskNavigatorSidebarState
{
    QSet<QString> loadingChildren;
    QSet<QString> failedChildren;
    QSet<QString> creating;
    QSet<QString> expanded;
    TaskEntityKind selectedKind = TaskEntityKind::task;
    std::optional<QString> selectedId;
    std::optional<QString> followedId;
    // The drag under way: the task, the (sub)group key and the parent of the row it left.
    std::optional<Task> draggedTask;
    std::optional<QString> dragGroupKey;
    std::optional<QString> dragParentId;
    // The group header under the drag that would take it, and the gap it would drop into.
    std::optional<QString> hoverGroupKey;
    std::optional<TaskNavigatorInsertTarget> insertTarget;
    // The task whose title is edited in place.
    std::optional<QString> renamingId;

    bool operator==(const TaskNavigatorSidebarState&) const = default;
};

// The navigator's own state, made and owned by the navigator. Children are read through
// `loadChildren` (the store's loadSubtasks by default); `loadedChildren` tells which parents
// the store already holds.
class TaskNavigatorState final : public StateNotifier<TaskNavigatorSidebarState>
{
public:
    using ChildLoader = std::function<QCoro::Task<bool>(QString taskId)>;
    using LoadedChildren = std::function<bool(const QString& taskId)>;

    explicit TaskNavigatorState(TaskNotifier& store);
    TaskNavigatorState(ChildLoader load, LoadedChildren loaded);
    ~TaskNavigatorState() override;

    // Selects and expands the route's task, even when the user had collapsed it, and reads its
    // children when none are held; the task followed last changes nothing.
    void followRoute(const std::optional<QString>& taskId);
    // Expanding reads the children when none are held; collapsing keeps them.
    void toggleExpand(const Task& task);
    // Completes once the read has ended; a read that fails leaves the id among the failed.
    [[nodiscard]] QCoro::Task<void> loadChildren(QString taskId);
    void toggleDocument(const QString& documentId);
    void select(TaskEntityKind kind, const QString& id);

    // A child is being made under the task: it expands and shows as saving until endCreating.
    void beginCreating(const QString& taskId);
    void endCreating(const QString& taskId);

    void startDrag(const Task& task, const QString& groupKey, const std::optional<QString>& parentId);
    // Every drag field at once: the drag ended, was cancelled or dropped.
    void clearDrag();
    void setHoverGroup(const std::optional<QString>& groupKey);
    void setInsertTarget(const std::optional<TaskNavigatorInsertTarget>& target);

    void startRename(const QString& taskId);
    void endRename();

private:
    void startLoad(const QString& taskId);

    ChildLoader _load;
    LoadedChildren _loaded;
    AliveToken _alive;
};

} // namespace tolvik
