#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_child_kind.h"
#include "models/tasks/list/task_grouping.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class KeyedList;
class StateContainer;
class TaskNavigatorState;
struct TaskNavigatorRows;

struct TaskNavigatorSidebarInputs
{
    // The task whose page the route shows.
    std::optional<QString> selectedTaskId;
    // The search field and the lens pills above the tree.
    bool showSearch = false;
};

// The navigator column of the tasks workspace: the tree of the navigator's groups and tasks,
// each task expanding in place into its subtasks, rooms, documents and kept terminal runs.
// Rows open, expand, rename in place, make children and take dragged tasks; the state behind
// them (selection, expansion, reads, creations, the drag) lives in its TaskNavigatorState.
class TaskNavigatorSidebar : public QWidget
{
public:
    using Navigate = std::function<void(const QString& location)>;

    TaskNavigatorSidebar(StateContainer& window, TaskNavigatorSidebarInputs inputs, QWidget* parent = nullptr);
    ~TaskNavigatorSidebar() override;

    void setInputs(TaskNavigatorSidebarInputs inputs);
    const TaskNavigatorSidebarInputs& inputs() const { return _inputs; }
    // Where routes go; by default the router above the sidebar.
    void setNavigate(Navigate navigate);

    TaskNavigatorState& navigatorState() const;
    // The rows of the last rebuild.
    const TaskNavigatorRows& rows() const;
    KeyedList* list() const;
    bool showsEmptyState() const;
    // Rebuilds now instead of on the next turn.
    void rebuildNow();

    // What rows do, reachable for the shell and tests.
    void openTask(const QString& taskId);
    void openDocument(const QString& documentId);
    void openRoom(const QString& roomId);
    [[nodiscard]] QCoro::Task<void> createChild(Task task, TaskChildKind kind);
    [[nodiscard]] QCoro::Task<void> createInGroupOfKind(TaskGroup group, TaskChildKind kind,
                                                        std::optional<TaskGroup> subgroup);

    // Dragging, by the row keys of rows().
    void startDrag(const QString& rowKey);
    void endDrag();
    // Onto a task row: any task but itself; false when refused.
    bool dropOntoRow(const QString& targetRowKey, bool addParent);
    // Into the gap before `beforeId` (none: after the last) among the children of `parentId`.
    bool zoneAccepts(const std::optional<QString>& parentId, const std::optional<QString>& beforeId,
                     const QString& groupKey) const;
    bool dropIntoZone(const std::optional<QString>& parentId, const std::optional<QString>& beforeId,
                      const QString& groupKey, bool addParent);
    // Onto the header of the (sub)group with this combined key.
    bool headerBlocked(const QString& headerKey) const;
    bool dropOntoHeader(const QString& headerKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    friend struct Impl;
    TaskNavigatorSidebarInputs _inputs;
    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
