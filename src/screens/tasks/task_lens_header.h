#pragma once

#include "models/tasks/list/task_lens_pill.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QHBoxLayout;

namespace tolvik {

class FilterPillRow;
class StateContainer;
class TaskViewSwitcher;
class TasksFiltersToggle;
class WindowResizeFollower;

// Whether the workspace shows at full width: a desktop-wide window and a view other than tabs.
bool tasksExpanded(StateContainer& state, const QWidget* context);

// What a board-lens page (trash, cycles, a cycle, a stage board) puts in its header.
struct TaskLensHeaderConfig
{
    QString path;
    QString title;
    // Stands in for `title` when given; taken over.
    QWidget* titleView = nullptr;
    // Leads the row when given; taken over.
    QWidget* backButton = nullptr;
    std::optional<QString> subtitle;
    // Taken over.
    QList<QWidget*> actions;
    // None: the router above.
    TaskNavigate navigate;
};

// The header of a board-lens page. While the workspace is expanded it also carries the view
// switcher and, after the actions, the filters button; otherwise the actions alone. It follows
// the window's width and the view mode.
class TaskLensHeader : public QWidget
{
    Q_OBJECT

public:
    TaskLensHeader(StateContainer& state, TaskLensHeaderConfig config, QWidget* parent = nullptr);
    ~TaskLensHeader() override;

    bool expanded() const { return _expanded; }
    QString title() const { return _config.title; }
    std::optional<QString> subtitle() const { return _config.subtitle; }
    // Null while not expanded.
    TaskViewSwitcher* switcher() const;
    TasksFiltersToggle* filtersToggle() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<StateContainer> _state;
    TaskLensHeaderConfig _config;
    TaskViewSwitcher* _switcher = nullptr;
    TasksFiltersToggle* _filters = nullptr;
    WindowResizeFollower* _follower = nullptr;
    bool _expanded = false;
};

// The pills that jump between the task lenses (All, My issues, Cycles, Templates when
// gamification is offered, Trash), the one describing the current view marked. Choosing one
// changes the filters or the location, then closes the filters.
class TaskLensPills : public QWidget
{
    Q_OBJECT

public:
    explicit TaskLensPills(StateContainer& state, QWidget* parent = nullptr);
    ~TaskLensPills() override;

    // The path the pills judge by; none (the default): the route the pills are shown in.
    void setPath(std::optional<QString> path);
    QString path() const;
    // None (the default): the router above.
    void setNavigate(TaskNavigate navigate);

    FilterPillRow* row() const { return _row; }
    QList<TaskLensPill> pills() const { return _pills; }
    std::optional<TaskLensPill> activePill() const { return _active; }
    // The count a pill shows: standing tasks on All, templates on Templates; none elsewhere.
    std::optional<int> countFor(TaskLensPill pill) const;
    // As a tap on the pill.
    void choose(TaskLensPill pill);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followRouter();

    QPointer<StateContainer> _state;
    FilterPillRow* _row;
    QList<TaskLensPill> _pills;
    std::optional<TaskLensPill> _active;
    std::optional<QString> _path;
    TaskNavigate _navigate;
    std::pair<qsizetype, qsizetype> _shownCounts{-1, -1};
    QPointer<QObject> _followedRouter;
    QMetaObject::Connection _routerWatch;
};

} // namespace tolvik
