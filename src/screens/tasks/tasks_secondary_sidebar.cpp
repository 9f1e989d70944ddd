#include "screens/tasks/tasks_secondary_sidebar.h"

#include "models/cycles/cycle.h"
#include "models/tasks/list/task_filters.h"
#include "models/teams/team_member.h"
#include "providers/cycles/cycles_state.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/group_people_providers.h"
#include "screens/tasks/rail_task_tree.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_search_field.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/menus/rail_section.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_separator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

const Computed<std::optional<QString>>& taskFilterCurrentUserIdProvider = ownUserIdProvider;

namespace {

const QString kUserPrefix = QStringLiteral("user:");

char32_t taskRailGroupingGlyph(TaskGroupBy groupBy)
{
    switch (groupBy) {
    case TaskGroupBy::status:
        return 0xE076; // circle
    case TaskGroupBy::priority:
        return 0xE068; // bar-chart
    case TaskGroupBy::team:
        return 0xE1A4; // users
    case TaskGroupBy::assignee:
        return 0xE19F; // user
    case TaskGroupBy::project:
    case TaskGroupBy::none:
        break;
    }
    return 0xE0DC;
}

QList<RailSelectItem> taskRailStatusItems()
{
    QList<RailSelectItem> items{{QVariant(), QStringLiteral("All statuses")}};
    for (TaskStatus status : {TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress, TaskStatus::testing,
                              TaskStatus::done, TaskStatus::cancelled})
        items.append({wireValue(status), displayName(status), taskStatusColor(status)});
    return items;
}

QList<RailSelectItem> taskRailPriorityItems()
{
    QList<RailSelectItem> items{{QVariant(), QStringLiteral("All priorities")}};
    for (TaskPriority priority :
         {TaskPriority::urgent, TaskPriority::high, TaskPriority::medium, TaskPriority::low, TaskPriority::none})
        items.append({wireValue(priority), displayName(priority), taskPriorityColor(priority)});
    return items;
}

QList<RailSelectItem> taskRailVisibilityItems()
{
    QList<RailSelectItem> items;
    for (TaskVisibilityFilter visibility :
         {TaskVisibilityFilter::all, TaskVisibilityFilter::team, TaskVisibilityFilter::private_})
        items.append({wireValue(visibility), displayName(visibility)});
    return items;
}

QList<RailSelectItem> taskRailSortItems()
{
    QList<RailSelectItem> items;
    for (TaskSortField field : {TaskSortField::createdAt, TaskSortField::updatedAt, TaskSortField::dueDate,
                                TaskSortField::startDate, TaskSortField::completedDate, TaskSortField::priority,
                                TaskSortField::title})
        items.append({wireValue(field), displayName(field)});
    return items;
}

template<typename E, typename List>
std::optional<E> enumOfWire(const QString& wire, const List& all)
{
    for (E value : all)
        if (wireValue(value) == wire)
            return value;
    return std::nullopt;
}

QWidget* railColumn(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    return box;
}

} // namespace

QList<TaskGroupBy> taskRailGroupings(TaskLens lens)
{
    const QList<TaskGroupBy>& hidden = lensConfig(lens).hiddenGroupings;
    QList<TaskGroupBy> options;
    for (TaskGroupBy option :
         {TaskGroupBy::status, TaskGroupBy::priority, TaskGroupBy::team, TaskGroupBy::assignee, TaskGroupBy::none})
        if (!hidden.contains(option))
            options.append(option);
    return options;
}

QList<TaskGroupBy> taskRailSubgroupings(TaskLens lens, TaskGroupBy groupBy)
{
    if (groupBy == TaskGroupBy::none)
        return {};
    QList<TaskGroupBy> options = taskRailGroupings(lens);
    options.removeAll(groupBy);
    return options;
}

QList<RailSelectItem> taskRailAssigneeItems(const QList<TeamMember>& members, const std::optional<QString>& userId)
{
    QList<RailSelectItem> items;
    for (TaskAssigneeFilter mode : {TaskAssigneeFilter::all, TaskAssigneeFilter::me, TaskAssigneeFilter::myIssues,
                                    TaskAssigneeFilter::createdByMe, TaskAssigneeFilter::unassigned})
        items.append({wireValue(mode), displayName(mode)});
    struct Entry
    {
        QString key;
        QString userId;
        QString label;
    };
    std::vector<Entry> people;
    for (const TeamMember& member : members) {
        if (userId && member.userId == *userId)
            continue;
        const QString name = member.displayName.value_or(QString()).trimmed();
        people.push_back({name.isEmpty() ? member.userId : name.toLower(), member.userId,
                          name.isEmpty() ? QStringLiteral("Unnamed member") : name});
    }
    std::stable_sort(people.begin(), people.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    bool first = true;
    for (const Entry& person : people) {
        RailSelectItem item;
        item.value = QString(kUserPrefix + person.userId);
        item.label = person.label;
        item.groupStart = first;
        first = false;
        items.append(item);
    }
    return items;
}

QString taskRailAssigneeValue(const TaskFilters& filters)
{
    if (filters.assigneeUserId)
        return kUserPrefix + *filters.assigneeUserId;
    return wireValue(filters.assignee);
}

QList<RailSelectItem> taskRailCycleItems(const QList<Cycle>& cycles, const std::optional<Cycle>& active)
{
    QList<RailSelectItem> items{{QStringLiteral("all"), QStringLiteral("All cycles")}};
    if (active)
        items.append({active->id, QStringLiteral("Active cycle")});
    items.append({QStringLiteral("none"), QStringLiteral("No cycle")});
    for (const Cycle& cycle : cycles)
        if (!active || cycle.id != active->id)
            items.append({cycle.id, cycle.label()});
    return items;
}

TasksSecondarySidebar::TasksSecondarySidebar(StateContainer& state, const QString& path, QWidget* parent)
    : QWidget(parent), _state(state), _path(path)
{
    setObjectName(QStringLiteral("tasksShell.filters"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _top = new QWidget(this);
    auto* top = new QVBoxLayout(_top);
    top->setContentsMargins(12, 8, 12, 4);
    top->setSpacing(6);
    top->addWidget(new TaskSearchField(state, _top));
    _pills = new TaskLensPills(state, _top);
    top->addWidget(_pills);
    column->addWidget(_top);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(12, 8, 12, 12);
    list->setSpacing(8);

    _groupRows = railColumn(body);
    _groupBy = new RailSection(QStringLiteral("Group by"), _groupByCollapsed, _groupRows, body);
    connect(_groupBy, &RailSection::toggled, this, [this] {
        _groupByCollapsed = !_groupByCollapsed;
        _groupBy->setCollapsed(_groupByCollapsed);
    });
    list->addWidget(_groupBy);
    _subgroupRows = railColumn(body);
    _subgroupBy = new RailSection(QStringLiteral("Subgroup by"), _subgroupByCollapsed, _subgroupRows, body);
    connect(_subgroupBy, &RailSection::toggled, this, [this] {
        _subgroupByCollapsed = !_subgroupByCollapsed;
        _subgroupBy->setCollapsed(_subgroupByCollapsed);
    });
    list->addWidget(_subgroupBy);
    list->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, body));

    _heading = new RailFiltersHeading(QStringLiteral("Filters"), false, body);
    connect(_heading, &RailFiltersHeading::resetRequested, this,
            [this] { _state.read(taskProvider).view().clearFilters(); });
    list->addWidget(_heading);

    TaskNotifier* store = &state.read(taskProvider);
    _assignee = new RailSelect(
        QStringLiteral("Assignee"), {}, QVariant(),
        [store](const QVariant& value) {
            const QString text = value.toString();
            if (text.startsWith(kUserPrefix))
                store->view().setAssigneeUser(text.mid(kUserPrefix.size()));
            else
                store->view().setAssigneeMode(taskAssigneeFilterFromString(text));
        },
        true, body);
    _assignee->setObjectName(QStringLiteral("task-filter-assignee"));
    list->addWidget(_assignee);
    _status = new RailSelect(
        QStringLiteral("Status"), taskRailStatusItems(), QVariant(),
        [store](const QVariant& value) {
            store->view().setStatusFilter(enumOfWire<TaskStatus>(
                value.toString(),
                std::initializer_list<TaskStatus>{TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress,
                                                  TaskStatus::testing, TaskStatus::done, TaskStatus::cancelled}));
        },
        false, body);
    _status->setObjectName(QStringLiteral("task-filter-status"));
    list->addWidget(_status);
    _priority = new RailSelect(
        QStringLiteral("Priority"), taskRailPriorityItems(), QVariant(),
        [store](const QVariant& value) {
            store->view().setPriorityFilter(enumOfWire<TaskPriority>(
                value.toString(),
                std::initializer_list<TaskPriority>{TaskPriority::urgent, TaskPriority::high, TaskPriority::medium,
                                                    TaskPriority::low, TaskPriority::none}));
        },
        false, body);
    _priority->setObjectName(QStringLiteral("task-filter-priority"));
    list->addWidget(_priority);
    _visibility = new RailSelect(
        QStringLiteral("Visibility"), taskRailVisibilityItems(), QVariant(),
        [store](const QVariant& value) {
            store->view().setVisibilityFilter(taskVisibilityFilterFromString(value.toString()));
        },
        false, body);
    _visibility->setObjectName(QStringLiteral("task-filter-visibility"));
    list->addWidget(_visibility);
    _cycle = new RailSelect(
        QStringLiteral("Cycle"), {}, QVariant(),
        [store](const QVariant& value) { store->view().setCycleFilter(value.toString()); }, false, body);
    _cycle->setObjectName(QStringLiteral("task-filter-cycle"));
    list->addWidget(_cycle);

    auto* sortRow = new QWidget(body);
    auto* sortLine = new QHBoxLayout(sortRow);
    sortLine->setContentsMargins(0, 0, 0, 0);
    sortLine->setSpacing(6);
    _sort = new RailSelect(
        QStringLiteral("Sort by"), taskRailSortItems(), QVariant(),
        [store](const QVariant& value) {
            store->view().setSort(taskSortFieldFromString(value.toString()), store->state().filters.sortDirection);
        },
        false, sortRow);
    _sort->setObjectName(QStringLiteral("task-filter-sort"));
    sortLine->addWidget(_sort, 1, Qt::AlignBottom);
    _direction = new RailSortDirectionButton(false, sortRow);
    _direction->setObjectName(QStringLiteral("task-filter-sort-direction"));
    connect(_direction, &AppInteraction::tapped, this, [store] {
        const TaskFilters& filters = store->state().filters;
        store->view().setSort(filters.sortField,
                              filters.sortDirection == TaskSortDirection::asc ? TaskSortDirection::desc
                                                                              : TaskSortDirection::asc);
    });
    sortLine->addWidget(_direction, 0, Qt::AlignBottom);
    list->addWidget(sortRow);
    list->addStretch(1);

    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    const auto again = [this](const auto&) { refresh(); };
    listen(*store, this, again);
    listen(state.read(workspacePeopleProvider), this, again);
    listen(state.read(taskFilterCurrentUserIdProvider), this, again);
    listen(state.read(cyclesProvider), this, again);
    listen(state.read(activeCycleProvider), this, again);
    listen(state.read(cyclesShownProvider), this, again);
    listen(state.read(taskViewModeProvider), this, again);
    refresh();
}

TasksSecondarySidebar::~TasksSecondarySidebar() = default;

void TasksSecondarySidebar::setPath(const QString& path)
{
    if (_path == path)
        return;
    _path = path;
    refresh();
}

RailSelect* TasksSecondarySidebar::assigneeSelect() const
{
    return _assignee->isHidden() ? nullptr : _assignee;
}

RailSelect* TasksSecondarySidebar::cycleSelect() const
{
    return _cycle->isHidden() ? nullptr : _cycle;
}

QList<SidebarButton*> TasksSecondarySidebar::groupRows() const
{
    return _groupRows->findChildren<SidebarButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<SidebarButton*> TasksSecondarySidebar::subgroupRows() const
{
    return _subgroupRows->findChildren<SidebarButton*>(QString(), Qt::FindDirectChildrenOnly);
}

TaskLens TasksSecondarySidebar::lens() const
{
    return lensForPath(_path).value_or(_state.read(taskProvider).state().lens);
}

void TasksSecondarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_wide != isDesktopWidth(this))
        refresh();
}

void TasksSecondarySidebar::fillRows(QWidget* box, const QList<TaskGroupBy>& options, TaskGroupBy selected,
                                     bool subgroup)
{
    // A row may be the one being tapped: it goes once the tap is over.
    for (QWidget* row : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    TaskNotifier* store = &_state.read(taskProvider);
    for (TaskGroupBy option : options) {
        SidebarButtonConfig config;
        config.icon = taskRailGroupingGlyph(option);
        config.label = displayName(option);
        config.selected = option == selected;
        config.optionStyle = true;
        auto* row = new SidebarButton(config, box);
        row->setObjectName((subgroup ? QStringLiteral("task-subgroup-") : QStringLiteral("task-group-")) +
                           wireValue(option));
        connect(row, &AppInteraction::tapped, this, [store, option, subgroup] {
            if (subgroup)
                store->view().setSubgroupBy(option);
            else
                store->view().setGroupBy(option);
        });
        box->layout()->addWidget(row);
    }
}

void TasksSecondarySidebar::refresh()
{
    const TaskState& store = _state.read(taskProvider).state();
    const TaskLens current = lens();
    const TaskLensConfig& config = lensConfig(current);
    const TaskFilters& filters = store.filters;

    _wide = isDesktopWidth(this);
    _top->setVisible(*_wide);
    _pills->setVisible(*_wide && _state.read(taskViewModeProvider).state() == TaskViewMode::tabs);
    // The tree lives only while the graph shows: leaving the graph drops what it had open.
    const bool graph = _state.read(taskViewModeProvider).state() == TaskViewMode::graph;
    if (graph && !_tree) {
        _tree = new RailTaskTree(_state, this);
        static_cast<QVBoxLayout*>(layout())->addWidget(_tree, 1);
    } else if (!graph && _tree) {
        _tree->hide();
        _tree->setParent(nullptr);
        _tree->deleteLater();
        _tree = nullptr;
    }

    const QList<TaskGroupBy> groups = taskRailGroupings(current);
    if (groups != _groupOptions || groupRows().size() != groups.size()) {
        _groupOptions = groups;
        fillRows(_groupRows, groups, store.groupBy, false);
    } else {
        for (SidebarButton* row : groupRows())
            row->setSelected(row->objectName() == QStringLiteral("task-group-") + wireValue(store.groupBy));
    }
    const QList<TaskGroupBy> subgroups = taskRailSubgroupings(current, store.groupBy);
    if (subgroups != _subgroupOptions || subgroupRows().size() != subgroups.size()) {
        _subgroupOptions = subgroups;
        fillRows(_subgroupRows, subgroups, store.subgroupBy, true);
    } else {
        for (SidebarButton* row : subgroupRows())
            row->setSelected(row->objectName() == QStringLiteral("task-subgroup-") + wireValue(store.subgroupBy));
    }

    _heading->setResettable(activeTaskFilterCount(filters, current) >= 1);

    _assignee->setVisible(!config.hiddenFilters.contains(TaskFilterKey::assignee));
    _assignee->setItems(taskRailAssigneeItems(_state.read(workspacePeopleProvider).state(),
                                              _state.read(taskFilterCurrentUserIdProvider).state()));
    _assignee->setValue(taskRailAssigneeValue(filters));

    _status->setVisible(!config.hiddenFilters.contains(TaskFilterKey::status));
    _status->setValue(filters.status ? QVariant(wireValue(*filters.status)) : QVariant());
    _priority->setValue(filters.priority ? QVariant(wireValue(*filters.priority)) : QVariant());
    _visibility->setValue(wireValue(filters.visibility));

    _cycle->setVisible(!config.hiddenFilters.contains(TaskFilterKey::cycle) &&
                       _state.read(cyclesShownProvider).state());
    _cycle->setItems(taskRailCycleItems(_state.read(cyclesProvider).state().cycles.value_or(QList<Cycle>()),
                                        _state.read(activeCycleProvider).state()));
    _cycle->setValue(filters.cycleId);

    _sort->setValue(wireValue(filters.sortField));
    _direction->setAscending(filters.sortDirection == TaskSortDirection::asc);
}

} // namespace tolvik
