#include "screens/tasks/task_lens_header.h"

#include "models/tasks/list/task_lens.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_view_switcher.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

char32_t taskLensPillIcon(TaskLensPill pill)
{
    switch (pill) {
    case TaskLensPill::all: return 0xE4C3;       // list-todo
    case TaskLensPill::mine: return 0xE461;      // circle-user
    case TaskLensPill::cycles: return 0xE424;    // iteration-cw
    case TaskLensPill::templates: return 0xE207; // layout-template
    case TaskLensPill::trash: return 0xE18D;     // trash-2
    }
    return 0xE4C3;
}

// The counts the pills show. The standing count walks the lens rows, so it is computed only
// when those rows, the filters or the lens change, not at every change of the store.
struct TaskLensPillCounts
{
    qsizetype standing = 0;
    qsizetype templates = 0;
    bool operator==(const TaskLensPillCounts&) const = default;
};

const Computed<TaskLensPillCounts> taskLensPillCountsProvider{
    "taskLensPillCountsProvider", [](Watch& w) {
        TaskLensPillCounts counts;
        counts.standing = w.watch(_filterInputsProvider).standingTaskCount();
        counts.templates = w.watch(taskProvider).templates.size();
        return counts;
    }};

// What the pills are drawn from, besides the path.
struct TaskLensPillInputs
{
    TaskFilters filters;
    TaskLens lens = TaskLens::tasks;
    bool operator==(const TaskLensPillInputs&) const = default;
};

} // namespace

bool tasksExpanded(StateContainer& state, const QWidget* context)
{
    return isDesktopWidth(context) && state.read(taskViewModeProvider).state() != TaskViewMode::tabs;
}

TaskLensHeader::TaskLensHeader(StateContainer& state, TaskLensHeaderConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config)), _follower(new WindowResizeFollower(this))
{
    setObjectName(QStringLiteral("task-lens-header"));
    if (!_config.navigate)
        _config.navigate = routerNavigateFrom(this);

    _switcher = new TaskViewSwitcher(state, _config.path, _config.navigate);
    _filters = new TasksFiltersToggle(state);

    // Title (or its stand-in), then the subtitle beside it; the actions sit at the far end.
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(12);
    if (_config.titleView) {
        titleLayout->addWidget(_config.titleView);
    } else {
        auto* title = new QLabel(_config.title);
        title->setObjectName(QStringLiteral("task-lens-header-title"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(panelTitleFont());
        title->setAccessibleDescription(QStringLiteral("heading"));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, panelTitleColor());
        title->setPalette(palette);
        titleLayout->addWidget(title);
    }
    if (_config.subtitle && !_config.subtitle->isEmpty()) {
        auto* caption = new PanelCaption(*_config.subtitle);
        caption->setObjectName(QStringLiteral("task-lens-header-subtitle"));
        titleLayout->addWidget(caption);
    }
    titleLayout->addStretch(1);

    PanelHeaderConfig header;
    header.leading = _config.backButton;
    header.afterTitle = titleRow;
    header.actions.append(_switcher);
    header.actions.append(_config.actions);
    header.actions.append(_filters);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PanelHeader(std::move(header)));

    connect(_follower, &WindowResizeFollower::windowResized, this, &TaskLensHeader::refresh);
    listen(state.read(taskViewModeProvider), this, [this](TaskViewMode) { refresh(); });
    refresh();
}

TaskLensHeader::~TaskLensHeader() = default;

TaskViewSwitcher* TaskLensHeader::switcher() const
{
    return _expanded ? _switcher : nullptr;
}

TasksFiltersToggle* TaskLensHeader::filtersToggle() const
{
    return _expanded ? _filters : nullptr;
}

void TaskLensHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    refresh();
}

void TaskLensHeader::refresh()
{
    if (!_state)
        return;
    _expanded = tasksExpanded(*_state, this);
    _switcher->setVisible(_expanded);
    _filters->setVisible(_expanded);
}

TaskLensPills::TaskLensPills(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _row(new FilterPillRow(this))
{
    setObjectName(QStringLiteral("task-lens-pills"));
    setAccessibleName(QStringLiteral("Task lenses"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_row);
    _row->setSemanticLabel(QStringLiteral("Task lenses"));
    _row->setHorizontalPadding(16);
    column->setContentsMargins(0, 8, 0, 8);
    connect(_row, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        if (value.isValid())
            choose(static_cast<TaskLensPill>(value.toInt()));
    });
    const auto again = [this](const auto&) { refresh(); };
    listen(select(state.read(taskProvider), [](const TaskState& s) { return TaskLensPillInputs{s.filters, s.lens}; }),
           this, again);
    listen(state.read(taskLensPillCountsProvider), this, again);
    listen(state.read(isGamificationAvailableProvider), this, again);
    refresh();
}

TaskLensPills::~TaskLensPills() = default;

void TaskLensPills::setPath(std::optional<QString> path)
{
    _path = std::move(path);
    refresh();
}

QString TaskLensPills::path() const
{
    return _path ? *_path : taskChromePath(this);
}

std::optional<int> TaskLensPills::countFor(TaskLensPill pill) const
{
    if (!_pills.contains(pill))
        return std::nullopt;
    if (pill == TaskLensPill::all)
        return int(_shownCounts.first);
    if (pill == TaskLensPill::templates)
        return int(_shownCounts.second);
    return std::nullopt;
}

void TaskLensPills::setNavigate(TaskNavigate navigate)
{
    _navigate = std::move(navigate);
}

void TaskLensPills::choose(TaskLensPill pill)
{
    if (!_state)
        return;
    // Navigating may replace the page that holds these pills, so nothing of `this` is read after it.
    StateContainer& state = *_state;
    const QString here = path();
    const TaskNavigate navigate = _navigate ? _navigate : routerNavigateFrom(this);
    const bool wide = isDesktopWidth(this);
    TaskNotifier& store = state.read(taskProvider);

    std::optional<QString> destination;
    switch (pill) {
    case TaskLensPill::trash: destination = QStringLiteral("/tasks/trash"); break;
    case TaskLensPill::templates: destination = QStringLiteral("/tasks/templates"); break;
    case TaskLensPill::cycles: destination = QStringLiteral("/tasks/cycles"); break;
    case TaskLensPill::all:
    case TaskLensPill::mine:
        if (pill == TaskLensPill::all) {
            store.view().clearFilters();
        } else {
            TaskFilters filters = store.state().filters;
            filters.assignee = TaskAssigneeFilter::myIssues;
            filters.assigneeUserId.reset();
            store.view().updateFilters(filters);
        }
        if (here != QLatin1String("/tasks") && !isPipelineBoardPath(here))
            destination = QStringLiteral("/tasks");
        break;
    }
    // Choosing a lens closes the filters.
    store.view().setFiltersSheetOpen(false);
    if (wide)
        store.view().setFiltersOpen(false);
    if (destination && navigate)
        navigate(*destination);
}

void TaskLensPills::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followRouter();
    refresh();
}

void TaskLensPills::followRouter()
{
    RouterView* router = routerViewAbove(this);
    if (router == _followedRouter)
        return;
    disconnect(_routerWatch);
    _followedRouter = router;
    if (router)
        _routerWatch = connect(router, &RouterView::locationChanged, this, [this] { refresh(); });
}

void TaskLensPills::refresh()
{
    if (!_state)
        return;
    const TaskState& store = _state->read(taskProvider).state();
    const TaskLensPillCounts counts = _state->read(taskLensPillCountsProvider).state();
    const bool templates = _state->read(isGamificationAvailableProvider).state();
    const QString here = path();
    const TaskLens lens = lensForPath(here).value_or(store.lens);

    QList<TaskLensPill> pills{TaskLensPill::all, TaskLensPill::mine, TaskLensPill::cycles};
    if (templates)
        pills.append(TaskLensPill::templates);
    pills.append(TaskLensPill::trash);

    std::optional<TaskLensPill> active = activeTaskLensPill(store.filters, lens, here);
    if (active && !pills.contains(*active))
        active.reset();

    QList<FilterPill> shown;
    for (const TaskLensPill pill : pills) {
        FilterPill entry;
        entry.value = static_cast<int>(pill);
        entry.label = taskLensPillLabel(pill);
        entry.icon = taskLensPillIcon(pill);
        if (pill == TaskLensPill::all)
            entry.count = int(counts.standing);
        else if (pill == TaskLensPill::templates)
            entry.count = int(counts.templates);
        shown.append(entry);
    }
    if (pills != _pills || _shownCounts != std::pair(counts.standing, counts.templates)) {
        _pills = pills;
        _shownCounts = std::pair(counts.standing, counts.templates);
        _row->setPills(shown);
    }
    _active = active;
    _row->setValue(active ? QVariant(static_cast<int>(*active)) : QVariant());
}

} // namespace tolvik

#include "moc_task_lens_header.cpp"
