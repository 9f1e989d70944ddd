#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_lens.h"
#include "models/tasks/list/task_view_state.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tolvik {

class AppEmptyState;
class AppIconButton;
class Navigator;
class RouterView;
class StateContainer;
class TaskSelectToggle;
class TaskTerminalPane;
class ThreePanelLayout;

// Whether typing is going on: the focused widget, or one of its ancestors, is an editable text
// field. False without a focused widget.
bool focusIsEditable(const QWidget* focus);

// What the navigator column is given.
struct TasksShellNavigatorInputs
{
    std::optional<QString> selectedTaskId;
    // Its own search field and lens pills: on a narrow window, and on a wide one while the
    // filters rail is closed.
    bool showSearch = true;

    bool operator==(const TasksShellNavigatorInputs&) const = default;
};

// A column the shell keeps while it is named, and how it takes new values.
template<typename Inputs>
struct TasksShellColumn
{
    QWidget* widget = nullptr;
    std::function<void(const Inputs&)> update;
};

// What the lens surface is given.
struct TasksShellSurfaceInputs
{
    TaskLens lens = TaskLens::tasks;
    std::optional<QString> selectedTaskId;

    bool operator==(const TasksShellSurfaceInputs&) const = default;
};

// The pieces the shell puts in place, and the actions it starts. The window's come from
// tasksShellParts(); a test hands in its own.
struct TasksShellParts
{
    std::function<TasksShellColumn<TasksShellSurfaceInputs>(StateContainer&, const TasksShellSurfaceInputs&)> surface;
    std::function<TasksShellColumn<TasksShellNavigatorInputs>(StateContainer&, const TasksShellNavigatorInputs&)>
        navigator;
    // The filters rail (or the "Task filters" sheet's content) for a path.
    std::function<QWidget*(StateContainer&, const QString& path)> filtersPanel;
    // The view switcher of the header, for a path.
    std::function<TasksShellColumn<QString>(StateContainer&, const QString& path)> viewSwitcher;
    // The views "1" to "4" pick, in order.
    std::function<QList<TaskViewMode>(StateContainer&)> availableViews;
    std::function<void(StateContainer&, QWidget* caller, TaskViewMode view, const QString& path)> pickView;
    // The search field "/" focuses; null when none is mounted.
    std::function<QWidget*(StateContainer&)> searchField;
    // Creates a task or template in the lens and opens it.
    std::function<void(StateContainer&, QWidget* caller, TaskLens lens)> create;
    // Starts a terminal for the task; true when one started.
    std::function<QCoro::Task<bool>(StateContainer&, QWidget* caller, Task task)> startTerminal;
    // Reads the workspace's task list (unforced) when the workspace shows and when it changes.
    std::function<void(StateContainer&)> readTasks;
    // Keeps the cycle filter at "all" while the workspace hides cycles, while `context` lives.
    std::function<void(StateContainer&, QObject* context)> followCyclesShown;
};

// The window's parts: the tasks surface, view switcher and search of the workspace.
TasksShellParts tasksShellParts();

// The frame of the task workspace around every route under "/tasks", built once by the router
// while its location stays in the workspace: which lens and view apply to the route, the
// three-column layout (filters rail, list column, detail column) with its header actions, the
// routed page in its place (the task page beside the navigator, a board-like page in the list
// column or the detail), the keys of the workspace, and the store kept in step with the route.
class TasksShell : public QWidget
{
    Q_OBJECT

public:
    TasksShell(StateContainer& state, RouterView& router, TasksShellParts parts, QWidget* parent = nullptr);
    ~TasksShell() override;

    // The location the shell shows now: its path, the whole location, and "terminal".
    const QString& path() const { return _path; }
    const QString& location() const { return _location; }
    const std::optional<QString>& terminal() const { return _terminal; }

    ThreePanelLayout* layout3() const { return _layout; }
    // Present only while offered (the full-width list view).
    TaskSelectToggle* selectToggle() const;
    AppIconButton* newButton() const;
    AppEmptyState* emptyDetail() const;
    QWidget* surface() const;
    QWidget* navigator() const;
    TaskTerminalPane* terminalPane() const;
    bool expanded() const;
    bool startingTerminal() const { return _startingTerminal; }
    const std::optional<QString>& syncedTaskId() const { return _syncedTaskId; }

    // The key handler the layout installs: true when the key was handled.
    bool handleKey(QKeyEvent* event);

    // "Pick a task" with the default pack.
    static QString emptyDetailTitle(const QString& singular);
    static QString emptyDetailMessage();
    // "New template" in the templates lens, else "New " and the lower-cased singular.
    static QString newItemTooltip(TaskLens lens, const QString& singular);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followRouter();
    void takeLocation(bool first);
    void render();
    void scheduleRender();
    void placeRoutedPage(QWidget* where);
    void readTaskList();
    void syncLens();
    void syncView();
    void rememberLocation();
    void publishAssistantContext();
    std::optional<Task> taskIn(const QString& taskId) const;
    bool shortcutsBlocked() const;
    bool coveredByAnotherRoute() const;
    bool newTerminal();
    void focusSearch();

    StateContainer& _state;
    QPointer<RouterView> _router;
    TasksShellParts _parts;
    QString _path;
    QString _location;
    std::optional<QString> _terminal;
    std::optional<QString> _split; // the execution shown beside the terminal
    std::optional<QString> _syncedTaskId;
    bool _startingTerminal = false;
    bool _renderQueued = false;
    bool _rendering = false;
    std::optional<bool> _lastDesktop;

    ThreePanelLayout* _layout = nullptr;
    QWidget* _park = nullptr;
    QPointer<Navigator> _routed;
    QPointer<TaskSelectToggle> _selectToggle;
    QPointer<AppIconButton> _newButton;
    QPointer<AppEmptyState> _emptyDetail;
    QPointer<TaskTerminalPane> _pane;
    QPointer<QWidget> _childHost;
    TasksShellColumn<TasksShellSurfaceInputs> _surface;
    QPointer<QWidget> _surfaceGuard;
    TasksShellColumn<TasksShellNavigatorInputs> _navigator;
    QPointer<QWidget> _navigatorGuard;
    TasksShellColumn<QString> _switcher;
    QPointer<QWidget> _switcherGuard;
};

// Builds the shell for the router's task routes and the task page of "/tasks/<id>".
void installTasksShell(RouterView& router, StateContainer& state, TasksShellParts parts = tasksShellParts());

} // namespace tolvik
