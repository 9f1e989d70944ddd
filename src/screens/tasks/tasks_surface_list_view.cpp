#include "screens/tasks/tasks_surface_list_view.h"

#include "screens/tasks/task_kanban_view.h"
#include "screens/tasks/tasks_list_view.h"
#include "screens/tasks/views/tasks_graph_view.h"

#include <QPointer>

namespace tolvik {

namespace {

TasksListViewInputs tasksSurfaceListInputs(const TaskSurfaceViewInputs& given)
{
    TasksListViewInputs inputs;
    inputs.tasks = given.tasks;
    inputs.activeTaskId = given.selectedTaskId;
    inputs.searching = given.searching;
    inputs.variant = TaskListVariant::board;
    inputs.offersCreate = true;
    inputs.emptyTitle = given.emptyTitle;
    inputs.emptyMessage = given.emptyMessage;
    inputs.createLabel = given.createLabel;
    return inputs;
}

TasksKanbanInputs tasksSurfaceKanbanInputs(const TaskSurfaceViewInputs& given)
{
    return {given.selectedTaskId, given.searching};
}

TaskSurfaceView tasksSurfaceKanbanView(StateContainer& state, const TaskSurfaceViewInputs& given,
                                       const TaskSurfaceViewActions& actions)
{
    auto* board = new TasksKanbanView(state, tasksSurfaceKanbanInputs(given));
    QObject::connect(board, &TasksKanbanView::openTaskRequested, board, [open = actions.openTask](const QString& id) {
        if (open)
            open(id);
    });
    return {board, [guard = QPointer<TasksKanbanView>(board)](const TaskSurfaceViewInputs& next) {
                if (guard)
                    guard->setInputs(tasksSurfaceKanbanInputs(next));
            }};
}

} // namespace

TaskSurfaceViewFactory tasksListSurfaceViews()
{
    return [](StateContainer& state, const TaskSurfaceViewInputs& given,
              const TaskSurfaceViewActions& actions) -> TaskSurfaceView {
        if (given.kind == TaskSurfaceViewKind::kanban)
            return tasksSurfaceKanbanView(state, given, actions);
        if (given.kind == TaskSurfaceViewKind::graph) {
            // The graph reads the filtered tasks and the focus itself.
            auto* graph = new TasksGraphView(state, [open = actions.openTask](const QString& id) {
                if (open)
                    open(id);
            });
            return {graph, [](const TaskSurfaceViewInputs&) {}};
        }
        if (given.kind != TaskSurfaceViewKind::list)
            return {};
        auto* list = new TasksListView(state, tasksSurfaceListInputs(given));
        QObject::connect(list, &TasksListView::openTaskRequested, list, [open = actions.openTask](const QString& id) {
            if (open)
                open(id);
        });
        QObject::connect(list, &TasksListView::createTaskRequested, list, [create = actions.createTask] {
            if (create)
                create();
        });
        return {list, [guard = QPointer<TasksListView>(list)](const TaskSurfaceViewInputs& next) {
                    if (guard)
                        guard->setInputs(tasksSurfaceListInputs(next));
                }};
    };
}

} // namespace tolvik
