#include "screens/tasks/task_view_switcher.h"

#include "models/tasks/list/task_lens.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "widgets/menus/rail_select.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_segmented.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tolvik {

char32_t taskViewIcon(TaskViewMode mode)
{
    switch (mode) {
    case TaskViewMode::list: return 0xE106;   // list
    case TaskViewMode::tabs: return 0xE098;   // columns-2
    case TaskViewMode::kanban: return 0xE4DC; // kanban
    case TaskViewMode::graph: return 0xE125;  // network
    }
    return 0xE106;
}

QString taskViewSegmentLabel(TaskViewMode mode)
{
    return displayName(mode) + QStringLiteral(" view");
}

void pickTaskView(StateContainer& state, TaskViewMode view, const QString& path, const TaskNavigate& navigate)
{
    state.read(taskProvider).view().setViewMode(view);
    const std::optional<QString> board = state.read(taskBoardLocationProvider).state();
    if (view != TaskViewMode::kanban || !board) {
        if ((isTaskDetailPath(path) || isPipelineBoardPath(path)) && navigate)
            navigate(QStringLiteral("/tasks"));
        return;
    }
    if (!isPipelineBoardPath(path) && navigate)
        navigate(*board);
}

TaskViewSwitcher::TaskViewSwitcher(StateContainer& state, QString path, TaskNavigate navigate, QWidget* parent)
    : QWidget(parent), _state(&state), _path(std::move(path)), _navigate(std::move(navigate)),
      _control(new AppSegmentedControl(this)), _follower(new WindowResizeFollower(this))
{
    setObjectName(QStringLiteral("task-view-switcher"));
    if (!_navigate)
        _navigate = routerNavigateFrom(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_control);
    _control->setAccessibleName(QStringLiteral("Task view"));
    connect(_control, &AppSegmentedControl::valueChosen, this, [this](const QVariant& value) {
        choose(static_cast<TaskViewMode>(value.toInt()));
    });
    connect(_follower, &WindowResizeFollower::windowResized, this, &TaskViewSwitcher::refresh);
    const auto again = [this](const auto&) { refresh(); };
    listen(state.read(taskViewModeProvider), this, again);
    listen(state.read(availableTaskViewsProvider), this, again);
    // Watched only so the board location, and the pipelines behind it, stay loaded while shown.
    listen(state.read(taskBoardLocationProvider), this, [](const std::optional<QString>&) {});
    refresh();
}

TaskViewSwitcher::~TaskViewSwitcher() = default;

void TaskViewSwitcher::setPath(const QString& path)
{
    if (path == _path)
        return;
    _path = path;
    refresh();
}

QList<TaskViewMode> TaskViewSwitcher::shownViews() const
{
    return _wide ? _views : QList<TaskViewMode>();
}

std::optional<TaskViewMode> TaskViewSwitcher::selectedView() const
{
    if (!_wide || _views.isEmpty())
        return std::nullopt;
    return static_cast<TaskViewMode>(_control->value().toInt());
}

void TaskViewSwitcher::choose(TaskViewMode view)
{
    if (!_state || !_wide || !_views.contains(view))
        return;
    pickTaskView(*_state, view, _path, _navigate);
}

bool TaskViewSwitcher::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        _follower->follow();
        refresh();
    }
    return QWidget::event(event);
}

void TaskViewSwitcher::refresh()
{
    if (!_state)
        return;
    _wide = isDesktopWidth(this);
    _control->setVisible(_wide);
    if (!_wide)
        return;
    const QList<TaskViewMode> views = _state->read(availableTaskViewsProvider).state();
    if (views != _views) {
        _views = views;
        QList<AppSegment> segments;
        for (const TaskViewMode view : views)
            segments.append(AppSegment{static_cast<int>(view), taskViewIcon(view), taskViewSegmentLabel(view)});
        _control->setSegments(segments);
    }
    const TaskViewMode selected =
        isPipelineBoardPath(_path) ? TaskViewMode::kanban : _state->read(taskViewModeProvider).state();
    _control->setValue(static_cast<int>(selected));
}

TasksFiltersToggle::TasksFiltersToggle(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _toggle(new PanelFiltersToggle(false, 0, QStringLiteral("Filters"), this))
{
    setObjectName(QStringLiteral("tasks-filters-toggle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_toggle);
    connect(_toggle, &PanelFiltersToggle::tapped, this, &TasksFiltersToggle::press);
    listen(select(state.read(taskProvider),
                  [](const TaskState& s) { return std::pair(s.filtersOpen, activeTaskFilterCount(s.filters, s.lens)); }),
           this,
           [this](const std::pair<bool, int>& shown) {
               _toggle->setOpen(shown.first);
               _toggle->setActiveCount(shown.second);
           },
           true);
}

void TasksFiltersToggle::press()
{
    if (!_state)
        return;
    TaskNotifier& store = _state->read(taskProvider);
    store.view().setFiltersOpen(!store.state().filtersOpen);
}

} // namespace tolvik

#include "moc_task_view_switcher.cpp"
