#include "screens/tasks/tasks_shell.h"

#include "core/links/internal_links.h"
#include "core/routing/route_table.h"
#include "providers/computers/task_terminal_start.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/create_task_and_open.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "screens/computers/task_terminal_start_host.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/editor/task_linked_page.h"
#include "screens/work/hosted_primary.h"
#include "screens/tasks/task_chat_panel.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_lens_navigation.h"
#include "screens/tasks/task_navigator_sidebar.h"
#include "screens/tasks/task_search_field.h"
#include "screens/tasks/task_view_switcher.h"
#include "screens/tasks/tasks_secondary_sidebar.h"
#include "screens/tasks/tasks_list_view.h"
#include "screens/tasks/tasks_surface.h"
#include "screens/tasks/tasks_surface_list_view.h"
#include "screens/tasks/tasks_trash_view.h"
#include "screens/tasks/task_duplicates_binding.h"
#include "widgets/tasks/list/task_duplicates_section.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <QLineEdit>
#include <QPointer>

namespace tolvik {
namespace {

// The surface's views, with the duplicate-tasks section the list shows first.
TaskSurfaceViewFactory tasksShellSurfaceViews()
{
    return [base = tasksListSurfaceViews()](StateContainer& state, const TaskSurfaceViewInputs& in,
                                            const TaskSurfaceViewActions& actions) {
        TaskSurfaceView view = base(state, in, actions);
        if (auto* list = qobject_cast<TasksListView*>(view.widget)) {
            QPointer<StateContainer> window(&state);
            list->setDuplicatesSection([window](QWidget* parent) -> QWidget* {
                if (!window)
                    return nullptr;
                return makeBoundDuplicatesSection(*window, parent);
            });
        }
        return view;
    };
}

} // namespace

TasksShellParts tasksShellParts()
{
    TasksShellParts parts;
    parts.surface = [](StateContainer& state, const TasksShellSurfaceInputs& inputs) {
        auto* surface = new TasksSurface(state, TasksSurfaceInputs{inputs.lens, inputs.selectedTaskId},
                                         tasksShellSurfaceViews());
        QPointer<TasksSurface> guard(surface);
        return TasksShellColumn<TasksShellSurfaceInputs>{surface, [guard](const TasksShellSurfaceInputs& next) {
                                                              if (guard)
                                                                  guard->setInputs({next.lens, next.selectedTaskId});
                                                          }};
    };
    parts.navigator = [](StateContainer& state, const TasksShellNavigatorInputs& inputs) {
        auto* column = new TaskNavigatorSidebar(state, {inputs.selectedTaskId, inputs.showSearch});
        QPointer<TaskNavigatorSidebar> guard(column);
        return TasksShellColumn<TasksShellNavigatorInputs>{column, [guard](const TasksShellNavigatorInputs& next) {
                                                               if (guard)
                                                                   guard->setInputs({next.selectedTaskId, next.showSearch});
                                                           }};
    };
    parts.filtersPanel = [](StateContainer& state, const QString& path) -> QWidget* {
        return new TasksSecondarySidebar(state, path);
    };
    parts.viewSwitcher = [](StateContainer& state, const QString& path) {
        auto* switcher = new TaskViewSwitcher(state, path);
        QPointer<TaskViewSwitcher> guard(switcher);
        return TasksShellColumn<QString>{switcher, [guard](const QString& next) {
                                             if (guard)
                                                 guard->setPath(next);
                                         }};
    };
    parts.availableViews = [](StateContainer& state) { return state.read(availableTaskViewsProvider).state(); };
    parts.pickView = [](StateContainer& state, QWidget* caller, TaskViewMode view, const QString& path) {
        pickTaskView(state, view, path, routerNavigateFrom(caller));
    };
    parts.searchField = [](StateContainer& state) -> QWidget* { return taskSearchFocusNode(state); };
    parts.create = [](StateContainer& state, QWidget* caller, TaskLens lens) {
        TaskOpenView view{caller, routerNavigateFrom(caller)};
        CreateTaskAndOpenOptions options;
        options.lens = lens;
        spawn(createTaskAndOpen(std::move(view), state, std::move(options)), "create a task from the workspace");
    };
    parts.startTerminal = [](StateContainer& state, QWidget* caller, Task task) -> QCoro::Task<bool> {
        return startTaskTerminal(state, std::move(task), taskTerminalStartHostFor(caller, state));
    };
    parts.readTasks = [](StateContainer& state) {
        // Unforced: the store sends nothing when it read this workspace's list moments ago.
        spawn(state.read(taskProvider).list().loadTasks(), "read the task list for the workspace");
    };
    parts.followCyclesShown = [](StateContainer& state, QObject* context) {
        clearCycleFilterWhileCyclesHidden(state, context);
    };
    return parts;
}

void installTasksShell(RouterView& router, StateContainer& state, TasksShellParts parts)
{
    installTaskChatOpener(state);
    QPointer<RouterView> guard(&router);
    router.setPageBuilder(QStringLiteral("TasksShell"), [guard, &state, parts](const RouteMatch&) -> QWidget* {
        if (!guard)
            return nullptr;
        return new TasksShell(state, *guard, parts);
    });
    router.setPageBuilder(
        QStringLiteral("LinearTaskDetailWrapper"),
        [&state, guard](const RouteMatch& match) -> QWidget* {
            TaskEditorConfig config;
            config.taskId = match.param(QStringLiteral("taskId"));
            config.showBreadcrumb = true;
            config.onBackFallback = [guard] {
                if (guard)
                    guard->goBack(QStringLiteral("/tasks"));
            };
            config.go = [guard](const QString& location) {
                if (guard)
                    guard->go(location);
            };
            return makeHostedTaskPage(state, std::move(config));
        },
        // Another task on the same route reuses the page, which first sends the old task's edit;
        // pages promoted from the old task's column are forgotten.
        [](QWidget* page, const RouteMatch& match) {
            TaskLinkedPage* framed = hostedTaskPage(page);
            if (!framed)
                return false;
            const QString taskId = match.param(QStringLiteral("taskId"));
            framed->setTaskId(taskId);
            if (auto* host = dynamic_cast<HostedPrimary*>(page))
                host->setChild(TaskLinkedPage::subjectKey(taskId), framed);
            return true;
        });
    router.setPageBuilder(QStringLiteral("TasksTrashView"),
                          [&state](const RouteMatch&) -> QWidget* { return new TasksTrashView(state); });
    router.setPageBuilder(QStringLiteral("TasksCyclesView"), [&state](const RouteMatch& match) -> QWidget* {
        const QString cycleId = match.param(QStringLiteral("cycleId"));
        return new TasksCyclesView(state, cycleId.isEmpty() ? std::nullopt : std::optional<QString>(cycleId));
    });
}

} // namespace tolvik
