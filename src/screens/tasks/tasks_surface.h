#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_lens.h"
#include "models/tasks/list/task_view_state.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class StateContainer;
class TaskLensPills;
class TaskListReadError;
class TaskListSkeleton;

// Which view fills the surface: the list (for the list and tabs modes), the kanban board or
// the graph.
enum class TaskSurfaceViewKind { list, kanban, graph };

// What the surface hands the view it shows; made anew at every change.
struct TaskSurfaceViewInputs
{
    TaskSurfaceViewKind kind = TaskSurfaceViewKind::list;
    TaskLens lens = TaskLens::tasks;
    // The filtered top-level tasks (the list's rows).
    QList<Task> tasks;
    // The task open beside the view.
    std::optional<QString> selectedTaskId;
    // A search text is set.
    bool searching = false;
    // The lens's texts: "No tasks yet", "Create one to get started.", "New task" for tasks.
    QString emptyTitle;
    QString emptyMessage;
    QString createLabel;
};

// What the surface does for its view; the view's host connects the view's own requests to them.
struct TaskSurfaceViewActions
{
    std::function<void(const QString& taskId)> openTask;
    std::function<void()> createTask;
};

// One view in the surface: the widget (taken over) and how it takes new inputs.
struct TaskSurfaceView
{
    QWidget* widget = nullptr;
    std::function<void(const TaskSurfaceViewInputs& inputs)> update;
};

// Makes the view of a kind. A null widget for kanban or graph (a view not built in): the list
// stands in for it.
using TaskSurfaceViewFactory = std::function<TaskSurfaceView(StateContainer& state, const TaskSurfaceViewInputs& inputs,
                                                             const TaskSurfaceViewActions& actions)>;

struct TasksSurfaceInputs
{
    TaskLens lens = TaskLens::tasks;
    // The task open in the detail.
    std::optional<QString> selectedTaskId;
    bool operator==(const TasksSurfaceInputs&) const = default;
};

// The main content of "/tasks" and "/tasks/templates" while the workspace is expanded: the lens
// pills, the read-error line and the view of the current mode. While the store loads its first
// list, or while the kanban mode waits to move to its pipeline board, the six-row skeleton shows
// instead. In kanban mode with a pipeline board the surface moves to that board after the turn.
class TasksSurface : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSkeletonRows = 6;

    // `navigate` none: the router above.
    TasksSurface(StateContainer& state, TasksSurfaceInputs inputs, TaskSurfaceViewFactory views,
                 TaskNavigate navigate = {}, QWidget* parent = nullptr);
    ~TasksSurface() override;

    void setInputs(TasksSurfaceInputs inputs);
    const TasksSurfaceInputs& inputs() const { return _inputs; }

    TaskLensPills* pills() const { return _pills; }
    TaskListReadError* readError() const { return _readError; }
    bool showsSkeleton() const;
    // The view shown, or null while the skeleton shows.
    QWidget* view() const;
    // The kind of the view shown (a stand-in list counts as the list).
    std::optional<TaskSurfaceViewKind> shownKind() const;
    // The inputs of the view as last built (the kind is the one the mode asks for).
    const TaskSurfaceViewInputs& viewInputs() const { return _viewInputs; }
    // The board the surface is about to move to.
    std::optional<QString> pendingBoardLocation() const { return _pendingBoard; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showView(const TaskSurfaceViewInputs& inputs);
    void scheduleBoardMove();
    void openTask(const QString& taskId);
    void createTask();

    QPointer<StateContainer> _state;
    TasksSurfaceInputs _inputs;
    TaskSurfaceViewFactory _views;
    TaskNavigate _navigate;
    TaskLensPills* _pills;
    TaskListReadError* _readError;
    QStackedLayout* _stack;
    TaskListSkeleton* _skeleton;
    TaskSurfaceView _view;
    // The kind the mode asks for, and the kind of the view made for it.
    std::optional<TaskSurfaceViewKind> _viewKind;
    std::optional<TaskSurfaceViewKind> _madeKind;
    TaskSurfaceViewInputs _viewInputs;
    std::optional<QString> _pendingBoard;
    std::optional<QString> _movedToBoard;
    bool _boardMoveQueued = false;
    QMetaObject::Connection _boardWatch;
};

} // namespace tolvik
