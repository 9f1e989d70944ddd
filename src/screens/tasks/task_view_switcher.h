#pragma once

#include "models/tasks/list/task_view_state.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppSegmentedControl;
class PanelFiltersToggle;
class StateContainer;
class WindowResizeFollower;

// The icon of a view in the switcher (list, split, board, graph).
char32_t taskViewIcon(TaskViewMode mode);
// The switcher's text for a view: its display label and " view" ("Board view").
QString taskViewSegmentLabel(TaskViewMode mode);

// Applies a chosen view: stores the mode, then goes to the pipeline board when the view is the
// kanban one and a board is offered (unless one shows already); otherwise leaves a task page or
// a board for "/tasks" and stays anywhere else.
void pickTaskView(StateContainer& state, TaskViewMode view, const QString& path, const TaskNavigate& navigate);

// The segmented control of the offered views, for `path`. Shows nothing on a narrow window. While
// shown it keeps the pipeline-board location (and the stage groups behind it) loaded. A board path
// shows the kanban segment selected. `navigate` none: the router above.
class TaskViewSwitcher : public QWidget
{
    Q_OBJECT

public:
    TaskViewSwitcher(StateContainer& state, QString path, TaskNavigate navigate = {}, QWidget* parent = nullptr);
    ~TaskViewSwitcher() override;

    void setPath(const QString& path);
    const QString& path() const { return _path; }

    AppSegmentedControl* control() const { return _control; }
    // The views the control offers now; empty while the window is narrow.
    QList<TaskViewMode> shownViews() const;
    std::optional<TaskViewMode> selectedView() const;
    // As a tap on the segment of `view`.
    void choose(TaskViewMode view);

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    QPointer<StateContainer> _state;
    QString _path;
    TaskNavigate _navigate;
    AppSegmentedControl* _control;
    WindowResizeFollower* _follower;
    QList<TaskViewMode> _views;
    bool _wide = false;
};

// The filters button of the task workspace: open while the store's filters are open, with the
// count of the active filters of the store's lens; a tap turns the filters the other way.
class TasksFiltersToggle : public QWidget
{
    Q_OBJECT

public:
    explicit TasksFiltersToggle(StateContainer& state, QWidget* parent = nullptr);

    PanelFiltersToggle* toggle() const { return _toggle; }
    void press();

private:
    QPointer<StateContainer> _state;
    PanelFiltersToggle* _toggle;
};

} // namespace tolvik
